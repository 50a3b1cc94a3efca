// Transcription: the transcript file's bytes, the joining of uploaded parts, the
// OpenAI client against the loopback fake (upload form, answers, errors, correction in
// pieces), the whole pipeline on the fake, and the queue that runs batches of it.
#include "../files/FilesTestSupport.h"
#include "ai/LLMSession.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/MediaSettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "files/PrivateTempFolder.h"
#include "media/AudioExtractor.h"
#include "media/MediaTranscriptionPipeline.h"
#include "media/TranscriptionJobController.h"
#include "media/TranscriptionReadiness.h"
#include "media/WhisperTranscriptionService.h"
#include "support/EventDrain.h"
#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/fakes/OpenAIFake.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;
namespace Whisper = orv::WhisperTranscriptionService;
namespace Pipeline = orv::MediaTranscriptionPipeline;

namespace {

// Short limits keep a stuck exchange with the loopback fake from hanging the suite: 5 s for a
// request and 15 s for the whole transfer.
LLMSession::Configuration transcriptionSession()
{
    using namespace std::chrono_literals;
    LLMSession::Configuration c;
    c.requestTimeout = 5s;
    c.resourceTimeout = 15s;
    c.waitsForConnectivity = false;
    return c;
}

// Fixed processing time for every transcript here: passed straight to formatTxt, or returned by
// the clock in PipelineRun::services().
const QDateTime kProcessed(QDate(2026, 5, 4), QTime(10, 20, 30));

// The transcript with its date line taken out (its wording is the locale's).
QString withoutDate(const QString &transcript)
{
    // split keeps empty pieces, so joining again restores blank lines and the final newline
    // exactly; only the date line goes missing.
    QStringList lines = transcript.split(u'\n');
    lines.removeIf([](const QString &line) { return line.startsWith(u"Data de processamento: "_s); });
    return lines.join(u'\n');
}

} // namespace

