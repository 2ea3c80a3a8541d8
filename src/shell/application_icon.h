#pragma once

// The program's icon, for the window and the About box.

#include <QIcon>

namespace drovik {

// The program's icon (resource 128) in its 16, 32 and 48 pixel drawings.
QIcon ApplicationIcon();

} // namespace drovik
