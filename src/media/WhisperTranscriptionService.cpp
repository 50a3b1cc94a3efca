/*
 * Uploads an audio file for transcription and has a chat model correct the resulting text, both
 * through the same blocking exchange that turns a reply into a JSON object or a ServiceError. The
 * two entry points treat failure differently: transcribeFile hands the error to its caller, while
 * correctText logs it and gives back the text it was given. Request bodies and the decoding of
 * answers are built by functions that do no network work, so they can be called on their own. The
 * session in Client is held by reference and must outlive the call.
 */
#include "media/WhisperTranscriptionService.h"

#include "ai/LLMSession.h"
#include "ai/ModelCapabilities.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orv::WhisperTranscriptionService {

namespace {

// Counted in graphemes. It is both the length above which correctText splits a text and the size
// the pieces are packed to.
constexpr qsizetype kCorrectionPieceSize = 12000;
// Counted in UTF-16 units, since QString::left does the cut, unlike the piece size above.
constexpr qsizetype kErrorBodyCharacters = 2000;

const QString kSystemPrompt = u"Você é um especialista em correção de texto em português brasileiro. Corrija e "
                              u"melhore transcrições de áudio mantendo o sentido original."_s;

const QString kUserPrompt = u"Você é um especialista em correção de texto em português brasileiro.\n"
                            u"Sua tarefa é corrigir e melhorar a transcrição de áudio fornecida, mantendo o sentido "
                            u"original.\n"
                            u"\n"
                            u"INSTRUÇÕES:\n"
                            u"1. Corrija erros de transcrição, gramática e ortografia\n"
                            u"2. Melhore a fluidez e clareza do texto\n"
                            u"3. Mantenha o tom e estilo original\n"
                            u"4. Preserve informações importantes e detalhes técnicos\n"
                            u"5. Organize o texto em parágrafos quando apropriado\n"
                            u"6. Mantenha o texto em português brasileiro\n"
                            u"\n"
                            u"TEXTO PARA CORRIGIR:\n"_s;

// Appends a path that brings its own leading slash, so trailing slashes of the base go first: a
// base ending in "/v1" and one ending in "/v1/" both give "/v1/chat/completions".
QUrl under(const QUrl &endpoint, const QString &path)
{
    QString base = endpoint.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + path);
}

// A reply of another status than 200, as the service's error.
ServiceError statusError(const LLMResponse &response)
{
    // A key the service rejects gets the same kind as an absent one, so the user reads the same
    // advice to open the settings. The status still tells them apart: 401 here, 0 when
    // transcribeFile finds no key.
    if (response.status == 401)
        return {ServiceError::Kind::missingAPIKey, 401, {}, {}};
    const QString body = QString::fromUtf8(response.body);
    // The body becomes part of the text shown to the user, hence the cut.
    return {ServiceError::Kind::requestFailed, response.status, body.left(kErrorBodyCharacters), {}};
}

// Sends the request and reads the JSON object of a 200 answer.
std::expected<QJsonObject, ServiceError> exchange(const Client &client, const LLMRequest &request,
                                                  const CancellationToken &cancel)
{
    const LLMResult<LLMResponse> sent = client.session.send(request, cancel);
    // A cancelled request arrives here like a transport failure. The LLMError is kept whole
    // because ServiceError::isCancellation asks it which of the two it was.
    if (!sent)
        return std::unexpected(ServiceError{ServiceError::Kind::exchange, 0, {}, sent.error()});
    const LLMResponse &response = *sent;
    if (response.status != 200)
        return std::unexpected(statusError(response));
    const LLMResult<QJsonDocument> doc = response.json();
    if (!doc)
        return std::unexpected(ServiceError{ServiceError::Kind::exchange, 0, {}, doc.error()});
    // Valid JSON of another shape, such as a bare list, is the service's fault and not the
    // reader's, so it gets its own kind.
    if (!doc->isObject())
        return std::unexpected(ServiceError{ServiceError::Kind::invalidResponse, 0, {}, {}});
    return doc->object();
}

std::expected<QString, ServiceError> correctSingle(const QString &text, const QString &apiKey, const QString &model,
                                                   const Client &client, const CancellationToken &cancel)
{
    LLMRequest request;
    request.url = under(client.endpoint, u"/chat/completions"_s);
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + apiKey.toUtf8()}};
    request.body = QJsonDocument(correctionBody(text, model)).toJson(QJsonDocument::Compact);
    request.timeout = 600s;
    const auto object = exchange(client, request, cancel);
    if (!object)
        return std::unexpected(object.error());
    // No member is checked on the way down: a missing one, or an empty "choices", yields an
    // undefined value that the next step reads as empty. Whatever was absent, the chain ends in
    // something that is not a string and the single test below catches it.
    const QJsonValue content =
        object->value(u"choices"_s).toArray().at(0).toObject().value(u"message"_s).toObject().value(u"content"_s);
    if (!content.isString())
        return std::unexpected(ServiceError{ServiceError::Kind::invalidResponse, 0, {}, {}});
    // Trimmed so that correctText alone decides the spacing between pieces.
    return content.toString().trimmed();
}

} // namespace

