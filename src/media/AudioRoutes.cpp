/*
 * Reads the sound server's state through pactl and turns it into a route, facts about the sources
 * and at most one advisory text. snapshot() runs pactl for the info, the sinks and the sources in
 * turn, and parseSnapshot() joins the three JSON texts by device name. preflightAdvisory() runs
 * nothing and judges a snapshot it is given. Because the three reads are separate runs, a device
 * can vanish between them, so the parsers accept a default name that has no entry in the lists.
 */
#include "media/AudioRoutes.h"

#include "files/ToolRunner.h"
#include "platform/ChildEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace orv::AudioRouteInspector {

namespace {

// Asks pactl for JSON and returns its output, or nothing when the program is not found or the run
// fails. The time-out holds for one run, so snapshot(), with three, can wait about 15 seconds.
std::optional<QByteArray> pactl(const QStringList &arguments)
{
    // Looked up once per process: a pactl installed later is not noticed here until a restart,
    // whereas AudioInputDevices::list() resolves it on every call.
    static const std::optional<QString> program = ToolRunner::resolve(QStringLiteral("pactl"));
    if (!program)
        return std::nullopt;
    ToolRun run;
    run.program = *program;
    run.arguments = QStringList{QStringLiteral("-f"), QStringLiteral("json")} + arguments;
    run.timeout = std::chrono::seconds(5);
    run.inheritedNames = ChildEnvironment::soundNames() + ChildEnvironment::displayNames();
    const ToolResult result = ToolRunner::run(run);
    if (!result.succeeded())
        return std::nullopt;
    return result.standardOutput;
}

// Empty or unreadable text gives an empty array, so a failed list read looks the same as a server
// without devices.
QJsonArray arrayOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

// The first device whose name matches exactly, case included.
std::optional<QJsonObject> named(const QJsonArray &devices, const QString &name)
{
    for (const QJsonValue &value : devices) {
        const QJsonObject device = value.toObject();
        if (device.value(u"name").toString() == name)
            return device;
    }
    return std::nullopt;
}

// Can still be empty when both places lack a text; parseRoute() handles that case for the output
// and the input separately.
QString descriptionOf(const QJsonObject &device)
{
    const QString description = device.value(u"description").toString();
    if (!description.isEmpty())
        return description;
    return device.value(u"properties").toObject().value(u"device.description").toString();
}

} // namespace

// The tests run from the most telling sign to the weakest and the first match wins, so their order
// is part of the result. A device with bus "pci" and active port "hdmi-output-0" meets the HDMI
// test before the PCI one and comes out as hdmi, not builtIn. Names and properties are lowered
// first, since the comparisons are case-sensitive.
Transport transportOf(const QJsonObject &device)
{
    if (device.isEmpty())
        return Transport::unknown;
    const QJsonObject props = device.value(u"properties").toObject();
    const QString name = device.value(u"name").toString().toLower();
    const QString driver = device.value(u"driver").toString().toLower();
    const QString api = props.value(u"device.api").toString().toLower();
    const QString bus = props.value(u"device.bus").toString().toLower();
    const QString port = device.value(u"active_port").toString().toLower();
    const QString profile = props.value(u"device.profile.name").toString().toLower();
    const QString deviceClass = props.value(u"device.class").toString().toLower();
    const QString formFactor = props.value(u"device.form_factor").toString().toLower();

    // One sign is enough; the name prefix still works for an entry that carries no properties.
    if (api == u"bluez" || bus == u"bluetooth" || name.startsWith(u"bluez_"))
        return Transport::bluetooth;
    // AirPlay receivers arrive through the RAOP sink.
    if (api == u"raop" || name.startsWith(u"raop") || driver.contains(u"raop"))
        return Transport::airplay;
    // Stands before the form factor test, so a USB device with form factor "microphone" is not
    // taken for a built-in one.
    if (bus == u"usb")
        return Transport::usb;
    if (bus == u"thunderbolt")
        return Transport::thunderbolt;
    if (port.contains(u"hdmi") || profile.contains(u"hdmi"))
        return Transport::hdmi;
    if (port.contains(u"displayport"))
        return Transport::displayPort;
    if (driver.contains(u"combine"))
        return Transport::aggregate;
    // Also ahead of the built-in test: a remapped source may carry the form factor "microphone"
    // and still counts as virtual.
    if (driver.contains(u"null-sink") || driver.contains(u"remap") || driver.contains(u"virtual")
        || deviceClass == u"abstract" || deviceClass == u"filter")
        return Transport::virtualDevice;
    // The form factor says what a device is, not how it is attached, so it counts only once the
    // tests above have failed.
    if (bus == u"pci" || formFactor == u"internal" || formFactor == u"speaker" || formFactor == u"microphone")
        return Transport::builtIn;
    // A described device that fits no test is `other`; `unknown` is kept for an empty object here
    // and for missing entries in the callers.
    return Transport::other;
}

std::optional<QString> defaultSinkName(const QByteArray &infoJson)
{
    const QString sink = QJsonDocument::fromJson(infoJson).object().value(u"default_sink_name").toString();
    if (sink.isEmpty())
        return std::nullopt;
    return sink;
}