TEST(TranscriptFormat, TimesRoundToWholeSecondsAndGrowHoursPastAnHour)
{
    // Rounding has to come before the split into fields: 59.5 becomes 60 and reads "01:00", where
    // rounding the seconds field alone would give "00:60". 3599.4 goes down to 3599 and still has
    // no hours field, 1323.4 is 22 * 60 + 3, and 360000 shows that hours may outgrow two digits.
    // Negative and NaN times read as zero.
    const std::pair<double, const char *> cases[] = {
        {0, "00:00"},     {-3, "00:00"},       {std::nan(""), "00:00"}, {59.5, "01:00"},
        {3599.4, "59:59"}, {3600, "01:00:00"}, {1323.4, "22:03"},       {360000, "100:00:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(Pipeline::formatTime(seconds).toStdString(), text) << seconds;
}

TEST(TranscriptFormat, LocalResultWithReviewCarriesEverySection)
{
    QTemporaryDir dir;
    const QString media = dir.filePath(u"reunião.wav"_s);
    // 2 * 1048576 + 52429 bytes is just over 2.05 times 1048576, which pins a megabyte as 1024 *
    // 1024 bytes and the output to two decimals.
    ASSERT_TRUE(writeFileAtomically(media, QByteArray(1048576 * 2 + 52429, 'a')).has_value());
    WhisperResult result;
    result.text = u" primeira versão "_s;
    // Rounds to 3725 s, that is 1 h, 2 min and 5 s, so the header needs the long form of the time.
    result.duration = 3725.2;
    // The shared edge 5.6 rounds to 00:06 both as an end and as a start, so neighbouring lines
    // meet. The line break inside the second text must come through unchanged.
    result.segments = {{0.4, 5.6, u"primeira"_s}, {5.6, 3725.2, u"versão\ncom quebra"_s}};
    result.verificationText = u"segunda versão"_s;
    result.similarity = 0.8234;
    result.reviewRequired = true;
    result.engine = u"local-whisper"_s;
    result.model = u"small"_s;
    const QString text = Pipeline::formatTxt(media, result, u"Primeira versão."_s, kProcessed);
    // The original text keeps its outer spaces in its section, and the similarity 0.8234 is shown
    // as a whole percentage.
    EXPECT_EQ(withoutDate(text).toStdString(),
              "TRANSCRIÇÃO DE ÁUDIO\n"
              "Arquivo original: reunião.wav\n"
              "Tamanho do arquivo: 2.05 MB\n"
              "Duração: 01:02:05\n"
              "Motor: local-whisper (small)\n"
              "Revisão recomendada (similaridade 82%)\n"
              "\n"
              "=== TRANSCRIÇÃO ORIGINAL ===\n primeira versão \n\n"
              "=== TRANSCRIÇÃO CORRIGIDA E MELHORADA ===\nPrimeira versão.\n\n"
              "=== PASSAGEM DE CONFERÊNCIA ===\nsegunda versão\n\n"
              "=== TIMESTAMPS DETALHADOS ===\n"
              "[00:00 - 00:06] primeira\n"
              "[00:06 - 01:02:05] versão\ncom quebra\n");
    // The date is the third line, after the title and the file name. Only its start and end are
    // checked, so the month may be abbreviated or written out and the words before the year may
    // vary.
    const QString dateLine = text.split(u'\n').at(2);
    EXPECT_TRUE(dateLine.startsWith(u"Data de processamento: 4 de mai"_s)) << dateLine.toStdString();
    EXPECT_TRUE(dateLine.endsWith(u"2026 10:20:30"_s)) << dateLine.toStdString();

    // Sections equal to the original, or empty, are left out; so is the review line.
    result.reviewRequired = false;
    // The verification text now equals the original, and the call below passes that same text as
    // the correction, so both sections must vanish.
    result.verificationText = result.text;
    result.segments.clear();
    // This file was never created: a missing source gives a size of 0.00 MB and does not stop the
    // transcript from being formatted.
    EXPECT_EQ(withoutDate(Pipeline::formatTxt(dir.filePath(u"sumiu.wav"_s), result, result.text, kProcessed))
                  .toStdString(),
              "TRANSCRIÇÃO DE ÁUDIO\nArquivo original: sumiu.wav\nTamanho do arquivo: 0.00 MB\nDuração: 01:02:05\n"
              "Motor: local-whisper (small)\n\n=== TRANSCRIÇÃO ORIGINAL ===\n primeira versão \n\n");
}

TEST(TranscriptParts, SegmentsMoveByTheirPartsOffsetAndTheDurationEndsWithTheLastPart)
{
    // Three parts cut every 600 s. Only the second has segments, so a wrong offset can't hide
    // behind the first part's offset of zero.
    WhisperResult first;
    first.text = u"um"_s;
    first.duration = 600;
    WhisperResult second;
    second.text = u"dois"_s;
    second.duration = 600;
    second.segments = {{5.2, 9.8, u"meio"_s}};
    WhisperResult third;
    third.text = u"três"_s;
    third.duration = 123.4;
    const WhisperResult joined = Pipeline::joinParts({first, second, third}, 600);
    EXPECT_EQ(joined.text, u"um dois três"_s);
    // Two full parts before the last one, plus its own length: 2 * 600 + 123.4.
    EXPECT_DOUBLE_EQ(joined.duration, 1323.4);
    ASSERT_EQ(joined.segments.size(), 1);
    // 5.2 s into the second part is 605.2 s overall, shown as 10:05; the end, 609.8 s, rounds up
    // to 610 s and 10:10. Comparing the formatted times avoids exact comparison of floating-point
    // sums.
    EXPECT_EQ(Pipeline::formatTime(joined.segments[0].start), u"10:05"_s);
    EXPECT_EQ(Pipeline::formatTime(joined.segments[0].end), u"10:10"_s);

    // Empty parts add no stray spaces; a negative last duration counts as none.
    WhisperResult empty;
    // With two such parts the total is one full step of 600 plus nothing for the last. The -4 of
    // the first part has no effect, because earlier parts count by the cutting length and not by
    // the duration they report.
    empty.duration = -4;
    const WhisperResult blank = Pipeline::joinParts({empty, empty}, 600);
    EXPECT_EQ(blank.text, QString());
    EXPECT_DOUBLE_EQ(blank.duration, 600);
    // No parts at all is valid input and gives zero, not a negative count of steps.
    EXPECT_DOUBLE_EQ(Pipeline::joinParts({}, 600).duration, 0);
}

TEST(TranscriptSteps, DescriptionsNameThePartsAndThePhases)
{
    using Kind = TranscriptionStep::Kind;
    // The numbers are the part, counted from 1, and the total. A total of 1 switches to wording
    // without numbers. The finished step shows the file name without its folder, and a local step
    // code with no wording of its own is shown as it came, behind a prefix.
    const std::pair<TranscriptionStep, const char *> cases[] = {
        {{Kind::preparingChunks, 0, 3, {}}, "Dividindo áudio em 3 partes..."},
        {{Kind::preparingChunks, 0, 1, {}}, "Preparando áudio..."},
        {{Kind::transcribingChunk, 2, 3, {}}, "Transcrevendo parte 2/3..."},
        {{Kind::transcribingChunk, 1, 1, {}}, "Transcrevendo áudio..."},
        {{Kind::done, 0, 0, u"/tmp/a b.txt"_s}, "Transcrição salva: a b.txt"},
        {{Kind::local, 0, 0, u"load_model"_s}, "Carregando modelo Whisper..."},
        {{Kind::local, 0, 0, u"Primary"_s}, "Whisper local: Primary"},
    };
    for (const auto &[step, text] : cases)
        EXPECT_EQ(step.description().toStdString(), text);
}

TEST(TranscriptionReadiness, TheFirstMissingPieceIsNamed)
{
    using Facts = TranscriptionReadiness::Facts;
    // The three facts are, in order, the OpenAI key, ffmpeg and the local runtime, as the expected
    // messages show.
    EXPECT_EQ(TranscriptionReadiness::issue(TranscriptionEngine::openai, Facts{false, true, true}),
              u"Chave da OpenAI não configurada. Abra Configurações → Transcrição."_s);
    // The OpenAI engine is held back only by a missing key: neither ffmpeg nor the runtime is
    // asked for at this stage.
    EXPECT_EQ(TranscriptionReadiness::issue(TranscriptionEngine::openai, Facts{true, false, false}), std::nullopt);
    // ffmpeg comes first even with the runtime installed.
    EXPECT_EQ(TranscriptionReadiness::issue(TranscriptionEngine::local, Facts{true, false, true}),
              u"FFmpeg não encontrado. Instale com sudo apt install ffmpeg."_s);
    EXPECT_EQ(TranscriptionReadiness::issue(TranscriptionEngine::local, Facts{false, true, false}),
              u"Whisper local ainda não foi instalado. Abra Configurações → Transcrição."_s);
    // The local engine needs no key, so a missing one must not block it.
    EXPECT_EQ(TranscriptionReadiness::issue(TranscriptionEngine::local, Facts{false, true, true}), std::nullopt);
}

// ---- The OpenAI client on the loopback fake -----------------------------------------

class OpenAIClient : public TempTree {
protected:
    // Sends requests to the fake's endpoint instead of the public service.
    Whisper::Client client() { return {session, openAI.endpoint()}; }
    // Writes the file into the test's temporary tree and returns its full path. The space after
    // \x04 ends the hex escape; without it the f of "fake" would be read as one more hex digit.
    QString audio(const QString &name, const QByteArray &bytes = "ID3\x04 fake audio")
    {
        put(name, bytes);
        return path(name);
    }
    // Names in the order they were sent, so that comparing the list also checks the order of the
    // form's fields.
    static QStringList fieldNames(const HttpRequest &request)
    {
        QStringList names;
        for (const OpenAIFake::FormPart &part : OpenAIFake::formParts(request))
            names.append(part.name);
        return names;
    }

    // Declared before the session, so it is destroyed after it and the server outlives the client
    // that talks to it.
    OpenAIFake openAI;
    LLMSession session{transcriptionSession()};
    // The key the fake accepts unless told otherwise; a different one is refused without any
    // queued reply.
    const QString key = QString::fromLatin1(OpenAIFake::kDefaultKey);
};

TEST_F(OpenAIClient, UploadIsTheDocumentedFormAndTheAnswerBecomesTimedText)
{
    // The upper-case extension must still be recognised as MP3, while the uploaded name keeps its
    // spelling.
    const QString file = audio(u"fala.MP3"_s);
    // No reply is queued, so the fake gives its standard transcription, whose text and 2.5 s
    // length are checked below.
    const auto result = Whisper::transcribeFile(file, key, u"whisper-1"_s, u"pt"_s, client());
    ASSERT_TRUE(result.has_value()) << result.error().userText().toStdString();
    EXPECT_EQ(result->text, u"Hello from the loopback model."_s);
    EXPECT_DOUBLE_EQ(result->duration, 2.5);
    // The segment's own leading space is trimmed; the whole text keeps its form.
    EXPECT_EQ(result->segments, (QList<WhisperSegment>{{0.0, 2.5, u"Hello from the loopback model."_s}}));
    EXPECT_EQ(result->engine, u"openai"_s);

    // Kept as a copy, since its boundary is compared with that of the second upload further down.
    const HttpRequest sent = openAI.requests().first();
    EXPECT_EQ(sent.path(), "/v1/audio/transcriptions");
    EXPECT_EQ(sent.header("authorization"), "Bearer " + key.toLatin1());
    // The indexes used below depend on this order: 1 is the language, 2 the answer format, 3 the
    // granularity and 4 the file.
    EXPECT_EQ(fieldNames(sent), (QStringList{u"model"_s, u"language"_s, u"response_format"_s,
                                             u"timestamp_granularities[]"_s, u"file"_s}));
    const QList<OpenAIFake::FormPart> parts = OpenAIFake::formParts(sent);
    EXPECT_EQ(parts[1].data, "pt");
    EXPECT_EQ(parts[2].data, "verbose_json");
    EXPECT_EQ(parts[3].data, "segment");
    EXPECT_EQ(parts[4].fileName, u"fala.MP3"_s);
    EXPECT_EQ(parts[4].contentType, "audio/mpeg");
    EXPECT_EQ(parts[4].data, "ID3\x04 fake audio");
    // A multipart body closes with its boundary followed by two dashes and a line break; without
    // that ending a server may treat the form as cut off.
    EXPECT_TRUE(sent.body.endsWith("--\r\n"));

    // Another model has no timestamp field; Opus goes as Ogg; every upload has its own boundary.
    ASSERT_TRUE(Whisper::transcribeFile(audio(u"nota.opus"_s), key, u"gpt-4o-transcribe"_s, u"pt"_s, client()));
    const HttpRequest opus = openAI.requests().last();
    EXPECT_EQ(fieldNames(opus), (QStringList{u"model"_s, u"language"_s, u"response_format"_s, u"file"_s}));
    // The extension is changed in the uploaded name too, not only in the content type; the file on
    // disk stays nota.opus.
    EXPECT_EQ(OpenAIFake::formParts(opus).last().fileName, u"nota.ogg"_s);
    EXPECT_EQ(OpenAIFake::formParts(opus).last().contentType, "audio/ogg");
    // The boundary is the only part of this header that varies, so different headers mean
    // different boundaries.
    EXPECT_NE(opus.header("content-type"), sent.header("content-type"));
    EXPECT_TRUE(opus.header("content-type").startsWith("multipart/form-data; boundary=----OrvaneTermBoundary"));
}

TEST_F(OpenAIClient, AnswersAndFailuresReadAsTheUserSeesThem)
{
    const QString file = audio(u"a.m4a"_s);
    // Segments lacking a member are skipped; a missing text is an empty transcript.
    openAI.enqueue(HttpReply::json(200, R"({"duration": 3, "segments": [
        {"start": 0, "end": 1, "text": "  um "}, {"start": 1, "text": "sem fim"}, {"start": 2, "end": 3, "text": "três"}]})"));
    // The middle segment has no "end" and is dropped, while the one after it is still read. One
    // faulty entry doesn't cost the rest of the answer.
    const auto partial = Whisper::transcribeFile(file, key, u"whisper-1"_s, u"pt"_s, client());
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->text, QString());
    EXPECT_EQ(partial->segments, (QList<WhisperSegment>{{0, 1, u"um"_s}, {2, 3, u"três"_s}}));

    // The 5000 characters make the body longer than the error may keep. The message is cut to 2000
    // and starts with the brace of the raw JSON, not with a text picked out of it.
    openAI.enqueue(OpenAIFake::error(500, QString(5000, u'x'), u"server_error"_s));
    const auto failed = Whisper::transcribeFile(file, key, u"whisper-1"_s, u"pt"_s, client());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, Whisper::ServiceError::Kind::requestFailed);
    EXPECT_EQ(failed.error().message.size(), 2000);
    EXPECT_TRUE(failed.error().userText().startsWith(u"Whisper falhou (HTTP 500): {"_s));

    // A key the server refuses reads the same to the user as no key at all, since both are put
    // right in the settings.
    EXPECT_EQ(Whisper::transcribeFile(file, u"sk-wrong-key-000000"_s, u"whisper-1"_s, u"pt"_s, client())
                  .error()
                  .userText(),
              u"Chave da OpenAI não configurada. Defina em Configurações."_s);
    // No key: nothing is read or sent.
    const int before = openAI.requestCount();
    // The file doesn't exist either, so getting missingAPIKey proves that the key is checked
    // before the file is opened.
    EXPECT_EQ(Whisper::transcribeFile(path(u"none.mp3"_s), QString(), u"whisper-1"_s, u"pt"_s, client()).error().kind,
              Whisper::ServiceError::Kind::missingAPIKey);
    // With a key present the same path gets as far as reading, and fails there before any request
    // is made.
    EXPECT_EQ(Whisper::transcribeFile(path(u"none.mp3"_s), key, u"whisper-1"_s, u"pt"_s, client()).error().userText(),
              u"Falha ao ler arquivo de áudio: "_s + path(u"none.mp3"_s));
    EXPECT_EQ(openAI.requestCount(), before);
}