QString ServiceError::userText() const
{
    switch (kind) {
    case Kind::requestFailed:
        return u"Whisper falhou (HTTP "_s + QString::number(status) + u"): "_s + message;
    case Kind::readFailed:
        return u"Falha ao ler arquivo de áudio: "_s + message;
    case Kind::missingAPIKey:
        return u"Chave da OpenAI não configurada. Defina em Configurações."_s;
    case Kind::invalidResponse:
        return u"Resposta inválida da API Whisper."_s;
    // The only kind without a sentence of its own: the wrapped error describes itself after the
    // switch.
    case Kind::exchange:
        break;
    }
    return exchange.userDescription();
}

QUrl endpoint(const ConfigStore &config)
{
    // A variable set to nothing counts as unset, because both read as an empty string.
    const QString fromEnvironment = qEnvironmentVariable("ORV_OPENAI_BASE_URL");
    if (!fromEnvironment.isEmpty())
        return QUrl(fromEnvironment);
    return QUrl(config.get(Settings::openAIBaseURL));
}

// Judges by the suffix alone, in either case; the file is never opened. The suffix is what follows
// the last dot, so "a.b.MP3" is an mp3.
QString mimeType(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"m4a" || ext == u"mp4" || ext == u"mpga" || ext == u"mpeg")
        return u"audio/m4a"_s;
    if (ext == u"mp3")
        return u"audio/mpeg"_s;
    if (ext == u"wav")
        return u"audio/wav"_s;
    // Opus shares the Ogg type, which agrees with the ".ogg" name that uploadFileName gives such a
    // file. Change the two together.
    if (ext == u"ogg" || ext == u"oga" || ext == u"opus")
        return u"audio/ogg"_s;
    if (ext == u"flac")
        return u"audio/flac"_s;
    if (ext == u"aac")
        return u"audio/aac"_s;
    if (ext == u"webm")
        return u"audio/webm"_s;
    if (ext == u"aiff" || ext == u"aif")
        return u"audio/aiff"_s;
    return u"application/octet-stream"_s;
}

QString uploadFileName(const QString &path)
{
    const QFileInfo info(path);
    // completeBaseName keeps everything before the last dot, so "aula.parte1.OPUS" is sent as
    // "aula.parte1.ogg". Only the name changes; the bytes go as they are.
    if (info.suffix().toLower() == u"opus")
        return info.completeBaseName() + u".ogg"_s;
    return info.fileName();
}

// Builds a multipart/form-data body: each part is a boundary line, its headers, a blank line and
// the value, and the last boundary closes with "--". Line ends must be CRLF and the blank line
// must stay, or the receiver cannot tell headers from content. The boundary must not occur in the
// content, which is not checked here.
QByteArray multipartBody(const QByteArray &boundary, const QString &model, const QString &language,
                         const QString &fileName, const QString &contentType, const QByteArray &content)
{
    QList<std::pair<QByteArray, QByteArray>> fields{
        {"model", model.toUtf8()}, {"language", language.toUtf8()}, {"response_format", "verbose_json"}};
    if (model == u"whisper-1")
        fields.append(std::pair<QByteArray, QByteArray>("timestamp_granularities[]", "segment"));
    QByteArray body;
    // The spare 1024 bytes are for the boundaries and text fields, so that appending a large
    // recording does not normally force the buffer to grow and be copied.
    body.reserve(content.size() + 1024);
    for (const auto &[name, value] : fields) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n";
        body += "\r\n";
        body += value + "\r\n";
    }
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
    body += "Content-Type: " + contentType.toUtf8() + "\r\n";
    body += "\r\n";
    body += content;
    body += "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

// Never fails: a missing or mistyped text becomes an empty string, a duration that is no number
// becomes 0, and bad segments become an empty list. A caller that needs text has to test for it.
WhisperResult decodeTranscription(const QJsonObject &response)
{
    WhisperResult result;
    const QJsonValue text = response.value(u"text"_s);
    result.text = text.isString() ? text.toString() : QString();
    const QJsonValue duration = response.value(u"duration"_s);
    result.duration = duration.isDouble() ? duration.toDouble() : 0;
    result.segments = decodeSegments(response.value(u"segments"_s), true);
    return result;
}

