/*
 * Chooses between moving a part unchanged and running ffmpeg, according to the mode and the parts
 * present. compose probes the audio parts of a mix or a combination, turns start times into
 * offsets, and has runFfmpeg write a staging file that placeFile then renames to the destination.
 * A part that is moved leaves its old place, while the parts ffmpeg reads are left where they are.
 * Failures come back as an Error, and the staging file is removed when ffmpeg or the renaming
 * fails.
 */
#include "media/RecordingComposer.h"

#include "files/DocumentTextExtractor.h"
#include "files/ToolRunner.h"
#include "media/AudioExtractor.h"
#include "platform/OrvLog.h"
#include "utils/SafeFileOps.h"

#include <QFileInfo>

#include <cerrno>

namespace orv::RecordingComposer {

namespace {

constexpr auto kComposeTimeout = std::chrono::hours(2);

// With two or more inputs ffmpeg reads each on a thread of its own and hands every
// packet over through a queue of 8; a stream copy then spends most of its time waking
// threads (futex calls). A longer queue lets a reader run ahead.
const QStringList kInputQueue{QStringLiteral("-thread_queue_size"), QStringLiteral("1024")};

QString delayText(qint64 ms)
{
    // Milliseconds as seconds with three decimals: 1500 gives "1.500".
    return QString::number(ms / 1000.0, 'f', 3);
}

// Whether the file holds at least one audio stream; a missing or unreadable file holds none.
bool hasAudio(const QString &path)
{
    // Looked up once per run of the program, so a failed lookup is remembered too and every file
    // then counts as having no audio.
    static const std::optional<QString> ffprobe = AudioExtractor::findFFprobe();
    if (!ffprobe || !QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return false;
    ToolRun run;
    run.program = *ffprobe;
    // Prints the index of each audio stream and nothing else, so empty output from a successful
    // run means there is none.
    run.arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                     QStringLiteral("a"), QStringLiteral("-show_entries"), QStringLiteral("stream=index"),
                     QStringLiteral("-of"), QStringLiteral("csv=p=0"), path};
    run.timeout = std::chrono::seconds(30);
    const ToolResult result = ToolRunner::run(run);
    return result.succeeded() && !result.standardOutput.trimmed().isEmpty();
}

// Renames or moves `from` onto the destination without replacing anything there.
std::expected<QString, Error> placeFile(const QString &from, const QString &destination, bool move)
{
    QString target = destination;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const SafeFileOps::Outcome placed =
            move ? SafeFileOps::moveNoReplace(from, target) : SafeFileOps::renameNoReplace(from, target);
        if (placed)
            return target;
        // Only a taken name is worth another try. The next name is derived from the original
        // destination, not from the last target, and five lost races end in a write error.
        if (placed.error().code != EEXIST)
            return std::unexpected(Error::of(placed.error().message, target));
        // Something took the name while recording: the next free one.
        const auto free = DocumentTextExtractor::uniqueDestination(destination);
        if (!free)
            return std::unexpected(Error::of(free.error().message, destination));
        target = *free;
    }
    return std::unexpected(Error::of(ExtractorError::writeFailed(destination).message, destination));
}

std::expected<QString, Error> runFfmpeg(const QStringList &arguments, const QString &staging,
                                        const QString &destination, const CancellationToken &cancel)
{
    const std::optional<QString> ffmpeg = AudioExtractor::findFFmpeg();
    if (!ffmpeg)
        return std::unexpected(error(exportFailed, QStringLiteral("ffmpeg não encontrado")));
    ToolRun run;
    run.program = *ffmpeg;
    run.arguments = QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                QStringLiteral("error"), QStringLiteral("-y")}
                    + arguments;
    run.timeout = kComposeTimeout;
    run.cancel = cancel;
    const ToolResult result = ToolRunner::run(run);
    // Covers cancellation, timeout, a failed launch and an ffmpeg error alike: whatever was
    // written to the staging file goes before the reason is returned.
    if (!result.succeeded()) {
        (void)SafeFileOps::removeTree(staging);
        if (result.cancelled)
            return std::unexpected(error(exportFailed, QStringLiteral("cancelada")));
        const QList<QByteArray> lines = result.standardError.trimmed().split('\n');
        // ffmpeg's last error line becomes the detail. split returns at least one element, so
        // last() is valid even when standard error is empty.
        const QString detail = result.started ? QString::fromUtf8(lines.last().trimmed()) : result.startError;
        return std::unexpected(error(exportFailed, detail));
    }
    auto placed = placeFile(staging, destination, false);
    if (!placed)
        (void)SafeFileOps::removeTree(staging);
    return placed;
}

// Positive when the first argument is the later moment. If either time is unknown the result is 0,
// and the parts are lined up at their beginnings.
qint64 offsetBetween(const std::optional<qint64> &later, const std::optional<qint64> &earlier)
{
    return later && earlier ? *later - *earlier : 0;
}

} // namespace

Error error(int code, const QString &detail)
{
    QString text;
    switch (code) {
    case noVideo: text = QStringLiteral("Vídeo não foi capturado."); break;
    case noAudio: text = QStringLiteral("Nenhuma fonte de áudio capturada."); break;
    case exportFailed: text = QStringLiteral("Exportação falhou."); break;
    case noSamples:
        text = QStringLiteral("Nenhuma fonte de áudio capturou samples. Verifique permissões e roteamento de áudio.");
        break;
    default: break;
    }
    // The detail follows the fixed text after a space, as in "Exportação falhou. cancelada". An
    // unlisted code has no fixed text of its own.
    if (!detail.isEmpty())
        text += u' ' + detail;
    return Error::of(text, detail, code);
}