TEST(TranscriptCorrection, LongTextsArePackedBySentenceWithoutCuttingOne)
{
    // There is no sentence end to cut at, so the text stays in one piece although it is over the
    // limit: the limit guides the packing but never splits a sentence.
    EXPECT_EQ(Whisper::splitTextForCorrection(QString(20000, u'a'), 12000), QStringList{QString(20000, u'a')});
    // Each sentence has 5000 characters. Two and a space make 10001 and fit; a third would pass
    // 12000 and opens a new piece. The blank line between them belongs to neither piece.
    const QString sentence = QString(4999, u'b') + u'.';
    const QStringList pieces =
        Whisper::splitTextForCorrection(sentence + u' ' + sentence + u"\n\n" + sentence, 12000);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].size(), 10001);
    EXPECT_EQ(pieces[1], sentence);
    // "Um. Dois!" is exactly 9 long, so a piece may reach the limit itself. "Três? quatro" would
    // be 12 and is split, and the tail without a full stop still gets its own piece.
    EXPECT_EQ(Whisper::splitTextForCorrection(u"Um. Dois! Três? quatro"_s, 9),
              (QStringList{u"Um. Dois!"_s, u"Três?"_s, u"quatro"_s}));
}

TEST_F(OpenAIClient, CorrectionFallsBackToTheWholeInputWhenAnyPieceFails)
{
    // With its full stop each sentence has 6000 characters, so two joined by a space come to
    // 12001, too long for a piece of 12000.
    const QString sentence = QString(5999, u'c') + u'.';
    const QString text = sentence + u' ' + sentence + u' ' + sentence; // three pieces of 6000
    // Queued replies are used in order: the first piece succeeds and the second fails.
    openAI.enqueue(OpenAIFake::chatCompletion(u" Primeira. "_s));
    openAI.enqueue(OpenAIFake::error(500, u"boom"_s, u"server_error"_s));
    LogCapture log;
    // The corrected first piece is thrown away too. The caller gets its own text back whole, never
    // a mix of corrected and raw pieces, and the failure shows only in the log.
    EXPECT_EQ(Whisper::correctText(text, key, std::nullopt, client()), text);
    EXPECT_EQ(openAI.requestCount(), 2); // the third piece is never sent
    EXPECT_EQ(log.messages(u"ai"_s).size(), 1);
    EXPECT_TRUE(log.messages(u"ai"_s).value(0).startsWith(u"Correção da transcrição falhou: Whisper falhou (HTTP 500)"_s));

    // Without a model the default one is asked, with its reasoning effort or temperature.
    openAI.enqueue(OpenAIFake::chatCompletion(u"  Olá, mundo.\n"_s));
    // The spaces and line break around the model's answer are trimmed, unlike those of a
    // transcription's text.
    EXPECT_EQ(Whisper::correctText(u"ola mundo"_s, key, std::nullopt, client()), u"Olá, mundo."_s);
    const QJsonObject body = openAI.lastBody();
    EXPECT_EQ(body.value(u"model"_s).toString(), u"gpt-5.5"_s);
    // Comparing two booleans for inequality demands exactly one of the fields: both together or
    // neither would fail.
    EXPECT_NE(body.contains(u"reasoning_effort"_s), body.contains(u"temperature"_s));
    const QJsonArray messages = body.value(u"messages"_s).toArray();
    // The text to correct stands at the end of the second message, between two fixed markers.
    EXPECT_TRUE(messages.at(1)[u"content"_s].toString().endsWith(u"TEXTO PARA CORRIGIR:\nola mundo\n\nTEXTO CORRIGIDO:"_s));
    // An empty key or text sends nothing.
    const int before = openAI.requestCount();
    // The input comes back as it was, so a caller without a key needs no special case.
    EXPECT_EQ(Whisper::correctText(u"x"_s, QString(), std::nullopt, client()), u"x"_s);
    EXPECT_EQ(openAI.requestCount(), before);
}

