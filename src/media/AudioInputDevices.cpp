/*
 * Lists the microphones a recording can use and picks one of them. list() asks pactl first and
 * turns its JSON into devices through parseSources(); when the program is not found or its run
 * does not succeed, a Qt Multimedia module opened at run time answers instead. Both ways leave out
 * sources whose id ends in ".monitor". resolve() runs nothing and works only on the list and ids
 * it is given.
 */
#include "media/AudioInputDevices.h"

#include "files/ToolRunner.h"
#include "media/AudioRoutes.h"

#include "platform/ChildEnvironment.h"
#include "platform/OrvLog.h"
#include "platform/ProgramModules.h"
#include "platform/SharedLibrary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv::AudioInputDevices {

namespace {

using ListInputs = void (*)(void (*)(void *, const char *, const char *), void *);

// Qt Multimedia (with PulseAudio's client and codec libraries, about 1.5 MB) lives in a
// module of its own, opened the first time pactl cannot answer.
ListInputs multimediaInputs()
{
    // The initialiser runs once, even when several threads arrive together, and its result is
    // kept: after a failed load this stays null for the rest of the process.
    static const ListInputs loaded = []() -> ListInputs {
        const QString path = ProgramModules::path(QStringLiteral("orvaneterm-multimedia.so"));
        if (path.isEmpty()) {
            qCWarning(OrvLog::general, "Audio input module orvaneterm-multimedia.so is missing");
            return nullptr;
        }
        // RTLD_NOW makes an unresolved function fail here rather than at the first call into the
        // module. The handle stays open because the returned pointer leads into it.
        void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        ListInputs list = nullptr;
        if (!handle || !SharedLibrary::bind(handle, list, "orv_list_audio_inputs")) {
            qCWarning(OrvLog::general, "Audio input module not loaded: %s", ::dlerror());
            return nullptr;
        }
        return list;
    }();
    return loaded;
}

} // namespace

QList<AudioInputDevice> parseSources(const QByteArray &json)
{
    QList<AudioInputDevice> devices;
    // Text that does not parse, or is not an array, acts as an empty array and gives no devices.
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
        // Set even without a vendor, so the optional then holds an empty string rather than
        // nothing; the fallback in list() does the same.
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
        run.inheritedNames = ChildEnvironment::soundNames() + ChildEnvironment::displayNames();
        const ToolResult result = ToolRunner::run(run);
        // A successful run settles the answer even when it yields no microphone.
        if (result.succeeded())
            return parseSources(result.standardOutput);
    }
    QList<AudioInputDevice> devices;
    const ListInputs inputs = multimediaInputs();
    if (!inputs)
        return devices;
    // The module takes a plain function pointer, so the lambda captures nothing and the list
    // travels as `context`. The two strings live only during the call, hence the copies into
    // QString.
    inputs(
        [](void *context, const char *id, const char *name) {
            const QString input = QString::fromUtf8(id);
            if (!input.endsWith(u".monitor"))
                static_cast<QList<AudioInputDevice> *>(context)->append({input, QString::fromUtf8(name), QString(), false});
        },
        &devices);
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
    // The default is not looked up in `devices`, so the result may be an id the list lacks.
    if (defaultID && !defaultID->isEmpty())
        return defaultID;
    if (!devices.isEmpty())
        return devices.first().id;
    return std::nullopt;
}

} // namespace orv::AudioInputDevices
