#pragma once
// What the loopback fakes of the model providers share: a LoopbackHttpServer that
// records every request, and scripted replies that are served first, in order,
// whatever the path, before the fake answers by itself. Also the small helpers of
// their reply forms.
#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>

namespace orv::test {

class LoopbackFake {
public:
    LoopbackFake(const LoopbackFake &) = delete;
    LoopbackFake &operator=(const LoopbackFake &) = delete;

    quint16 port() const;
    // http://127.0.0.1:<port>, and that followed by `path` (beginning with "/").
    QUrl baseUrl() const;
    QUrl url(const QString &path) const;
    LoopbackHttpServer &server() { return m_server; }

    // Served before the fake's own answers, in order.
    void enqueue(HttpReply reply);

    QList<HttpRequest> requests() const;
    int requestCount() const;
    // The JSON body of each request ({} where it was not a JSON object).
    QList<QJsonObject> bodies() const;
    QJsonObject lastBody() const;

protected:
    using Answer = std::function<HttpReply(const HttpRequest &)>;

    LoopbackFake();
    ~LoopbackFake();

    // The fake's own answer, given on the server's thread whenever no scripted reply
    // waits. The server may ask it until this base is gone, after the derived fake's
    // members: it must share ownership of whatever it reads.
    void answerWith(Answer answer);

private:
    struct Script;
    std::shared_ptr<Script> m_script;
    // Last, so it stops before the script goes.
    LoopbackHttpServer m_server;
};

// A key or word of a wire format, written as a Latin-1 C string.
inline QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// One scenario of a fake under the name orv_fake_llm_server takes ("rate-limited").
template <typename Scenario>
struct NamedScenario {
    const char *name;
    Scenario scenario;
};

// A fake in the scenario called `name`; nothing for any other name.
template <typename Fake, typename Scenario, std::size_t N>
std::unique_ptr<Fake> fakeForScenario(const NamedScenario<Scenario> (&scenarios)[N], const QString &name)
{
    for (const NamedScenario<Scenario> &entry : scenarios) {
        if (name == QLatin1StringView(entry.name))
            return std::make_unique<Fake>(entry.scenario);
    }
    return nullptr;
}

template <typename Scenario, std::size_t N>
QStringList namesOf(const NamedScenario<Scenario> (&scenarios)[N])
{
    QStringList names;
    for (const NamedScenario<Scenario> &entry : scenarios)
        names.append(QString::fromLatin1(entry.name));
    return names;
}

// The compact JSON text of an object or an array.
QByteArray compactJson(const QJsonValue &value);

// `text` cut before each space, so that the pieces put together give it back:
// "a b c" → "a", " b", " c".
QStringList wordPieces(const QString &text);

} // namespace orv::test
