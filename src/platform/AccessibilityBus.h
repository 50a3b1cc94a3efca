#pragma once
// Whether the desktop's accessibility bus serves this session: AT-SPI answers other
// programs' text only while the session bus property org.a11y.Status IsEnabled
// (service org.a11y.Bus, /org/a11y/bus) is on. Quick Assist counts that as its grant;
// turning it on is what the repair card offers. Each call is one short D-Bus round
// trip (at most 400 ms). GUI thread or any thread with a session bus.
namespace orv::AccessibilityBus {

// False without a session bus or when the property cannot be read.
bool isEnabled();
// Asks the bus to turn the property on; false when the call failed.
bool enable();

} // namespace orv::AccessibilityBus