QStringList mixArguments(const QList<MixInput> &inputs, const QString &output)
{
    QStringList args;
    for (const MixInput &input : inputs)
        args << kInputQueue << QStringLiteral("-i") << input.path;
    // A single input that needs no delay is copied without re-encoding. A single input with a
    // delay takes the filter path, since silence has to be put before it.
    if (inputs.size() == 1 && inputs.first().delayMs <= 0) {
        args << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-c:a") << QStringLiteral("copy");
    } else {
        QString graph;
        QString labels;
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            const qint64 delay = std::max<qint64>(0, inputs.at(i).delayMs);
            // Inputs delayed by 0 and 250 ms give
            // "[0:a:0]adelay=delays=0:all=1[a0];[1:a:0]adelay=delays=250:all=1[a1];" followed by
            // "[a0][a1]amix=inputs=2" and its options. all=1 applies the one delay to every
            // channel, and duration=longest runs the mix until the last input ends.
            graph += QStringLiteral("[%1:a:0]adelay=delays=%2:all=1[a%1];").arg(i).arg(delay);
            labels += QStringLiteral("[a%1]").arg(i);
        }
        // normalize=0: each source keeps its own level, as recorded.
        graph += labels + QStringLiteral("amix=inputs=%1:duration=longest:normalize=0[out]").arg(inputs.size());
        args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("[out]")
             << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k");
    }
    // Naming the container keeps it independent of the output's file extension.
    args << QStringLiteral("-f") << QStringLiteral("ipod") << output;
    return args;
}

QStringList combineArguments(const QString &movie, const std::optional<QString> &mic, qint64 micOffsetMs,
                             const QString &output)
{
    // These options apply to the next -i only, which is why they are repeated for the microphone.
    QStringList args = kInputQueue;
    args << QStringLiteral("-i") << movie;
    if (mic) {
        args << kInputQueue;
        // An offset of 400 means the microphone began 0.4 s after the screen, so -itsoffset 0.400
        // moves its timestamps later. At -400 it began earlier, and -ss 0.400 skips that much of
        // its head. Both must stand before the microphone's -i to act on it.
        if (micOffsetMs > 0)
            args << QStringLiteral("-itsoffset") << delayText(micOffsetMs);
        else if (micOffsetMs < 0)
            args << QStringLiteral("-ss") << delayText(-micOffsetMs);
        args << QStringLiteral("-i") << *mic;
    }
    // The question marks make the movie's tracks optional, so a screen recording without sound
    // still works. The microphone map has none: a given microphone must hold audio, which compose
    // checks beforehand.
    args << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map") << QStringLiteral("0:a?");
    if (mic)
        args << QStringLiteral("-map") << QStringLiteral("1:a:0");
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-f") << QStringLiteral("mov") << output;
    return args;
}

std::expected<QString, Error> compose(const RecordingParts &parts, const QString &destination,
                                      const CancellationToken &cancel)
{
    const QString folder = QFileInfo(destination).absolutePath();
    if (!RecordingModes::isVideo(parts.mode)) {
        if (parts.mic && parts.system) {
            QList<MixInput> inputs;
            QStringList silent;
            // The earlier start is the zero point, so no offset is negative: starts at 1000 and
            // 1250 give delays of 0 and 250. Both times must be known, otherwise both delays are
            // 0.
            const std::optional<qint64> earliest =
                parts.micStartedAt && parts.systemStartedAt
                    ? std::optional<qint64>(std::min(*parts.micStartedAt, *parts.systemStartedAt))
                    : std::nullopt;
            for (const auto &[path, startedAt] : {std::pair{*parts.mic, parts.micStartedAt},
                                                  std::pair{*parts.system, parts.systemStartedAt}}) {
                // A part without audio is left out and logged; the mix fails only when neither has
                // any. If just the later part remains, it keeps its delay.
                if (hasAudio(path))
                    inputs.append({path, offsetBetween(startedAt, earliest)});
                else
                    silent.append(QFileInfo(path).fileName());
            }
            if (inputs.isEmpty())
                return std::unexpected(error(noSamples));
            if (!silent.isEmpty())
                qCCritical(OrvLog::general, "MediaRecorder: faixa(s) de áudio sem samples: %s",
                           qUtf8Printable(silent.join(QStringLiteral(", "))));
            // The staging file shares the destination's folder, so the final rename stays within
            // one file system.
            const QString staging = SafeFileOps::temporarySibling(folder, QStringLiteral("recording"));
            return runFfmpeg(mixArguments(inputs, staging), staging, destination, cancel);
        }
        if (parts.mic)
            return placeFile(*parts.mic, destination, true);
        if (parts.system)
            return placeFile(*parts.system, destination, true);
        return std::unexpected(error(noAudio));
    }
    if (!parts.screen)
        return std::unexpected(error(noVideo));
    if (!parts.mic)
        return placeFile(*parts.screen, destination, true);
    // A microphone file without audio does not cost the user the movie: ffmpeg then copies the
    // screen's tracks alone.
    const std::optional<QString> mic = hasAudio(*parts.mic) ? parts.mic : std::nullopt;
    const QString staging = SafeFileOps::temporarySibling(folder, QStringLiteral("recording"));
    return runFfmpeg(combineArguments(*parts.screen, mic, offsetBetween(parts.micStartedAt, parts.screenStartedAt),
                                      staging),
                     staging, destination, cancel);
}

} // namespace orv::RecordingComposer