// ---- The whole pipeline ---------------------------------------------------------------

class PipelineRun : public OpenAIClient {
protected:
    // The folder "no-runtime" is never created, which makes the local engine count as not
    // installed. The clock always answers kProcessed.
    Pipeline::Services services()
    {
        return {config, session, openAI.endpoint(), path(u"no-runtime"_s), [] { return kProcessed; }};
    }
    // Runs the pipeline and collects each step's description in steps, which keeps growing over
    // several runs in one test. It hides TempTree::run, so a test that needs that one must name
    // the class.
    std::expected<Pipeline::Outcome, TranscriptionError> run(const QString &file,
                                                              std::optional<TranscriptionEngine> engine)
    {
        return Pipeline::runFullTranscription(
            file, engine, [this](const TranscriptionStep &step) { steps.append(step.description()); }, {}, services());
    }

    // The order matters: persistence is built from the folder and the writer, and config from
    // persistence and the secrets. Destruction runs the other way round.
    QTemporaryDir settingsDir;
    StoreWriter writer;
    OrvPersistence persistence{settingsDir.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    QStringList steps;
};

TEST_F(PipelineRun, AudioBecomesATranscriptBesideItUnderAFreeName)
{
    // The pipeline finds its key through the configuration under this name; without it the run
    // ends in missingAPIKey, as the refusals test shows.
    secrets.items.insert(u"openAIAPIKey"_s, key);
    const QString file = audio(u"entrevista.mp3"_s);
    // Takes the name the transcript would get, so the run has to move on to "entrevista 2.txt" and
    // leave these notes alone.
    put(u"entrevista.txt"_s, "notas do usuário");
    openAI.enqueue(HttpReply::json(200, R"({"text": " olá mundo ", "duration": 65.4,
        "segments": [{"start": 5.2, "end": 9.8, "text": "  olá "}]})"));
    // The second reply answers the correction, which is asked for only after the upload has
    // returned its text.
    openAI.enqueue(OpenAIFake::chatCompletion(u"Olá, mundo."_s));

    // No engine is given, so the configured one applies; in these untouched settings that is
    // OpenAI.
    const auto outcome = run(file, std::nullopt);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().userText().toStdString();
    EXPECT_EQ(outcome->transcript, path(u"entrevista 2.txt"_s));
    EXPECT_FALSE(outcome->reviewRequired);
    EXPECT_EQ(read(u"entrevista.txt"_s), "notas do usuário");
    EXPECT_EQ(withoutDate(QString::fromUtf8(read(u"entrevista 2.txt"_s))).toStdString(),
              "TRANSCRIÇÃO DE ÁUDIO\nArquivo original: entrevista.mp3\nTamanho do arquivo: 0.00 MB\nDuração: 01:05\n"
              "Motor: openai (whisper-1)\n\n=== TRANSCRIÇÃO ORIGINAL ===\n olá mundo \n\n"
              "=== TRANSCRIÇÃO CORRIGIDA E MELHORADA ===\nOlá, mundo.\n\n"
              "=== TIMESTAMPS DETALHADOS ===\n[00:05 - 00:10] olá\n");
    // One part yields two transcribing reports with the same wording, so a listener must accept a
    // repeated step.
    EXPECT_EQ(steps, (QStringList{u"Preparando áudio..."_s, u"Transcrevendo áudio..."_s, u"Transcrevendo áudio..."_s,
                                  u"Corrigindo pontuação..."_s, u"Salvando transcrição..."_s,
                                  u"Transcrição salva: entrevista 2.txt"_s}));
}

TEST_F(PipelineRun, RefusalsComeBeforeAnyWork)
{
    put(u"notas.TXT"_s);
    put(u"semextensao"_s);
    put(u"a.mp3"_s);
    // No key is stored in this test. The file without an extension is still refused for its type,
    // so the type is checked before the key. The message keeps the extension's case, and shows a
    // bare dot when there is none.
    const std::tuple<QString, std::optional<TranscriptionEngine>, TranscriptionError> cases[] = {
        {path(u"notas.TXT"_s), TranscriptionEngine::openai,
         {TranscriptionError::Kind::unsupported, u"Tipo de arquivo não suportado: .TXT"_s}},
        {path(u"semextensao"_s), std::nullopt, {TranscriptionError::Kind::unsupported, u"Tipo de arquivo não suportado: ."_s}},
        {path(u"a.mp3"_s), std::nullopt, {TranscriptionError::Kind::missingAPIKey, {}}},
        {path(u"a.mp3"_s), TranscriptionEngine::local,
         {TranscriptionError::Kind::localNotReady,
          u"Whisper local ainda não foi instalado. Abra Configurações → Transcrição."_s}},
    };
    for (const auto &[file, engine, error] : cases) {
        SCOPED_TRACE(file.toStdString());
        const auto outcome = run(file, engine);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), error);
        // This holds for all four refusals, the unsupported types included; a failed upload, in
        // the next test, answers false.
        EXPECT_TRUE(outcome.error().needsSettings());
    }
    EXPECT_EQ((TranscriptionError{TranscriptionError::Kind::missingAPIKey, {}}.userText()),
              u"Chave da OpenAI não configurada. Defina em Configurações → Transcrição."_s);
    // Checked after the loop, so it covers every case: no refusal reported a step or reached the
    // server.
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(openAI.requestCount(), 0);
}

