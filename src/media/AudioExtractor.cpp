/*
 * Runs ffmpeg and ffprobe as child processes to extract the first audio track of a file, to
 * convert an .opus file to .m4a and to cut audio into pieces. Each job looks up ffmpeg, clears its
 * output path, runs with a time limit and the caller's cancellation token, and turns the outcome
 * into a path or an AudioError. splitIntoChunks() gets the length from durationSeconds() and calls
 * encodeChunk() for one piece after another, stopping at the first failure. No state is shared,
 * and the programs are looked up again for each run.
 */
#include "media/AudioExtractor.h"

#include "files/ToolRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orv {

QString AudioError::userText() const
{
    // Only exportFailed puts a prefix before `message`, and noAudioTrack ignores it; for the other
    // kinds `message` is shown as it is and must be a full sentence for the user. With no default
    // label, a compiler can warn when a new kind is not handled.
    switch (kind) {
    case Kind::exportFailed:
        return u"Falha na exportação de áudio: "_s + message;
    case Kind::noAudioTrack:
        return u"Arquivo não contém faixa de áudio."_s;
    case Kind::unsupported:
    case Kind::fileSystem:
    case Kind::cancelled:
        break;
    }
    return message;
}

namespace AudioExtractor {

namespace {

// ffmpeg's own errors only, and never a question on standard input.
const QStringList kQuiet{u"-nostdin"_s, u"-hide_banner"_s, u"-loglevel"_s, u"error"_s};

bool isExecutableFile(const QString &path)
{
    // isFile() follows symbolic links, so a link to a program passes, while a directory is refused
    // even though its execute bit is usually set.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The last non-empty line a program wrote to standard error.
QString lastLine(const QByteArray &bytes)
{
    // "a\nb\r\n\n" gives "b": the empty ends are passed over and trimmed() takes the "\r".
    const QList<QByteArray> lines = bytes.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray line = it->trimmed();
        if (!line.isEmpty())
            return QString::fromUtf8(line);
    }
    return {};
}

// Removes what lies at `path` so that a program can write there; the platform's text
// when that fails.
std::expected<void, AudioError> clear(const QString &path)
{
    // exists() follows links and is false for a broken one, so isSymLink() is asked as well;
    // otherwise the program would write through the link to wherever it points. remove() deletes
    // the link, not its target.
    QFile file(path);
    if (!file.exists() && !QFileInfo(path).isSymLink())
        return {};
    if (!file.remove())
        return std::unexpected(AudioError{AudioError::Kind::fileSystem, file.errorString()});
    return {};
}

// Puts kQuiet before the job's own arguments. lastLine() relies on it: with only errors logged,
// the last line of standard error is a reason and not a progress line.
ToolRun ffmpegRun(const QString &ffmpeg, QStringList arguments, std::chrono::milliseconds timeout,
                  const CancellationToken &cancel)
{
    ToolRun run;
    run.program = ffmpeg;
    run.arguments = kQuiet + arguments;
    run.timeout = timeout;
    run.cancel = cancel;
    return run;
}

// A missing ffprobe and a failed run both give nothing, so callers must read that as "unknown",
// not as "none".
std::optional<QString> ffprobeValue(const QString &path, const QStringList &select, const CancellationToken &cancel)
{
    const std::optional<QString> ffprobe = findFFprobe();
    if (!ffprobe)
        return std::nullopt;
    ToolRun run;
    run.program = *ffprobe;
    // These output options leave bare values, one per line, such as "12.5" for a duration. The
    // absolute path keeps a file name that begins with "-" from being taken for an option.
    run.arguments = QStringList{u"-v"_s, u"error"_s} + select
                    + QStringList{u"-of"_s, u"default=noprint_wrappers=1:nokey=1"_s, QFileInfo(path).absoluteFilePath()};
    run.timeout = 60s;
    run.cancel = cancel;
    const ToolResult result = ToolRunner::run(run);
    if (!result.succeeded())
        return std::nullopt;
    return QString::fromUtf8(result.standardOutput).trimmed();
}

} // namespace

std::optional<QString> findFFmpeg()
{
    // The order decides which copy wins when both exist: the one under /usr/local comes before the
    // distribution's, and the general lookup is used only when neither can be run.
    for (const QString &candidate : {u"/usr/local/bin/ffmpeg"_s, u"/usr/bin/ffmpeg"_s}) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return ToolRunner::resolve(u"ffmpeg"_s);
}

std::optional<QString> findFFprobe(const std::optional<QString> &ffmpeg)
{
    // The ffprobe next to the given ffmpeg is preferred, so that both come from the same
    // installation.
    if (ffmpeg) {
        const QString beside = QFileInfo(*ffmpeg).absolutePath() + u"/ffprobe"_s;
        if (isExecutableFile(beside))
            return beside;
    }
    return ToolRunner::resolve(u"ffprobe"_s);
}

double fileSizeMB(const QString &path)
{
    // One MB is 1,048,576 bytes here, so 26,214,400 bytes give 25.0. A missing file gives 0, just
    // as an empty one does.
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    return double(info.size()) / 1048576.0;
}

std::optional<double> durationSeconds(const QString &path, const CancellationToken &cancel)
{
    const std::optional<QString> text =
        ffprobeValue(path, {u"-show_entries"_s, u"format=duration"_s}, cancel);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // ffprobe prints "N/A" for an unknown length, which fails to parse, while "inf" and "nan" do
    // parse and are stopped by isfinite(). Zero and negative values get through, so a caller that
    // divides or loops has to test for them.
    const double seconds = text->section(u'\n', 0, 0).toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

std::expected<AudioExtractionResult, AudioError> extractAudio(const QString &source, const QString &destination,
                                                              const CancellationToken &cancel)
{
    const QFileInfo sourceInfo(source);
    // completeBaseName() drops only the last suffix: "talk.v2.mp4" becomes "talk.v2.m4a" in the
    // source's folder.
    QString target = destination;
    if (target.isEmpty())
        target = sourceInfo.absolutePath() + u'/' + sourceInfo.completeBaseName() + u".m4a"_s;
    // The default destination of an .m4a source is the source itself, which must survive.
    if (QFileInfo(target).absoluteFilePath() == sourceInfo.absoluteFilePath())
        target = sourceInfo.absolutePath() + u'/' + sourceInfo.completeBaseName() + u" (áudio).m4a"_s;
    const std::optional<QString> ffmpeg = findFFmpeg();
    if (!ffmpeg)
        return std::unexpected(AudioError{AudioError::Kind::unsupported,
                                          u"FFmpeg não encontrado. Instale com: sudo apt install ffmpeg"_s});
    if (!sourceInfo.isFile())
        return std::unexpected(AudioError{AudioError::Kind::fileSystem,
                                          u"Arquivo não encontrado: "_s + sourceInfo.fileName()});
    // Which streams it has: "audio" once per audio track.
    const std::optional<QString> streams =
        ffprobeValue(source, {u"-select_streams"_s, u"a"_s, u"-show_entries"_s, u"stream=codec_type"_s}, cancel);
    // Tested before the answer is used: a cancelled probe can come back without one, which would
    // pass as "unknown" and let the job go on to clear the target.
    if (cancel.isCancelled())
        return std::unexpected(AudioError{AudioError::Kind::cancelled, u"Exportação cancelada"_s});
    // Only a probe that worked and listed no audio ends the job. When the streams are unknown,
    // ffmpeg gets to try and reports its own error.
    if (streams && !streams->contains(u"audio"_s))
        return std::unexpected(AudioError{AudioError::Kind::noAudioTrack, {}});
    // Cleared only after the checks above, so an older file at the target survives a missing
    // ffmpeg or a source without audio.
    if (auto cleared = clear(target); !cleared)
        return std::unexpected(cleared.error());
    // "-vn" leaves out video, cover pictures included, and "0:a:0" takes the first audio track
    // only, so a film with several languages gives one of them.
    const ToolResult result = ToolRunner::run(ffmpegRun(
        *ffmpeg,
        {u"-i"_s, sourceInfo.absoluteFilePath(), u"-vn"_s, u"-map"_s, u"0:a:0"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s,
         u"128k"_s, u"-y"_s, QFileInfo(target).absoluteFilePath()},
        std::chrono::hours(1), cancel));
    // Cancelled, not started and timed out are told apart before the exit code is read, because
    // the code says nothing useful about a run that did not end by itself.
    if (result.cancelled)
        return std::unexpected(AudioError{AudioError::Kind::cancelled, u"Exportação cancelada"_s});
    if (!result.started)
        return std::unexpected(AudioError::exportFailed(u"Falha ao executar ffmpeg: "_s + result.startError));
    if (result.timedOut)
        return std::unexpected(AudioError::exportFailed(u"ffmpeg não terminou a tempo"_s));
    if (result.exitCode != 0) {
        // A half-written file is no result.
        QFile::remove(target);
        const QString why = lastLine(result.standardError);
        return std::unexpected(AudioError::exportFailed(why.isEmpty() ? u"Erro desconhecido"_s : why));
    }
    AudioExtractionResult out;
    out.path = QFileInfo(target).absoluteFilePath();
    out.sizeMB = fileSizeMB(out.path);
    // Measured on the source, with 0 for unknown: a failed probe does not undo a finished
    // extraction.
    out.durationSeconds = durationSeconds(source, cancel).value_or(0);
    return out;
}

std::expected<QString, AudioError> convertOpusToM4A(const QString &opus, const QString &outputDir,
                                                    const CancellationToken &cancel)
{
    const QFileInfo opusInfo(opus);
    const QString output = QDir(outputDir).absoluteFilePath(opusInfo.completeBaseName() + u".m4a"_s);
    if (auto cleared = clear(output); !cleared)
        return std::unexpected(cleared.error());
    const std::optional<QString> ffmpeg = findFFmpeg();
    if (!ffmpeg)
        return std::unexpected(
            AudioError{AudioError::Kind::unsupported,
                       u"Arquivo .opus maior que 25MB requer ffmpeg para conversão. Instale com: sudo apt install ffmpeg"_s});
    // One channel at 64 kbit/s comes to about 480,000 bytes a minute, half of what extractAudio()
    // writes at 128. kQuiet is not used, so ffmpeg also prints its banner and progress; the two
    // handlers drop that output, and a failure is reported by exit code instead of by text.
    ToolRun run;
    run.program = *ffmpeg;
    run.arguments = {u"-i"_s, opusInfo.absoluteFilePath(), u"-vn"_s, u"-acodec"_s, u"aac"_s, u"-b:a"_s, u"64k"_s,
                     u"-ac"_s, u"1"_s, u"-y"_s, output};
    run.timeout = std::chrono::hours(1);
    run.cancel = cancel;
    run.onStandardOutput = [](const QByteArray &) {};
    run.onStandardError = [](const QByteArray &) {};
    const ToolResult result = ToolRunner::run(run);
    if (result.cancelled)
        return std::unexpected(AudioError{AudioError::Kind::cancelled, u"Exportação cancelada"_s});
    if (!result.started)
        return std::unexpected(AudioError::exportFailed(u"Falha ao executar ffmpeg: "_s + result.startError));
    if (result.timedOut || result.exitCode != 0)
        return std::unexpected(AudioError::exportFailed(u"ffmpeg finalizou com código "_s
                                                        + QString::number(result.exitCode)));
    return output;
}

QString chunkFileName(const QString &baseName, int number)
{
    // Three digits are the minimum width: 7 gives "_chunk_007" and 1000 gives "_chunk_1000", so
    // sorting by name matches the playing order up to 999 pieces.
    return baseName + u"_chunk_"_s + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) + u".m4a"_s;
}

// Encodes `length` seconds from `start` into one file; `number` counts from 1 and serves only the
// messages. Both times are written with three fixed decimals, since the default number format
// keeps six digits and would turn 12345.678 into 12345.7.
std::expected<void, AudioError> encodeChunk(const QString &audio, double start, double length,
                                            const QString &destination, int number, const CancellationToken &cancel)
{
    if (auto cleared = clear(destination); !cleared)
        return std::unexpected(cleared.error());
    const std::optional<QString> ffmpeg = findFFmpeg();
    if (!ffmpeg)
        return std::unexpected(AudioError::exportFailed(u"Erro no chunk "_s + QString::number(number)));
    // -ss before -i seeks the input, so each piece decodes only its own stretch.
    const ToolResult result = ToolRunner::run(ffmpegRun(
        *ffmpeg,
        {u"-ss"_s, QString::number(start, 'f', 3), u"-t"_s, QString::number(length, 'f', 3), u"-i"_s,
         QFileInfo(audio).absoluteFilePath(), u"-vn"_s, u"-map"_s, u"0:a:0"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s,
         u"128k"_s, u"-y"_s, destination},
        std::chrono::minutes(20), cancel));
    if (result.cancelled)
        return std::unexpected(
            AudioError{AudioError::Kind::cancelled, u"Chunk "_s + QString::number(number) + u" cancelado"_s});
    if (result.succeeded())
        return {};
    QFile::remove(destination);
    // A program that did not start has written nothing to standard error, so the start error is
    // used; if the chosen text is empty, the piece's number has to do.
    const QString why = result.started ? lastLine(result.standardError) : result.startError;
    return std::unexpected(
        AudioError::exportFailed(why.isEmpty() ? u"Erro no chunk "_s + QString::number(number) : why));
}

// Returns the pieces in playing order, or a list holding just `audio` when there is nothing to cut
// or the length is unknown. A caller that deletes the pieces afterwards must therefore check that
// an entry is not the source. `planned` is called at most once, and only when pieces are really
// going to be cut.
std::expected<QStringList, AudioError> splitIntoChunks(const QString &audio, double chunkSeconds,
                                                       const QString &tempDir, const CancellationToken &cancel,
                                                       const std::function<void(int count)> &planned)
{
    // Written as a negated test so that NaN is caught along with zero and negative lengths, before
    // the division below.
    if (!(chunkSeconds > 0))
        return QStringList{audio};
    const std::optional<double> total = durationSeconds(audio, cancel);
    if (!total || !(*total > 0))
        return QStringList{audio};
    // 1500 seconds in pieces of 600 give 2.5, rounded up to 3.
    const double pieces = std::ceil(*total / chunkSeconds);
    // The upper bound is tested while the count is still a double, because converting one that
    // does not fit into an int is undefined.
    if (pieces <= 1 || pieces > 1e6)
        return QStringList{audio};
    const int count = int(pieces);
    if (!QDir().mkpath(tempDir))
        return std::unexpected(AudioError{AudioError::Kind::fileSystem,
                                          u"Não foi possível criar a pasta "_s + tempDir});
    // Cutting takes seconds per piece: whoever shows the progress says so first.
    if (planned)
        planned(count);
    // The names depend only on the source's base name, so two sources called "talk" need different
    // folders, or the second would replace the pieces of the first.
    const QString base = QFileInfo(audio).completeBaseName();
    QStringList chunks;
    for (int i = 0; i < count; ++i) {
        // Multiplied rather than added up, so rounding errors do not grow from piece to piece. In
        // the example the starts are 0, 600 and 1200, and the minimum below shortens the last
        // piece to 300.
        const double start = chunkSeconds * i;
        const QString file = QDir(tempDir).absoluteFilePath(chunkFileName(base, i + 1));
        // Pieces finished before a failure stay in tempDir and are not named in the error, so
        // clearing the folder is up to the caller.
        if (auto encoded = encodeChunk(audio, start, std::min(*total - start, chunkSeconds), file, i + 1, cancel);
            !encoded)
            return std::unexpected(encoded.error());
        chunks.append(file);
    }
    return chunks;
}

} // namespace AudioExtractor

} // namespace orv
