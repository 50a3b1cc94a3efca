#pragma once
// The application-wide light or dark appearance chosen by the user.
#include "models/AppearanceMode.h"

#include <QPalette>

namespace orv {

// light and dark put an explicit light or dark palette on the application; system
// drops it, so the application follows the desktop's palette again. May be called from
// any thread: off the GUI thread it is queued there and returns at once. Does nothing
// without a QApplication.
void applyAppearance(AppearanceMode mode);

// The palettes light and dark apply (Fusion's colours).
QPalette lightPalette();
QPalette darkPalette();

} // namespace orv