TEST_F(PipelineRun, AFailedUploadLeavesNoTranscript)
{
    secrets.items.insert(u"openAIAPIKey"_s, key);
    openAI.enqueue(OpenAIFake::error(413, u"too large"_s, u"invalid_request_error"_s));
    const auto outcome = run(audio(u"grande.wav"_s), TranscriptionEngine::openai);
    ASSERT_FALSE(outcome.has_value());
    // An HTTP error from the service isn't something the settings can mend, so the user isn't sent
    // there.
    EXPECT_FALSE(outcome.error().needsSettings());
    EXPECT_TRUE(outcome.error().userText().startsWith(u"Whisper falhou (HTTP 413): "_s));
    EXPECT_FALSE(exists(u"grande.txt"_s));
}

// The parts of long audio used to be announced only once ffmpeg had cut all of them, so
// the banner never said what the minutes of cutting were spent on.
TEST_F(PipelineRun, LongAudioIsAnnouncedInPartsBeforeTheyAreCut)
{
    if (!AudioExtractor::findFFmpeg() || !AudioExtractor::findFFprobe())
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    secrets.items.insert(u"openAIAPIKey"_s, key);
    // 800 s of 16-bit mono silence: more than 24 MB, so two parts of at most 600 s.
    TempTree::run(path(QString()), u"ffmpeg"_s,
                  {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"anullsrc=r=16000:cl=mono"_s, u"-t"_s,
                   u"800"_s, u"-c:a"_s, u"pcm_s16le"_s, path(u"longa.wav"_s)});
    // 800 s * 16000 samples * 2 bytes is 25.6 million bytes, about 24.4 MB. The check makes sure
    // the file is big enough to be divided before anything is concluded from the steps.
    ASSERT_GT(AudioExtractor::fileSizeMB(path(u"longa.wav"_s)), 24.0);
    // Lists the pieces now on disk in the transcription work folders. It is called once during the
    // run and once after it.
    const auto cutParts = [] {
        QStringList found;
        const QDir base(PrivateTempFolder::base().value_or(QString()));
        for (const QString &work : base.entryList({u"orvane_transcription_*"_s}, QDir::Dirs))
            found += QDir(base.filePath(work)).entryList({u"longa_chunk_*.m4a"_s}, QDir::Files);
        return found;
    };
    // Stays empty if the step is never reported, which an empty list of files could not tell apart
    // from an announcement made in time.
    std::optional<QStringList> cutWhenAnnounced;
    // Called directly instead of through run(), because the callback must look at the disk at the
    // very moment the step is announced.
    const auto outcome = Pipeline::runFullTranscription(
        path(u"longa.wav"_s), TranscriptionEngine::openai,
        [&](const TranscriptionStep &step) {
            steps.append(step.description());
            if (step.kind == TranscriptionStep::Kind::preparingChunks)
                cutWhenAnnounced = cutParts();
        },
        {}, services());
    ASSERT_TRUE(outcome.has_value()) << outcome.error().userText().toStdString();
    ASSERT_TRUE(cutWhenAnnounced.has_value());
    EXPECT_EQ(cutWhenAnnounced->join(u' ').toStdString(), "");
    // Two parts give three transcribing reports, the last repeated. Only the first four steps are
    // compared; correction and saving follow.
    EXPECT_EQ(steps.mid(0, 4), (QStringList{u"Dividindo áudio em 2 partes..."_s, u"Transcrevendo parte 1/2..."_s,
                                            u"Transcrevendo parte 2/2..."_s, u"Transcrevendo parte 2/2..."_s}));
    EXPECT_EQ(steps.count(u"Dividindo áudio em 2 partes..."_s), 1);
    EXPECT_EQ(openAI.requestCount(), 3); // two uploads, one correction
    EXPECT_EQ(cutParts().join(u' ').toStdString(), ""); // the work folder went with the run
}

