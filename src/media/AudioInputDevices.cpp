#include "media/AudioInputDevices.h"

#include "files/ToolRunner.h"
#include "media/AudioRoutes.h"

#include <QAudioDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>

namespace orv::AudioInputDevices {

QList<AudioInputDevice> parseSources(const QByteArray &json)
{
    QList<AudioInputDevice> devices;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject source = value.toObject();
        const QJsonObject props = source.value(u"properties").toObject();
        const QString id = source.value(u"name").toString();
        // A monitor records what an output plays: that is system audio, not a microphone.
        if (id.isEmpty() || props.value(u"device.class").toString() == u"monitor" || id.endsWith(u".monitor"))
            continue;
        AudioInputDevice device;
        device.id = id;
        device.name = source.value(u"description").toString();
        if (device.name.isEmpty())
            device.name = id;
        const QString vendor = props.value(u"device.vendor.name").toString();
        device.manufacturer = vendor;
        device.isBuiltIn = AudioRouteInspector::transportOf(source) == AudioRouteInspector::Transport::builtIn;
        devices.append(device);
    }
    return devices;
}

QList<AudioInputDevice> list()
{
    if (const std::optional<QString> program = ToolRunner::resolve(QStringLiteral("pactl"))) {
        ToolRun run;
        run.program = *program;
        run.arguments = {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), QStringLiteral("sources")};
        run.timeout = std::chrono::seconds(5);
        const ToolResult result = ToolRunner::run(run);
        if (result.succeeded())
            return parseSources(result.standardOutput);
    }
    QList<AudioInputDevice> devices;
    for (const QAudioDevice &input : QMediaDevices::audioInputs()) {
        const QString id = QString::fromUtf8(input.id());
        if (id.endsWith(u".monitor"))
            continue;
        devices.append({id, input.description(), QString(), false});
    }
    return devices;
}

std::optional<QString> resolve(const std::optional<QString> &preferredID, const QList<AudioInputDevice> &devices,
                               const std::optional<QString> &defaultID)
{
    const auto listed = [&](const QString &id) {
        return std::any_of(devices.cbegin(), devices.cend(), [&](const AudioInputDevice &d) { return d.id == id; });
    };
    if (preferredID && !preferredID->isEmpty() && listed(*preferredID))
        return preferredID;
    if (defaultID && !defaultID->isEmpty())
        return defaultID;
    if (!devices.isEmpty())
        return devices.first().id;
    return std::nullopt;
}

} // namespace orv::AudioInputDevices
