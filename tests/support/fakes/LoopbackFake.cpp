#include "support/fakes/LoopbackFake.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <deque>
#include <mutex>
#include <optional>

namespace orv::test {

struct LoopbackFake::Script {
    std::mutex lock;
    std::deque<HttpReply> replies;

    std::optional<HttpReply> take()
    {
        std::lock_guard guard(lock);
        if (replies.empty())
            return std::nullopt;
        HttpReply next = std::move(replies.front());
        replies.pop_front();
        return next;
    }
};

LoopbackFake::LoopbackFake() : m_script(std::make_shared<Script>()) {}

LoopbackFake::~LoopbackFake() = default;

void LoopbackFake::answerWith(Answer answer)
{
    m_server.setHandler([script = m_script, answer = std::move(answer)](const HttpRequest &request) {
        if (std::optional<HttpReply> next = script->take())
            return std::move(*next);
        return answer(request);
    });
}

quint16 LoopbackFake::port() const
{
    return m_server.port();
}

QUrl LoopbackFake::baseUrl() const
{
    return m_server.baseUrl();
}

QUrl LoopbackFake::url(const QString &path) const
{
    return m_server.url(path);
}

void LoopbackFake::enqueue(HttpReply reply)
{
    std::lock_guard guard(m_script->lock);
    m_script->replies.push_back(std::move(reply));
}

QList<HttpRequest> LoopbackFake::requests() const
{
    return m_server.requests();
}

int LoopbackFake::requestCount() const
{
    return m_server.requestCount();
}

QList<QJsonObject> LoopbackFake::bodies() const
{
    QList<QJsonObject> out;
    for (const HttpRequest &r : m_server.requests())
        out.append(QJsonDocument::fromJson(r.body).object());
    return out;
}

QJsonObject LoopbackFake::lastBody() const
{
    const QList<QJsonObject> all = bodies();
    return all.isEmpty() ? QJsonObject() : all.last();
}

QByteArray compactJson(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QStringList wordPieces(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == u' ') {
            out.append(text.mid(start, i - start));
            start = i;
        }
    }
    return out;
}

} // namespace orv::test
