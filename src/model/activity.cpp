#include "model/activity.h"

#include <utility>

namespace drovik {

void FreeLoadedFile(LoadedFile& file)
{
    // Swapping with a fresh value releases the memory, not just the sizes.
    LoadedFile empty;
    std::swap(file, empty);
}

} // namespace drovik
