#pragma once
// A picture of the screen under the pointer, with this application's own windows
// blanked out, to go with a request as context; and the one encoding every Quick
// Assist screen image goes through (at most 1400 pixels wide, JPEG at 0.6, Base64).
#include "quickassist/QuickAssistTypes.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

namespace orv::ContextScreenshot {

inline constexpr int kMaxWidth = 1400;

QImage scaledDown(const QImage &image);
std::optional<QuickAssistScreenshot> encode(const QImage &image);
// The screen of the desktop (global coordinates) that holds `pointer`, read from the
// X11 root window, with `ownWindows` (global rectangles) filled in. None on Wayland or
// when the screen cannot be read. Blocks; any thread.
std::optional<QuickAssistScreenshot> captureScreen(const QRect &screenGeometry, const QList<QRect> &ownWindows);

} // namespace orv::ContextScreenshot
