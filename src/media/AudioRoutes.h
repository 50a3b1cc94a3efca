#pragma once
// Where the sound goes and comes from now: the default output and input of the sound
// server and how they are attached, read from `pactl -f json` (info, sinks, sources).
// The parsers are pure; currentRoute() and snapshot() run pactl and block, so they are
// called off the GUI thread. A failed read degrades quietly (no route, "Saída",
// unknown transport) and never produces a warning.
#include "media/RecordingMode.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace orv {

namespace AudioRouteInspector {

enum class Transport { builtIn, usb, bluetooth, airplay, hdmi, displayPort, thunderbolt, aggregate, virtualDevice, other, unknown };

struct Route {
    QString outputDeviceName; // "Saída" when the output has no name
    Transport outputTransport = Transport::unknown;
    std::optional<QString> inputDeviceName;
    std::optional<Transport> inputTransport;

    bool operator==(const Route &) const = default;
};

// What an advisory needs, read in one go: the route and each device's name and transport.
struct Snapshot {
    std::optional<Route> route;
    QHash<QString, Transport> sourceTransports; // by source name
    QHash<QString, QString> sourceNames;        // by source name
};

// How one sink or source of pactl's JSON is attached.
Transport transportOf(const QJsonObject &device);
std::optional<Route> parseRoute(const QByteArray &infoJson, const QByteArray &sinksJson, const QByteArray &sourcesJson);
Snapshot parseSnapshot(const QByteArray &infoJson, const QByteArray &sinksJson, const QByteArray &sourcesJson);
// The default sink's name from `pactl -f json info`.
std::optional<QString> defaultSinkName(const QByteArray &infoJson);

std::optional<Route> currentRoute();
Snapshot snapshot();
// The monitor source of the default output, for system audio; none without a server.
std::optional<QString> defaultMonitorSource();

// The first warning that applies to recording `mode` with microphone `micID`, or none.
std::optional<QString> preflightAdvisory(RecordingMode mode, const std::optional<QString> &micID, const Snapshot &facts);

} // namespace AudioRouteInspector

} // namespace orv
