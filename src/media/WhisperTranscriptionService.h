#pragma once
// The client of the OpenAI audio transcription API (a multipart upload answered with
// timed segments) and of the chat completions API that corrects a finished transcript
// in Brazilian Portuguese. Stateless; every call blocks on the providers' HTTP session,
// so it runs on a worker thread, and honours cancellation.
#include "ai/LLMError.h"
#include "media/WhisperResult.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

namespace orv {

class ConfigStore;
class LLMSession;

namespace WhisperTranscriptionService {

struct ServiceError {
    enum class Kind {
        requestFailed,   // status + message
        readFailed,      // message: the file's path
        missingAPIKey,
        invalidResponse,
        exchange, // the transport, the JSON reader or a cancellation: `exchange`
    };
    Kind kind = Kind::invalidResponse;
    int status = 0;
    QString message;
    LLMError exchange;

    QString userText() const;
    bool isCancellation() const { return kind == Kind::exchange && exchange.isCancellation(); }
    bool operator==(const ServiceError &) const = default;
};

// Where the requests go: the OpenAI address with its version path ("…/v1").
struct Client {
    const LLMSession &session;
    QUrl endpoint;
};

// ORV_OPENAI_BASE_URL when set (a local stand-in of the service), else the OpenAI
// address setting.
QUrl endpoint(const ConfigStore &config);

// One upload of a whole file, in memory.
[[nodiscard]] std::expected<WhisperResult, ServiceError> transcribeFile(const QString &path, const QString &apiKey,
                                                                        const QString &model, const QString &language,
                                                                        const Client &client,
                                                                        const CancellationToken &cancel = {});

// The corrected transcript, or `text` unchanged when the key or the text is empty or any
// request fails (the failure is logged). No model: "gpt-5.5". Texts above 12,000
// characters go in sentence-packed pieces, one request each.
QString correctText(const QString &text, const QString &apiKey, const std::optional<QString> &model,
                    const Client &client, const CancellationToken &cancel = {});

// The pieces of the exchanges, for their tests.
QStringList splitTextForCorrection(const QString &text, qsizetype maxSize);
QString mimeType(const QString &path);
// The name the file is sent under: ".opus" goes as ".ogg".
QString uploadFileName(const QString &path);
QByteArray multipartBody(const QByteArray &boundary, const QString &model, const QString &language,
                         const QString &fileName, const QString &contentType, const QByteArray &content);
QJsonObject correctionBody(const QString &text, const QString &model);
// The transcription response's members read into a result.
WhisperResult decodeTranscription(const QJsonObject &response);

} // namespace WhisperTranscriptionService

} // namespace orv
