/*
 * Turns the error that ended a run into the Portuguese text the user reads. buildErrorDetail()
 * visits the variant and gives each alternative its own wording. Connection failures pass through
 * a number first: NetworkFailure::from() assigns the code and networkText() picks the sentence by
 * it, so the two switches have to change together.
 */
#include "agent/ExecutorErrors.h"

#include "platform/Uuid.h"

namespace orv {

QString ApprovedPlanExecutionError::errorDescription() const
{
    return QStringLiteral("O plano aprovado pertence à aba ") + uuidText(expected) +
           QStringLiteral(", mas seria executado na aba ") + uuidText(actual) + QStringLiteral(".");
}

NetworkFailure NetworkFailure::from(TransportFailure failure)
{
    // Starts at the code of an unclassified failure, which the `other` case leaves as it is.
    int code = -1;
    switch (failure) {
    case TransportFailure::timedOut: code = -1001; break;
    case TransportFailure::hostNotFound: code = -1003; break;
    case TransportFailure::cannotConnect: code = -1004; break;
    case TransportFailure::connectionLost: code = -1005; break;
    case TransportFailure::notConnectedToInternet: code = -1009; break;
    case TransportFailure::secureConnectionFailed: code = -1200; break;
    case TransportFailure::other: break;
    }
    return {code, describe(failure)};
}

namespace {

QString networkText(const NetworkFailure &e)
{
    const QString c = QString::number(e.code);
    switch (e.code) {
    case -1001:
        return QStringLiteral("Timeout na conexão com a LLM (código ") + c +
               QStringLiteral("). Verifique sua internet ou tente um modelo menor.\n\nDetalhes: ") + e.description;
    case -1009:
    // A connection lost midway (-1005) reads the same as having none; only the code in the text
    // tells them apart.
    case -1005:
        return QStringLiteral("Sem conexão com a internet (código ") + c + QStringLiteral(").\n\nDetalhes: ") +
               e.description;
    case -1003:
    case -1004:
        return QStringLiteral("Não foi possível conectar ao servidor da LLM (código ") + c +
               QStringLiteral(").\n\nDetalhes: ") + e.description;
    default:
        // Takes the codes without a sentence of their own, -1200 and -1 among those from() gives:
        // "Erro de rede (código -1200): " and the description.
        return QStringLiteral("Erro de rede (código ") + c + QStringLiteral("): ") + e.description;
    }
}

QString llmText(const LLMError &e)
{
    switch (e.kind) {
    case LLMError::Kind::parsingError: return QStringLiteral("Erro ao interpretar resposta da LLM: ") + e.message;
    case LLMError::Kind::apiError: return QStringLiteral("Erro da API: ") + e.message;
    // The error's own message is dropped here; the text tells the user where to enter the key
    // instead.
    case LLMError::Kind::missingAPIKey:
        return QStringLiteral("API Key não configurada. Vá em Configurações e adicione sua chave.");
    default: return QStringLiteral("Erro LLM [LLMError]: ") + e.errorDescription();
    }
}

} // namespace

QString buildErrorDetail(const ExecutorError &error)
{
    // Each alternative of ExecutorError has its overload. std::visit needs a call for every
    // alternative, so a type added to the variant without a matching overload stops the build
    // here.
    struct Visitor {
        QString operator()(const NetworkFailure &e) const { return networkText(e); }
        QString operator()(const LLMError &e) const { return llmText(e); }
        QString operator()(const ApprovedPlanExecutionError &e) const
        {
            return QStringLiteral("Erro [ApprovedPlanExecutionError]: ") + e.errorDescription();
        }
        QString operator()(const PlanHarnessError &e) const
        {
            return QStringLiteral("Erro [PlanHarnessError]: ") + description(e);
        }
        QString operator()(const OtherError &e) const
        {
            return QStringLiteral("Erro [") + e.typeName + QStringLiteral("]: ") + e.description;
        }
    };
    return std::visit(Visitor{}, error);
}

} // namespace orv
