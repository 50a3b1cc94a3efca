/*
 * Runs the transcriber script in a child process and turns its output into a WhisperResult or a
 * ServiceError. transcribe() refuses a runtime that is not ready, builds the command line with
 * arguments() and blocks in ToolRunner while standard error is split into lines: progress phases
 * go to the caller, and the latest other line is held as a possible error text. After a run that
 * was neither cancelled nor timed out, decodeResult() reads standard output, and the exit code is
 * looked at last. Nothing is kept between calls.
 */
#include "media/LocalWhisperService.h"

#include "files/ToolRunner.h"
#include "media/OutputLineSplitter.h"
#include "platform/ChildEnvironment.h"
#include "platform/Graphemes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>


using namespace Qt::StringLiterals;

namespace orv::LocalWhisperService {

namespace {

// Limit on the standard error line kept for a failure message; a longer line keeps its end.
constexpr qsizetype kLastErrorCharacters = 300;
const QString kProgressPrefix = u"PROGRESS:"_s;

// On top of the minimal child environment: the usual program folders first, and the
// model. HOME comes with the minimal environment.
QList<std::pair<QString, QString>> runtimeEnvironment(const QString &model)
{
    return {{u"PATH"_s, u"/usr/local/bin:/usr/bin:/bin:"_s + qEnvironmentVariable("PATH")},
            {u"WHISPER_MODEL"_s, model}};
}

} // namespace

// notReady and invalidResponse have fixed texts and ignore message. failed and cancelled return
// message as it stands, so whoever builds one of those has to fill it in.
QString ServiceError::userText() const
{
    switch (kind) {
    case Kind::notReady:
        return u"Whisper local não está pronto. Abra Configurações → Transcrição e instale o runtime."_s;
    case Kind::invalidResponse:
        return u"O Whisper local devolveu uma resposta inválida."_s;
    case Kind::failed:
    case Kind::cancelled:
        break;
    }
    return message;
}

QStringList arguments(const Runtime &runtime, const QString &audio, const QString &model, bool verify)
{
    // The audio path is made absolute so that it does not depend on the directory the script runs
    // in.
    QStringList args{QDir(runtime.folder).filePath(u"transcriber.py"_s), u"--audio"_s, QFileInfo(audio).absoluteFilePath(),
                     u"--model"_s, model, verify ? u"--verify"_s : u"--no-verify"_s};
    if (runtime.ffmpeg) {
        args << u"--ffmpeg"_s << *runtime.ffmpeg;
        // ffprobe is looked for only beside the chosen ffmpeg: /usr/bin/ffmpeg gives
        // /usr/bin/ffprobe. If it is absent or not executable, the option is left out.
        const QFileInfo ffprobe(QFileInfo(*runtime.ffmpeg).absolutePath() + u"/ffprobe"_s);
        if (ffprobe.isFile() && ffprobe.isExecutable())
            args << u"--ffprobe"_s << ffprobe.absoluteFilePath();
    }
    return args;
}

std::expected<WhisperResult, ServiceError> decodeResult(const QByteArray &output)
{
    // Checked before parsing, which would otherwise report empty output as a syntax error of kind
    // failed.
    if (output.isEmpty())
        return std::unexpected(ServiceError{ServiceError::Kind::invalidResponse, {}});
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(output, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(ServiceError{ServiceError::Kind::failed, parseError.errorString()});
    if (!doc.isObject())
        return std::unexpected(ServiceError{ServiceError::Kind::invalidResponse, {}});
    const QJsonObject json = doc.object();
    // Missing, null and non-string fields all give nullopt, so the value_or() defaults below cover
    // each of them.
    const auto text = [&json](const char *key) -> std::optional<QString> {
        const QJsonValue value = json.value(QLatin1StringView(key));
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    if (const auto error = text("error"); error && !error->isEmpty())
        return std::unexpected(ServiceError{ServiceError::Kind::failed, *error});
    WhisperResult result;
    // Each text stands in for the other. With only text " oi ", text stays " oi " and editedText
    // becomes "oi"; with only edited_text "oi", both are "oi"; a blank edited_text leaves
    // editedText equal to text.
    const QString cleaned = text("edited_text").value_or(text("text").value_or(QString())).trimmed();
    result.text = text("text").value_or(cleaned);
    result.editedText = cleaned.isEmpty() ? result.text : cleaned;
    const QJsonValue duration = json.value(u"duration"_s);
    result.duration = duration.isDouble() ? duration.toDouble() : 0;
    result.segments = decodeSegments(json.value(u"segments"_s), false);
    result.verificationText = text("verification_text").value_or(QString());
    const QJsonValue similarity = json.value(u"similarity"_s);
    result.similarity = similarity.isDouble() ? similarity.toDouble() : 1.0;
    const QJsonValue review = json.value(u"review_required"_s);
    result.reviewRequired = review.isBool() && review.toBool();
    result.engine = text("engine").value_or(u"local-whisper"_s);
    result.model = text("model").value_or(u"turbo"_s);
    return result;
}

std::expected<WhisperResult, ServiceError> transcribe(const QString &audio, const QString &model, bool verify,
                                                      const std::function<void(const QString &)> &progress,
                                                      const Runtime &runtime, const CancellationToken &cancel)
{
    if (!runtime.ready)
        return std::unexpected(ServiceError{ServiceError::Kind::notReady, {}});
    QString lastError;
    // This callback and the one in run.onStandardError capture lastError and lines by reference,
    // so both must outlive the run.
    OutputLineSplitter lines([&](const QString &line) {
        if (!line.startsWith(kProgressPrefix)) {
            lastError = Graphemes::suffix(line, kLastErrorCharacters);
            return;
        }
        // "PROGRESS:loading" reaches the caller as "loading".
        if (progress)
            progress(line.mid(kProgressPrefix.size()));
    });
    ToolRun run;
    run.program = QDir(runtime.folder).filePath(u".venv/bin/python3"_s);
    run.arguments = arguments(runtime, audio, model, verify);
    run.environment = runtimeEnvironment(model);
    // The model is downloaded on first use: the proxies, nothing else of the application's.
    run.inheritedNames = ChildEnvironment::networkNames();
    // A long recording on a slow processor takes hours; past this the run is stuck.
    run.timeout = std::chrono::hours(8);
    run.cancel = cancel;
    run.onStandardError = [&lines](const QByteArray &bytes) { lines.append(bytes); };
    const ToolResult result = ToolRunner::run(run);
    // These three outcomes are settled before decoding, because standard output may then be empty
    // or cut short.
    if (!result.started)
        return std::unexpected(ServiceError{ServiceError::Kind::failed, result.startError});
    if (result.cancelled)
        return std::unexpected(ServiceError{ServiceError::Kind::cancelled, u"Transcrição cancelada."_s});
    if (result.timedOut)
        return std::unexpected(ServiceError{ServiceError::Kind::failed, u"Whisper local não terminou a tempo."_s});
    auto decoded = decodeResult(result.standardOutput);
    if (!decoded)
        return decoded;
    // A non-zero exit code alone does not discard a transcription: the run fails here only when
    // there is no text either. An error field in the JSON has already been returned above and so
    // wins over lastError.
    if (result.exitCode != 0 && decoded->text.isEmpty())
        return std::unexpected(
            ServiceError{ServiceError::Kind::failed, lastError.isEmpty() ? u"Whisper local falhou."_s : lastError});
    return decoded;
}

} // namespace orv::LocalWhisperService
