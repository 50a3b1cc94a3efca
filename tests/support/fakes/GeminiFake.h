#pragma once
// A loopback stand-in for the Gemini API under "/v1beta", speaking its documented
// wire format (ai.google.dev/api/generate-content):
// - POST /v1beta/models/{model}:generateContent: a GenerateContentResponse with
//   "candidates" (content.parts[].text, role "model", finishReason), "usageMetadata"
//   and "modelVersion";
// - POST /v1beta/models/{model}:streamGenerateContent?alt=sse: server-sent events
//   ("data: <json>" and a blank line, CRLF as the service sends them), one
//   GenerateContentResponse a piece, the last with finishReason and usage; without
//   alt=sse the pieces come as one JSON array, as the service does;
// - the key in the "x-goog-api-key" header or the "key" query item;
// - errors as {"error": {"code", "message", "status"}} with the service's status
//   codes: 400 INVALID_ARGUMENT for a wrong key or a body the service refuses
//   (unknown fields, roles other than "user" and "model", empty turns), 403
//   PERMISSION_DENIED without a key, 404 NOT_FOUND for an unknown model or path,
//   and 429 or 500 in those scenarios.
// The request bodies are read in both spellings the service accepts (camelCase and
// snake_case). Every request is recorded. Queued replies are served first, in order,
// whatever the path; then the fake answers by itself.
#include "support/fakes/LoopbackFake.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace orv::test {

class GeminiFake : public LoopbackFake {
public:
    enum class Scenario {
        ok,          // answers as the service does
        rateLimited, // every request gets 429 RESOURCE_EXHAUSTED
        serverError, // every request gets 500 INTERNAL
    };

    // The key the fake accepts unless told otherwise.
    static constexpr char kDefaultKey[] = "AIzaOrvFake-0123456789abcdefghijklmnopq";

    explicit GeminiFake(Scenario scenario = Scenario::ok);
    ~GeminiFake();

    // For orv_fake_llm_server: "ok", "rate-limited", "server-error"; nothing for
    // any other name.
    static std::unique_ptr<GeminiFake> forScenario(const QString &scenario);
    static QStringList scenarioNames();

    void setScenario(Scenario scenario);
    void setApiKey(const QString &key);
    // The text of the fake's own answers; a stream sends it word by word.
    void setReplyText(const QString &text);

    // The documented reply forms, for tests that script a reply.

    // A GenerateContentResponse with one candidate whose parts are these texts.
    static QJsonObject response(const QStringList &partTexts, const QString &finishReason = QStringLiteral("STOP"));
    static HttpReply generateContent(const QStringList &partTexts);
    // "data: <compact JSON>\r\n\r\n".
    static QByteArray event(const QJsonObject &response);
    // A whole stream: one event a piece, the last carrying finishReason and usage,
    // each sent `pause` apart.
    static HttpReply stream(const QStringList &pieces, std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    // {"error": {"code": status, "message", "status": statusName}}.
    static HttpReply error(int status, const QString &message, const QString &statusName);

private:
    struct Private;
    // Shared with the server's handler, which may answer until the server stops.
    std::shared_ptr<Private> d;
};

} // namespace orv::test
