/*
 * Checks the file type and the engine's readiness first, then brings the audio into a form the
 * engine can take, transcribes it and saves the text next to the source. runFullTranscription
 * drives the run and owns the work folder, which transcribeOnline borrows for the parts it cuts. A
 * failing helper's error is turned into a TranscriptionError and returned at once, which ends the
 * run. One cancellation token goes to the audio tools and both engines and is asked again before
 * the transcript is written. extractAudioOnly shares the folder and the error mapping but runs no
 * engine.
 */
#include "media/MediaTranscriptionPipeline.h"

#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/MediaSettings.h"
#include "files/DocumentTextExtractor.h"
#include "files/PrivateTempFolder.h"
#include "media/AudioExtractor.h"
#include "media/LocalWhisperInstaller.h"
#include "media/LocalWhisperService.h"
#include "media/MediaKind.h"
#include "media/TranscriptionReadiness.h"
#include "media/WhisperTranscriptionService.h"
#include "platform/Uuid.h"
#include "utils/SafeFileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Compared with the whole audio before splitting and with the finished parts before uploading. The
// error texts spell out 24 MB themselves, so they must change with it.
constexpr double kUploadLimitMB = 24.0;
// Cutting and joining must use the same length, because joinParts works out a part's start time
// from its index alone.
constexpr double kChunkSeconds = 600.0;

TranscriptionError failed(QString message)
{
    return {TranscriptionError::Kind::failed, std::move(message)};
}

// Keeps a cancellation apart from a failure, so callers can tell a stopped run from a broken one;
// other kinds collapse into failed with their user text.
TranscriptionError fromAudio(const AudioError &error)
{
    if (error.kind == AudioError::Kind::cancelled)
        return {TranscriptionError::Kind::cancelled, error.message};
    return failed(error.userText());
}

// The private work folder of one transcription, removed with its contents when it goes.
class WorkFolder {
public:
    // A constructor has no result to return, so a failure is kept in m_refusal and an empty m_path
    // marks it until usable() is asked.
    WorkFolder()
    {
        const auto base = PrivateTempFolder::base();
        if (!base) {
            m_refusal = base.error();
            return;
        }
        m_path = *base + u"/orvane_transcription_"_s + uuidText(QUuid::createUuid());
        if (!QDir().mkpath(m_path)) {
            m_refusal = u"Não foi possível criar a pasta "_s + m_path;
            // Cleared so that usable() reports the refusal and the destructor has nothing to
            // remove.
            m_path.clear();
        }
    }
    ~WorkFolder()
    {
        // The result is dropped on purpose: a folder that cannot be removed must not turn a
        // finished transcription into a failure.
        if (!m_path.isEmpty())
            (void)SafeFileOps::removeTree(m_path);
    }
    // A copy would remove the folder while the other object still works in it.
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    // Ask usable() first: with an empty m_path this would give "/name", a path at the file
    // system's root.
    QString file(const QString &name) const { return m_path + u'/' + name; }
    const QString &path() const { return m_path; }
    // Before the first write: a folder that could not be made private stops the work
    // rather than letting a program write somewhere else.
    std::expected<void, TranscriptionError> usable() const
    {
        if (m_path.isEmpty())
            return std::unexpected(TranscriptionError{TranscriptionError::Kind::failed, m_refusal});
        return {};
    }

private:
    QString m_path;
    QString m_refusal;
};

} // namespace

QString TranscriptionStep::localLabel(const QString &phase)
{
    if (phase == u"probe")
        return u"Validando áudio com ffprobe..."_s;
    if (phase == u"decode")
        return u"Decodificando para mono 16 kHz..."_s;
    if (phase == u"load_model")
        return u"Carregando modelo Whisper..."_s;
    if (phase == u"primary")
        return u"Transcrevendo com Whisper..."_s;
    if (phase == u"verify")
        return u"Segunda passagem de conferência..."_s;
    // A phase without a label here is still shown under its raw name.
    return u"Whisper local: "_s + phase;
}