// ---- The queue --------------------------------------------------------------------------

class Queue : public ::testing::Test {
protected:
    // Succeeds with "<file>.txt" unless the name holds "falha"; a name holding "espera"
    // blocks until released.
    TranscriptionJobController::Runner runner()
    {
        // Ignores the cancellation token on purpose of the tests: a cancelled job still runs to
        // its end, so its late reports can be checked.
        return [this](const QString &path, TranscriptionEngine engine, const Pipeline::Progress &progress,
                      const CancellationToken &) -> std::expected<Pipeline::Outcome, TranscriptionError> {
            {
                // This lock must end with its block: the wait below takes the same mutex, which
                // can't be locked twice by one thread.
                std::lock_guard lock(mutex);
                ran.append(QFileInfo(path).fileName());
                engines.append(engine);
            }
            progress({TranscriptionStep::Kind::extractingAudio, 0, 0, {}});
            if (path.contains(u"espera"_s)) {
                std::unique_lock lock(mutex);
                // The condition is tested before sleeping as well, so a release that came first
                // isn't missed.
                released.wait(lock, [this] { return release; });
                progress({TranscriptionStep::Kind::writingFile, 0, 0, {}});
            }
            if (path.contains(u"falha"_s))
                return std::unexpected(TranscriptionError{TranscriptionError::Kind::failed, u"Falha na exportação"_s});
            return Pipeline::Outcome{path + u".txt"_s, path.contains(u"revisar"_s)};
        };
    }

