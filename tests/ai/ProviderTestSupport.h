#pragma once
// What the tests of the provider clients and their users share: a session that gives
// up quickly, plan prompts and a plan reply, and JSON written as text.
#include "ai/LLMSession.h"
#include "ai/PlanPromptSource.h"
#include "models/AgentInput.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>

namespace orv::test {

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Short time-outs and no waiting for a network: a loopback fake answers at once.
inline LLMSession::Configuration quick()
{
    using namespace std::chrono_literals;
    LLMSession::Configuration c;
    c.requestTimeout = 3s;
    c.resourceTimeout = 10s;
    c.waitsForConnectivity = false;
    return c;
}

// A plan reply that parses: one read-only command.
inline const QString kPlan =
    QStringLiteral(R"({"title":"Listar","commands":[{"command":"ls","expectedRisk":"readOnly"}]})");

// Plan prompts as the prompting layer gives them: a system text, then the request.
class TinyPrompts final : public PlanPromptSource {
public:
    QList<ChatMessage> buildMessages(const AgentInput &input) const override
    {
        return {{QStringLiteral("system"), QStringLiteral("Reply with one JSON plan.")},
                {QStringLiteral("user"), input.userMessage}};
    }
};

inline QJsonObject json(QByteArrayView text)
{
    return QJsonDocument::fromJson(text.toByteArray()).object();
}

inline QJsonArray jsonArray(QByteArrayView text)
{
    return QJsonDocument::fromJson(text.toByteArray()).array();
}

} // namespace orv::test
