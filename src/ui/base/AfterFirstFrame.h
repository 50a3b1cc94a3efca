#pragma once
// Work the start can leave until the first window is on screen (the tray's item, the
// global keys): run once the first window has been exposed and painted, or after a
// second if no window shows (a start in the background).
#include <functional>

class QObject;

namespace orv {

// Calls `work` on the GUI thread, once, unless `context` is destroyed first.
void afterFirstFrame(QObject *context, std::function<void()> work);

} // namespace orv