QString TranscriptionStep::description() const
{
    switch (kind) {
    case Kind::preparingChunks:
        return count > 1 ? u"Dividindo áudio em "_s + QString::number(count) + u" partes..."_s
                         : u"Preparando áudio..."_s;
    case Kind::transcribingChunk:
        // With number 2 and count 3 this reads "Transcrevendo parte 2/3..."; a single part gets no
        // numbering.
        return count > 1 ? u"Transcrevendo parte "_s + QString::number(number) + u'/' + QString::number(count)
                               + u"..."_s
                         : u"Transcrevendo áudio..."_s;
    case Kind::done:
        return u"Transcrição salva: "_s + QFileInfo(text).fileName();
    case Kind::local:
        return localLabel(text);
    case Kind::extractingAudio:
        return u"Extraindo áudio do vídeo..."_s;
    case Kind::correctingText:
        return u"Corrigindo pontuação..."_s;
    case Kind::writingFile:
        return u"Salvando transcrição..."_s;
    }
    return {};
}

QString TranscriptionError::userText() const
{
    // This kind is created with an empty message, so its text comes from here. A cancellation may
    // also have an empty message, so callers should look at the kind before showing the text.
    if (kind == Kind::missingAPIKey)
        return u"Chave da OpenAI não configurada. Defina em Configurações → Transcrição."_s;
    return message;
}

namespace MediaTranscriptionPipeline {

WhisperResult joinParts(const QList<WhisperResult> &parts, double chunkSeconds)
{
    WhisperResult joined;
    double offset = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const WhisperResult &part = parts.at(i);
        // The offset comes from the index, not from the summed durations. With 600-second parts, a
        // segment at 12.5 to 15 in the second part lands at 612.5 to 615.
        offset = double(i) * chunkSeconds;
        if (!joined.text.isEmpty())
            joined.text += u' ';
        joined.text += part.text;
        for (const WhisperSegment &segment : part.segments)
            joined.segments.append(WhisperSegment{segment.start + offset, segment.end + offset, segment.text});
    }
    // Earlier parts count as full length and only the last adds its own duration: three parts
    // ending with one of 90 seconds give 1200 + 90 = 1290. A negative duration counts as zero, and
    // an empty list keeps the default.
    if (!parts.isEmpty())
        joined.duration = offset + std::max(0.0, parts.last().duration);
    return joined;
}

QString formatTime(double seconds)
{
    // Must come before the conversion below, since turning NaN or infinity into an integer is
    // undefined.
    if (!std::isfinite(seconds) || seconds <= 0)
        return u"00:00"_s;
    const qint64 s = qint64(std::round(seconds));
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 r = s % 60;
    // Tests the rounded value, so 3599.6 becomes 3600 and prints "01:00:00" instead of "60:00";
    // 3725 prints "01:02:05".
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", m, r);
    return QString::asprintf("%02lld:%02lld:%02lld", h, m, r);
}

QString formatTxt(const QString &mediaPath, const WhisperResult &result, const QString &correctedText,
                  const QDateTime &processedAt)
{
    const QFileInfo media(mediaPath);
    // A fixed locale keeps the month name in Portuguese whatever the system language is.
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    QString out;
    out += u"TRANSCRIÇÃO DE ÁUDIO\n"_s;
    out += u"Arquivo original: "_s + media.fileName() + u'\n';
    out += u"Data de processamento: "_s + brazil.toString(processedAt, u"d 'de' MMM 'de' yyyy HH:mm:ss"_s) + u'\n';
    // The size is read now, from the original media and not from extracted audio: 5242880 bytes
    // print as 5.00 MB. A file that has gone prints 0.00.
    const double megabytes = media.exists() ? double(media.size()) / 1048576.0 : 0.0;
    out += QString::asprintf("Tamanho do arquivo: %.2f MB\n", megabytes);
    out += u"Duração: "_s + formatTime(result.duration) + u'\n';
    out += u"Motor: "_s + result.engine + u" ("_s + result.model + u")\n"_s;
    // The similarity is a fraction, so 0.87 prints as 87%.
    if (result.reviewRequired)
        out += QString::asprintf("Revisão recomendada (similaridade %.0f%%)\n", result.similarity * 100.0);
    out += u'\n';
    out += u"=== TRANSCRIÇÃO ORIGINAL ===\n"_s + result.text + u"\n\n"_s;
    // Left out when it would only repeat the original. The local engine relies on this, as it
    // passes the plain text when there is no edited one.
    if (!correctedText.isEmpty() && correctedText != result.text)
        out += u"=== TRANSCRIÇÃO CORRIGIDA E MELHORADA ===\n"_s + correctedText + u"\n\n"_s;
    if (!result.verificationText.isEmpty() && result.verificationText != result.text)
        out += u"=== PASSAGEM DE CONFERÊNCIA ===\n"_s + result.verificationText + u"\n\n"_s;
    if (!result.segments.isEmpty()) {
        out += u"=== TIMESTAMPS DETALHADOS ===\n"_s;
        for (const WhisperSegment &segment : result.segments)
            out += u'[' + formatTime(segment.start) + u" - "_s + formatTime(segment.end) + u"] "_s + segment.text
                   + u'\n';
    }
    return out;
}