    void settle()
    {
        // Status changes arrive through the event loop, so it has to be pumped while waiting.
        // After 5 s the wait gives up, and a stuck queue shows as a failed expectation instead of
        // a hang.
        QDeadlineTimer deadline(5000);
        while (queue.status().kind == TranscriptionStatus::Kind::running && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Call it before start(): the first running status is set inside that call and would otherwise
    // be missed.
    void record()
    {
        QObject::connect(&queue, &TranscriptionJobController::statusChanged, &queue,
                         [this] { seen.append(queue.status()); });
    }

    // What the runner touches outlives the queue, which waits for its workers.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    QStringList ran;
    QList<TranscriptionEngine> engines;
    QList<TranscriptionStatus> seen;
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    std::optional<QString> notReady;
    // The readiness check reads notReady each time it is asked, so a test can change the answer
    // between batches.
    TranscriptionJobController queue{config, [this](TranscriptionEngine) { return notReady; }, runner()};
};

TEST_F(Queue, MediaFilesRunOneAfterAnotherLabelledWithTheirPlace)
{
    record();
    // The PDF is dropped before counting, so the labels run to 2 and not 3; the upper-case MOV
    // counts as media.
    queue.start({u"/m/fala.mp3"_s, u"/m/doc.pdf"_s, u"/m/b.MOV"_s}, TranscriptionEngine::local);
    settle();
    EXPECT_EQ(ran, (QStringList{u"fala.mp3"_s, u"b.MOV"_s}));
    EXPECT_EQ(engines, (QList<TranscriptionEngine>{TranscriptionEngine::local, TranscriptionEngine::local}));
    QStringList shown;
    for (const TranscriptionStatus &s : seen)
        shown.append(s.fileName + u" | "_s + s.step);
    // There is no success status between the files: the queue goes straight from the first one's
    // last step to the second. The final entry has neither place nor step.
    EXPECT_EQ(shown, (QStringList{u"fala.mp3 (1/2) | Preparando fala.mp3…"_s,
                                  u"fala.mp3 (1/2) | Extraindo áudio do vídeo..."_s,
                                  u"b.MOV (2/2) | Preparando b.MOV…"_s, u"b.MOV (2/2) | Extraindo áudio do vídeo..."_s,
                                  u"b.MOV | "_s}));
    EXPECT_EQ(queue.status(), TranscriptionStatus::succeeded(u"b.MOV"_s, u"/m/b.MOV.txt"_s, false));
    EXPECT_EQ(queue.status().outputName, u"b.MOV.txt"_s);

    // A single file shows its name alone; the configured engine applies when none is given.
    config.set(Settings::transcriptionEngine, TranscriptionEngine::local);
    seen.clear();
    queue.start({u"/m/só.wav"_s, u"/m/notas.txt"_s});
    // Checked before any event is processed: start() itself sets the running status. That is why
    // settle() can follow it at once without returning early.
    EXPECT_EQ(queue.status(), TranscriptionStatus::running(u"só.wav"_s, u"Preparando só.wav…"_s));
    settle();
    EXPECT_EQ(engines.last(), TranscriptionEngine::local);
}

TEST_F(Queue, AFailureStopsTheBatchAndNothingStartsWithoutMedia)
{
    queue.start({u"/m/a.mp3"_s, u"/m/falha.mp3"_s, u"/m/c.mp3"_s});
    settle();
    EXPECT_EQ(ran, (QStringList{u"a.mp3"_s, u"falha.mp3"_s}));
    // The last argument tells whether the settings can help: false for a failed job, true for the
    // engine that isn't ready below.
    EXPECT_EQ(queue.status(), TranscriptionStatus::failed(u"falha.mp3"_s, u"Falha na exportação"_s, false));

    // Only documents: nothing changes.
    queue.start({u"/m/x.pdf"_s});
    EXPECT_EQ(queue.status().kind, TranscriptionStatus::Kind::failed);

    // An engine that cannot run fails the batch before anything runs.
    notReady = u"Chave da OpenAI não configurada. Abra Configurações → Transcrição."_s;
    queue.start({u"/m/d.mp3"_s, u"/m/e.mp3"_s}, TranscriptionEngine::openai);
    settle();
    // The batch fails under the name of its first file, although no file was at fault.
    EXPECT_EQ(queue.status(), TranscriptionStatus::failed(u"d.mp3"_s, *notReady, true));
    EXPECT_EQ(ran.size(), 2);

    // Closing a finished card; the review flag of the last file reaches the status.
    queue.dismiss();
    EXPECT_EQ(queue.status().kind, TranscriptionStatus::Kind::idle);
    // Without this the next batch would fail the readiness check again and never reach the runner.
    notReady.reset();
    queue.start({u"/m/revisar.mp3"_s});
    settle();
    EXPECT_TRUE(queue.status().reviewRequired);
}

TEST_F(Queue, ACancelledJobNeverTouchesTheQueueAgain)
{
    record();
    queue.start({u"/m/espera.mp3"_s, u"/m/b.mp3"_s});
    // Waits until the runner has recorded the first file, so that cancel() meets a job already
    // under way and not one still waiting to start.
    QDeadlineTimer deadline(5000);
    while (ran.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The status turns idle at once, while the runner is still blocked on release.
    queue.cancel();
    EXPECT_EQ(queue.status().kind, TranscriptionStatus::Kind::idle);
    queue.dismiss(); // nothing to close
    {
        // Setting the flag under the mutex keeps the change from falling between the runner's test
        // of it and its sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // Its late step report and result arrive and are dropped.
    ASSERT_TRUE(test::drainGlobalPool());
    EXPECT_EQ(queue.status().kind, TranscriptionStatus::Kind::idle);
    // The second file was dropped with the batch: the first job's late end doesn't start it.
    EXPECT_EQ(ran, QStringList{u"espera.mp3"_s});
    EXPECT_EQ(seen.last().kind, TranscriptionStatus::Kind::idle);
}
