/*
 * Resets the numeric category of the process-wide C locale.
 */
#include "shell/process_locale.h"

#include <clocale>

namespace drovik {

void KeepCNumbers()
{
    // LC_ALL here would also discard the user's character encoding.
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace drovik
