#pragma once
// Work the start can leave until the first window is on screen (the tray's item, the
// global keys): run once the first window has been exposed and painted, or after a
// second if no window shows (a start in the background).
#include <functional>

class QObject;
class QWidget;

namespace orv {

// Calls `work` on the GUI thread, once, unless `context` is destroyed first.
void afterFirstFrame(QObject *context, std::function<void()> work);

// For a window just shown, before the server has exposed it: its backing image is made
// now, at the window's size, and its pages mapped on a thread while the server answers.
// The first frame writes every pixel of that image, and on fresh pages a third of its
// painting was the kernel's page faults. X11 only (elsewhere the platform's buffers are
// made and reused as it decides).
void prepareFirstFrame(QWidget &window);

} // namespace orv