std::expected<WhisperResult, ServiceError> transcribeFile(const QString &path, const QString &apiKey,
                                                          const QString &model, const QString &language,
                                                          const Client &client, const CancellationToken &cancel)
{
    // Tested before the file is opened, so without a key nothing is read or sent.
    if (apiKey.isEmpty())
        return std::unexpected(ServiceError{ServiceError::Kind::missingAPIKey, 0, {}, {}});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(ServiceError{ServiceError::Kind::readFailed, 0, path, {}});
    const QByteArray content = file.readAll();
    // readAll returns whatever it got before a failure, so only the error state separates a
    // truncated read from a complete one. Without this test part of a recording could be sent as
    // if it were whole.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(ServiceError{ServiceError::Kind::readFailed, 0, path, {}});
    // Fresh for each upload, so a clash with bytes of the recording is practically impossible. The
    // header and the body below must carry the same value.
    const QByteArray boundary = "----OrvaneTermBoundary" + uuidText(QUuid::createUuid()).toLatin1();
    LLMRequest request;
    request.url = under(client.endpoint, u"/audio/transcriptions"_s);
    request.headers = {{"Authorization", "Bearer " + apiKey.toUtf8()},
                       {"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.body = multipartBody(boundary, model, language, uploadFileName(path), mimeType(path), content);
    request.timeout = 600s;
    const auto object = exchange(client, request, cancel);
    if (!object)
        return std::unexpected(object.error());
    return decodeTranscription(*object);
}

// The text goes last in the user message, after the heading that ends the prompt and before a
// closing label that invites the model to answer with the corrected text alone.
QJsonObject correctionBody(const QString &text, const QString &model)
{
    QJsonObject body{
        {u"model"_s, model},
        {u"messages"_s,
         QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, kSystemPrompt}},
                    QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, QString(kUserPrompt + text + u"\n\nTEXTO CORRIGIDO:"_s)}}}},
    };
    // The body carries one of the two settings, never both: a model that reasons gets an effort
    // level in place of a temperature.
    if (capabilities(model).supportsReasoning)
        body.insert(u"reasoning_effort"_s, u"low"_s);
    else
        body.insert(u"temperature"_s, 0.3);
    return body;
}

// Cuts the text into sentences and packs them greedily, in order. With maxSize 14, "Oi. Tudo bem?
// Sim." gives "Oi. Tudo bem?" (13), since adding " Sim." would make 18, and then "Sim.". A
// sentence is never cut, so one longer than maxSize forms a piece of its own above the limit.
QStringList splitTextForCorrection(const QString &text, qsizetype maxSize)
{
    // The lookbehind leaves the punctuation with its sentence and consumes only the whitespace. A
    // dot with no space after it, as in "3.5", does not split.
    static const QRegularExpression separator(u"(?<=[.!?])\\s+"_s);
    QStringList sentences;
    qsizetype from = 0;
    for (auto it = separator.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sentences.append(text.mid(from, match.capturedStart() - from));
        from = match.capturedEnd();
    }
    // What follows the last separator, or the whole text when there was none. Nothing is left when
    // the text ends in whitespace after a full stop.
    if (from < text.size())
        sentences.append(text.mid(from));
    QStringList pieces;
    QString current;
    for (const QString &sentence : sentences) {
        if (current.isEmpty()) {
            current = sentence;
            continue;
        }
        // Whatever whitespace stood between two sentences, line breaks included, becomes one space
        // when they share a piece.
        QString candidate = current + u' ' + sentence;
        if (Graphemes::count(candidate) <= maxSize) {
            current = std::move(candidate);
        } else {
            pieces.append(current.trimmed());
            current = sentence;
        }
    }
    if (const QString last = current.trimmed(); !last.isEmpty())
        pieces.append(last);
    // Reached for an empty or blank text, so a caller always gets at least one piece.
    if (pieces.isEmpty())
        return {text};
    return pieces;
}

QString correctText(const QString &text, const QString &apiKey, const std::optional<QString> &model,
                    const Client &client, const CancellationToken &cancel)
{
    if (text.isEmpty() || apiKey.isEmpty())
        return text;
    const QString chosen = model.value_or(u"gpt-5.5"_s);
    // A text of exactly 12,000 graphemes still goes whole and keeps its own spacing and line
    // breaks.
    const QStringList pieces = Graphemes::count(text) > kCorrectionPieceSize
                                   ? splitTextForCorrection(text, kCorrectionPieceSize)
                                   : QStringList{text};
    QStringList corrected;
    for (const QString &piece : pieces) {
        const auto answer = correctSingle(piece, apiKey, chosen, client, cancel);
        // All or nothing: if the third piece fails, the two already corrected are discarded, so
        // the result never mixes corrected and raw text. A cancellation ends here too, and the
        // caller cannot tell it from a failure by the returned text.
        if (!answer) {
            qCCritical(OrvLog::ai, "Correção da transcrição falhou: %s", qUtf8Printable(answer.error().userText()));
            return text;
        }
        corrected.append(*answer);
    }
    // Each seam between pieces becomes a paragraph break, even where the original had none. A
    // single piece passes through unchanged.
    return corrected.join(u"\n\n"_s);
}

} // namespace orv::WhisperTranscriptionService
