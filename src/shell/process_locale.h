#pragma once

// Keeping the C conventions for numbers once Qt has taken the user's locale.

namespace drovik {

// Qt takes the whole locale from the user's environment when the application
// object is made; the core prints and reads its figures with printf and scanf,
// which must keep the C conventions (1.50, never 1,50). Called right after the
// application object exists.
void KeepCNumbers();

} // namespace drovik