// Without a default output there is no route, even when a default input is known. A default output
// missing from the sinks still gives a route, named "Saída" and with unknown transport.
std::optional<Route> parseRoute(const QByteArray &infoJson, const QByteArray &sinksJson, const QByteArray &sourcesJson)
{
    const QJsonObject info = QJsonDocument::fromJson(infoJson).object();
    const QString sinkName = info.value(u"default_sink_name").toString();
    if (sinkName.isEmpty())
        return std::nullopt;
    Route route;
    const std::optional<QJsonObject> sink = named(arrayOf(sinksJson), sinkName);
    const QString outputName = sink ? descriptionOf(*sink) : QString();
    route.outputDeviceName = outputName.isEmpty() ? QStringLiteral("Saída") : outputName;
    route.outputTransport = sink ? transportOf(*sink) : Transport::unknown;
    const QString sourceName = info.value(u"default_source_name").toString();
    // The input has three outcomes: no default source leaves both fields unset, a source missing
    // from the list sets only the transport, to unknown, and a listed one gives its transport and,
    // if it has one, its description.
    if (!sourceName.isEmpty()) {
        const std::optional<QJsonObject> source = named(arrayOf(sourcesJson), sourceName);
        if (source) {
            const QString inputName = descriptionOf(*source);
            if (!inputName.isEmpty())
                route.inputDeviceName = inputName;
        }
        route.inputTransport = source ? transportOf(*source) : Transport::unknown;
    }
    return route;
}

Snapshot parseSnapshot(const QByteArray &infoJson, const QByteArray &sinksJson, const QByteArray &sourcesJson)
{
    Snapshot facts;
    facts.route = parseRoute(infoJson, sinksJson, sourcesJson);
    // Filled independently of the route, so microphones can be judged even without a default
    // output. Monitors are included, and a repeated name keeps its last entry.
    for (const QJsonValue &value : arrayOf(sourcesJson)) {
        const QJsonObject source = value.toObject();
        const QString name = source.value(u"name").toString();
        if (name.isEmpty())
            continue;
        facts.sourceTransports.insert(name, transportOf(source));
        facts.sourceNames.insert(name, descriptionOf(source));
    }
    return facts;
}

std::optional<Route> currentRoute()
{
    return snapshot().route;
}

Snapshot snapshot()
{
    const std::optional<QByteArray> info = pactl({QStringLiteral("info")});
    // Without the info no default can be known, so the two list runs are skipped.
    if (!info)
        return {};
    // A failed list becomes empty text, which costs the details but keeps the route.
    const QByteArray sinks = pactl({QStringLiteral("list"), QStringLiteral("sinks")}).value_or(QByteArray());
    const QByteArray sources = pactl({QStringLiteral("list"), QStringLiteral("sources")}).value_or(QByteArray());
    return parseSnapshot(*info, sinks, sources);
}

std::optional<QString> defaultMonitorSource()
{
    const std::optional<QByteArray> info = pactl({QStringLiteral("info")});
    if (!info)
        return std::nullopt;
    const std::optional<QString> sink = defaultSinkName(*info);
    if (!sink)
        return std::nullopt;
    // PulseAudio names a sink's monitor by this suffix: "speakers" gives "speakers.monitor". The
    // name is built, not looked up among the sources.
    return *sink + QStringLiteral(".monitor");
}

// Returns at most one text, and the microphone is judged before the output. With a Bluetooth
// microphone and an AirPlay output, only the microphone warning appears. Modes without system
// audio get none, as each text is about losing that audio.
std::optional<QString> preflightAdvisory(RecordingMode mode, const std::optional<QString> &micID, const Snapshot &facts)
{
    if (!RecordingModes::usesSystemAudio(mode))
        return std::nullopt;
    // A microphone absent from the snapshot reads as unknown and raises no warning. This test
    // needs no route, so it comes before the route check.
    if (RecordingModes::usesMicrophone(mode) && micID && facts.sourceTransports.value(*micID, Transport::unknown)
                                                           == Transport::bluetooth) {
        return QStringLiteral("O microfone \"") + facts.sourceNames.value(*micID)
            + QStringLiteral("\" é Bluetooth. Ativá-lo durante a gravação força o sistema a trocar o áudio para modo "
                             "HFP/SCO, o que costuma BLOQUEAR a captura do áudio do sistema (você gravaria só o "
                             "microfone). Recomendado: usar o microfone interno do computador.");
    }
    if (!facts.route)
        return std::nullopt;
    if (facts.route->outputTransport == Transport::airplay) {
        return QStringLiteral("O output de áudio ativo é \"") + facts.route->outputDeviceName
            + QStringLiteral("\" (AirPlay). AirPlay roteia fora do mixer interno e geralmente impede a captura do "
                             "áudio do sistema. Troque para um output local.");
    }
    if (facts.route->outputTransport == Transport::bluetooth) {
        return QStringLiteral("O output de áudio ativo é \"") + facts.route->outputDeviceName
            + QStringLiteral("\" (Bluetooth). Em alguns drivers/OS, o áudio do sistema não chega ao gravador. Se o "
                             "resultado vier sem áudio do sistema, troque temporariamente o output para os "
                             "alto-falantes internos.");
    }
    return std::nullopt;
}

} // namespace orv::AudioRouteInspector
