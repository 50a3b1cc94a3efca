#pragma once
// A loopback stand-in for the OpenAI HTTP API under "/v1", speaking its documented
// wire format (platform.openai.com/docs/api-reference):
// - POST /v1/chat/completions: a "chat.completion" object, or with "stream": true
//   server-sent events of "chat.completion.chunk" objects ending in "data: [DONE]"
//   (with a usage event first when "stream_options.include_usage" is set); when
//   tools are offered and no tool result is in the conversation yet, the reply asks
//   for the first tool (finish reason "tool_calls");
// - POST /v1/responses: a "response" object whose "output" holds a "message" item
//   with "output_text" parts;
// - POST /v1/audio/transcriptions: a multipart form with "model" and "file"; answered
//   as "json" ({"text"}), "text" or "verbose_json" (text, language, duration and
//   segments with the fake's reply as one segment);
// - errors as {"error": {"message", "type", "param", "code"}} with the service's
//   status codes: 401 for a missing or wrong key, 400 for bodies the service
//   refuses, 404 for unknown paths, and 429 or 500 in those scenarios.
// Every request is recorded. Queued replies are served first, in order, whatever
// the path; then the fake answers by itself.
#include "support/fakes/LoopbackFake.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace orv::test {

class OpenAIFake : public LoopbackFake {
public:
    enum class Scenario {
        ok,          // answers as the service does
        rateLimited, // every request gets 429 "rate_limit_exceeded"
        serverError, // every request gets 500 "server_error"
    };

    // The key the fake accepts unless told otherwise.
    static constexpr char kDefaultKey[] = "sk-orv-fake-0123456789";

    explicit OpenAIFake(Scenario scenario = Scenario::ok);
    ~OpenAIFake();

    // For orv_fake_llm_server: "ok", "rate-limited", "server-error"; nothing for
    // any other name.
    static std::unique_ptr<OpenAIFake> forScenario(const QString &scenario);
    static QStringList scenarioNames();

    // http://127.0.0.1:<port>/v1
    QUrl endpoint() const;

    void setScenario(Scenario scenario);
    void setApiKey(const QString &key);
    // The text of the fake's own answers (chat, stream and Responses alike).
    void setReplyText(const QString &text);

    // The documented reply forms, for tests that script a reply.

    // A "chat.completion" with one choice whose message has `content` (a text or
    // null) and, when given, "tool_calls".
    static HttpReply chatCompletion(const QJsonValue &content,
                                    const QString &finishReason = QStringLiteral("stop"),
                                    const QJsonArray &toolCalls = {});
    // One element of "tool_calls": {"id", "type": "function", "function": {"name", "arguments"}}.
    static QJsonObject toolCall(const QString &id, const QString &name, const QString &argumentsJson);
    // One "chat.completion.chunk" with one choice holding `delta` and `finishReason`.
    static QJsonObject chunk(const QJsonObject &delta, const QJsonValue &finishReason = QJsonValue::Null);
    // "data: <compact JSON>\n\n".
    static QByteArray event(const QJsonObject &chunk);
    // A whole documented stream of `pieces`: a role event, one event a piece, a
    // "stop" event, a usage event and "data: [DONE]", each sent `pause` apart.
    static HttpReply chatStream(const QStringList &pieces,
                                std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    // A "response" object with `output` and no top-level "output_text" (the
    // service leaves that to its client libraries).
    static HttpReply responses(const QJsonArray &output);
    // The "message" output item with one "output_text" part a text.
    static QJsonObject outputMessage(const QStringList &texts);
    // One part of a multipart form request, in the order sent.
    struct FormPart {
        QString name;
        QString fileName;
        QByteArray contentType;
        QByteArray data;
    };
    // The parts of a multipart/form-data request; empty when it is none.
    static QList<FormPart> formParts(const HttpRequest &request);

    static HttpReply error(int status, const QString &message, const QString &type,
                           const QJsonValue &code = QJsonValue::Null,
                           const QJsonValue &param = QJsonValue::Null);

private:
    struct Private;
    // Shared with the server's handler, which may answer until the server stops.
    std::shared_ptr<Private> d;
};

} // namespace orv::test