namespace {

// The OpenAI engine on the prepared audio: parts uploaded one after another, joined,
// then the whole text corrected in one go.
std::expected<std::pair<WhisperResult, QString>, TranscriptionError>
transcribeOnline(const QString &audio, const WorkFolder &work, const Progress &progress,
                 const CancellationToken &cancel, const Services &services)
{
    // runFullTranscription has already refused a run without a key.
    const QString key = services.config.secret(Settings::openAIAPIKey);
    // The number of parts is told before they are cut, which is the long wait.
    bool announced = false;
    // The splitter may call this before it cuts. The flag records that, so the count is reported
    // below only if nobody has done so yet.
    const auto announce = [&progress, &announced](int count) {
        announced = true;
        progress({TranscriptionStep::Kind::preparingChunks, 0, count, {}});
    };
    // Audio within the limit is uploaded as it is, as a single part, and the work folder is not
    // touched.
    QStringList parts{audio};
    if (AudioExtractor::fileSizeMB(audio) > kUploadLimitMB) {
        if (auto usable = work.usable(); !usable)
            return std::unexpected(usable.error());
        auto split = AudioExtractor::splitIntoChunks(audio, kChunkSeconds, work.path(), cancel, announce);
        if (!split)
            return std::unexpected(fromAudio(split.error()));
        parts = *split;
        if (parts == QStringList{audio}) {
            // Short but too big (uncompressed audio), or of unknown length: one upload
            // would only be refused by the service.
            const std::optional<double> total = AudioExtractor::durationSeconds(audio, cancel);
            // The length is needed because encodeChunk is told to cover everything from 0 to the
            // end. The negated comparison also turns away NaN, which "<= 0" would let through.
            if (!total || !(*total > 0))
                return std::unexpected(failed(u"Não foi possível ler a duração de "_s + QFileInfo(audio).fileName()
                                              + u" para dividi-lo em partes de até 24 MB."_s));
            const QString single = work.file(AudioExtractor::chunkFileName(QFileInfo(audio).completeBaseName(), 1));
            announce(1);
            if (auto encoded = AudioExtractor::encodeChunk(audio, 0, *total, single, 1, cancel); !encoded)
                return std::unexpected(fromAudio(encoded.error()));
            parts = {single};
        }
        // Encoding does not guarantee a size, so the parts are measured again. Doing it before the
        // first upload means an oversized third part fails the run before parts one and two are
        // sent.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (AudioExtractor::fileSizeMB(parts.at(i)) > kUploadLimitMB)
                return std::unexpected(
                    failed(u"A parte "_s + QString::number(i + 1) + u" do áudio passa de 24 MB."_s));
        }
    }
    const int n = int(parts.size());
    if (!announced)
        announce(n);
    const WhisperTranscriptionService::Client client{
        services.session,
        services.openAIEndpoint.isEmpty() ? WhisperTranscriptionService::endpoint(services.config)
                                          : services.openAIEndpoint};
    QList<WhisperResult> results;
    for (int i = 0; i < n; ++i) {
        progress({TranscriptionStep::Kind::transcribingChunk, std::min(i + 1, n), n, {}});
        auto part = WhisperTranscriptionService::transcribeFile(parts.at(i), key, u"whisper-1"_s, u"pt"_s, client,
                                                                cancel);
        // One failed part ends the run and drops the texts already received, so a transcript with
        // a gap is not produced.
        if (!part) {
            if (part.error().isCancellation())
                return std::unexpected(TranscriptionError{TranscriptionError::Kind::cancelled, {}});
            return std::unexpected(failed(part.error().userText()));
        }
        results.append(*part);
    }
    // Also right for a single re-encoded part longer than 600 seconds: its index is 0, so its
    // times stay unshifted.
    WhisperResult joined = joinParts(results, kChunkSeconds);
    if (n > 0)
        progress({TranscriptionStep::Kind::transcribingChunk, n, n, {}});
    progress({TranscriptionStep::Kind::correctingText, 0, 0, {}});
    // Returns a plain string with no error to check, so a cancellation during the correction is
    // noticed only by the token check in runFullTranscription.
    const QString corrected = WhisperTranscriptionService::correctText(joined.text, key, std::nullopt, client, cancel);
    joined.engine = u"openai"_s;
    joined.model = u"whisper-1"_s;
    return std::pair{joined, corrected};
}

} // namespace

