/*
 * Gathers three embedded drawings in one icon, from which Qt picks by size.
 */
#include "shell/application_icon.h"

namespace drovik {

QIcon ApplicationIcon()
{
    QIcon icon;
    for (const int pixels : {16, 32, 48}) {
        icon.addFile(QStringLiteral(":/icons/drovik-%1.png").arg(pixels), QSize(pixels, pixels));
    }
    return icon;
}

} // namespace drovik
