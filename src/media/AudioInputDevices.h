#pragma once
// The microphones of the sound server, for the recorder's picker and the microphone
// recorder. Read from `pactl -f json list sources` (monitors of outputs left out), or
// from Qt's device list where pactl is missing. Nothing is cached: every call asks
// again. Blocking (a child program): call off the GUI thread.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace orv {

struct AudioInputDevice {
    QString id;   // the sound server's source name, also Qt's device id
    QString name; // its description
    std::optional<QString> manufacturer;
    bool isBuiltIn = false;

    bool operator==(const AudioInputDevice &) const = default;
};

namespace AudioInputDevices {

// The sources of `pactl -f json list sources` that are microphones, in its order.
QList<AudioInputDevice> parseSources(const QByteArray &json);

QList<AudioInputDevice> list();

// The preferred id when it is still listed, else the default input, else the first
// listed device; none when there is no input at all.
std::optional<QString> resolve(const std::optional<QString> &preferredID, const QList<AudioInputDevice> &devices,
                               const std::optional<QString> &defaultID);

} // namespace AudioInputDevices

} // namespace orv