// The refusals for type, key and runtime come before the work folder is made and before any step
// is reported, so a refused run leaves nothing to undo.
std::expected<Outcome, TranscriptionError> runFullTranscription(const QString &mediaPath,
                                                                std::optional<TranscriptionEngine> engine,
                                                                const Progress &progress,
                                                                const CancellationToken &cancel,
                                                                const Services &services)
{
    const QFileInfo media(mediaPath);
    const bool video = MediaKind::isVideo(mediaPath);
    if (!video && !MediaKind::isAudio(mediaPath))
        return std::unexpected(TranscriptionError{TranscriptionError::Kind::unsupported,
                                                  u"Tipo de arquivo não suportado: ."_s + MediaKind::extensionOf(mediaPath)});
    // An engine given by the caller wins over the configured one.
    const TranscriptionEngine chosen = engine.value_or(services.config.get(Settings::transcriptionEngine));
    const QString runtimeFolder =
        services.runtimeFolder.isEmpty() ? LocalWhisperInstaller::supportDirectory() : services.runtimeFolder;
    const TranscriptionReadiness::Facts facts =
        TranscriptionReadiness::gather(chosen, services.config, runtimeFolder);
    if (chosen == TranscriptionEngine::openai && !facts.hasAPIKey)
        return std::unexpected(TranscriptionError{TranscriptionError::Kind::missingAPIKey, {}});
    if (chosen == TranscriptionEngine::local && !facts.runtimeReady)
        return std::unexpected(TranscriptionError{
            TranscriptionError::Kind::localNotReady,
            TranscriptionReadiness::issue(chosen, facts).value_or(u"Whisper local não está pronto."_s)});

    // Must live until the function returns, because audio may point into it. A failed folder
    // matters only to steps that write there: a small MP3 is still transcribed without one.
    const WorkFolder work;
    QString audio = media.absoluteFilePath();
    if (video) {
        if (auto usable = work.usable(); !usable)
            return std::unexpected(usable.error());
        progress({TranscriptionStep::Kind::extractingAudio, 0, 0, {}});
        auto extracted = AudioExtractor::extractAudio(audio, work.file(media.completeBaseName() + u".m4a"_s), cancel);
        if (!extracted)
            return std::unexpected(fromAudio(extracted.error()));
        audio = extracted->path;
    } else if (chosen == TranscriptionEngine::openai && media.suffix().toLower() == u"opus"
               && AudioExtractor::fileSizeMB(audio) > kUploadLimitMB) {
        if (auto usable = work.usable(); !usable)
            return std::unexpected(usable.error());
        progress({TranscriptionStep::Kind::extractingAudio, 0, 0, {}});
        auto converted = AudioExtractor::convertOpusToM4A(audio, work.path(), cancel);
        if (!converted)
            return std::unexpected(fromAudio(converted.error()));
        audio = *converted;
    }

    WhisperResult result;
    QString corrected;
    bool reviewRequired = false;
    if (chosen == TranscriptionEngine::local) {
        // Reported before the call so the user sees a step even before the service names its first
        // phase.
        progress({TranscriptionStep::Kind::local, 0, 0, u"primary"_s});
        const QString model = services.config.get(Settings::localWhisperModel);
        const LocalWhisperService::Runtime runtime{runtimeFolder, AudioExtractor::findFFmpeg(), facts.runtimeReady};
        auto local = LocalWhisperService::transcribe(
            audio, model, services.config.get(Settings::localWhisperVerify),
            [&progress](const QString &phase) { progress({TranscriptionStep::Kind::local, 0, 0, phase}); }, runtime,
            cancel);
        if (!local) {
            if (local.error().kind == LocalWhisperService::ServiceError::Kind::cancelled)
                return std::unexpected(TranscriptionError{TranscriptionError::Kind::cancelled, {}});
            return std::unexpected(failed(local.error().userText()));
        }
        result = *local;
        reviewRequired = result.reviewRequired;
        // Falls back to the plain text, which formatTxt then recognises as equal and does not
        // print twice.
        corrected = result.editedText.isEmpty() ? result.text : result.editedText;
    } else {
        auto online = transcribeOnline(audio, work, progress, cancel, services);
        if (!online)
            return std::unexpected(online.error());
        std::tie(result, corrected) = *online;
    }
    // A transcription the user has cancelled leaves no file behind.
    if (cancel.isCancelled())
        return std::unexpected(TranscriptionError{TranscriptionError::Kind::cancelled, {}});
    progress({TranscriptionStep::Kind::writingFile, 0, 0, {}});
    const QDateTime now = services.now ? services.now() : QDateTime::currentDateTime();
    // Only the last suffix is replaced: "aula.01.mp4" asks for "aula.01.txt". Later code uses the
    // path that comes back, not the one asked for.
    auto written = DocumentTextExtractor::writeBeside(media.absolutePath() + u'/' + media.completeBaseName() + u".txt"_s,
                                                      formatTxt(mediaPath, result, corrected, now));
    if (!written)
        return std::unexpected(failed(written.error().message));
    // Reported only once the file is written, since this step carries its path.
    progress({TranscriptionStep::Kind::done, 0, 0, *written});
    return Outcome{*written, reviewRequired};
}

