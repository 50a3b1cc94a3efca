#pragma once
// A loopback stand-in for a local Ollama server, speaking its documented wire format
// (github.com/ollama/ollama, docs/api.md):
// - POST /api/chat: with "stream": false one JSON object {"model", "created_at",
//   "message": {"role": "assistant", "content"}, "done": true, "done_reason", the
//   timing counters}; with "stream": true (the server's default) newline-delimited
//   JSON ("application/x-ndjson"), one object a piece with "done": false and a last
//   one with "done": true and the counters;
// - GET /api/tags: the installed models; GET /api/version; GET / answers
//   "Ollama is running";
// - errors as {"error": "..."} with the server's status codes: 400 for a body it
//   refuses, 404 for a model that is not installed, 500 in that scenario; a failure
//   after a stream has begun arrives as an {"error"} line of the stream.
// Every request is recorded. Queued replies are served first, in order, whatever
// the path; then the fake answers by itself.
#include "support/fakes/LoopbackFake.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace orv::test {

class OllamaFake : public LoopbackFake {
public:
    enum class Scenario {
        ok,          // answers as the server does
        serverError, // every chat gets 500
        streamError, // a streamed chat breaks off with an {"error"} line after its first piece
    };

    explicit OllamaFake(Scenario scenario = Scenario::ok);
    ~OllamaFake();

    // For orv_fake_llm_server: "ok", "server-error", "stream-error"; nothing for any
    // other name.
    static std::unique_ptr<OllamaFake> forScenario(const QString &scenario);
    static QStringList scenarioNames();

    void setScenario(Scenario scenario);
    // The installed models ("qwen2.5-coder:7b", "llama3.1:8b" unless told otherwise);
    // a name without a tag means ":latest".
    void setModels(const QStringList &models);
    // The text of the fake's own answers; a stream sends it word by word.
    void setReplyText(const QString &text);

    // The documented reply forms, for tests that script a reply.

    // A whole chat reply with this content.
    static HttpReply chat(const QString &content);
    // One line of a streamed chat: a piece, or the closing object when `done`.
    static QJsonObject chunk(const QString &piece, bool done = false);
    // "<compact JSON>\n".
    static QByteArray line(const QJsonObject &object);
    // A whole stream: one line a piece and the closing line, each sent `pause` apart.
    static HttpReply chatStream(const QStringList &pieces,
                                std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    // {"error": message} with that status.
    static HttpReply error(int status, const QString &message);

private:
    struct Private;
    // Shared with the server's handler, which may answer until the server stops.
    std::shared_ptr<Private> d;
};

} // namespace orv::test