std::expected<QString, TranscriptionError> extractAudioOnly(const QString &videoPath, const CancellationToken &cancel)
{
    if (!MediaKind::isVideo(videoPath))
        return std::unexpected(TranscriptionError{TranscriptionError::Kind::unsupported,
                                                  u"Não é um vídeo suportado: ."_s + MediaKind::extensionOf(videoPath)});
    const QFileInfo video(videoPath);
    const QString wanted = video.absolutePath() + u'/' + video.completeBaseName() + u".m4a"_s;
    // Written in the private folder first, then moved in under a free name without
    // replacing anything that appeared there meanwhile.
    const WorkFolder work;
    if (auto usable = work.usable(); !usable)
        return std::unexpected(usable.error());
    auto extracted = AudioExtractor::extractAudio(video.absoluteFilePath(), work.file(video.completeBaseName() + u".m4a"_s),
                                                  cancel);
    if (!extracted)
        return std::unexpected(fromAudio(extracted.error()));
    // Another program may take the free name between the lookup and the move. That shows as
    // EEXIST, and a new name is looked up, up to three times; other errors end the work at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto target = DocumentTextExtractor::uniqueDestination(wanted);
        if (!target)
            return std::unexpected(failed(target.error().message));
        const SafeFileOps::Outcome moved = SafeFileOps::moveNoReplace(extracted->path, *target);
        if (moved)
            return *target;
        if (moved.error().code != EEXIST)
            return std::unexpected(failed(moved.error().message));
    }
    // Reached only when all three names were taken before the move. The extracted audio then goes
    // with the work folder.
    return std::unexpected(failed(ExtractorError::writeFailed(wanted).message));
}

} // namespace MediaTranscriptionPipeline

} // namespace orv
