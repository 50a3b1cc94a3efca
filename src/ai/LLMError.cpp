/*
 * Turns an LLMError into a sentence, in English through errorDescription() and in Portuguese
 * through userDescription(). Both switch on `kind` and then read at most one payload: `transport`
 * for a network error, `message` for the kinds whose text needs it. describe() supplies the
 * English cause and also serves the session's debug log, while the two helpers in the unnamed
 * namespace serve only the Portuguese side. The results depend on nothing but the arguments and
 * the error's own fields, so calls need no particular order.
 */
#include "ai/LLMError.h"

namespace orv {

QString describe(TransportFailure failure)
{
    // There is no default label, so a compiler can warn when a new enumerator is left out. `other`
    // breaks out to the general sentence below the switch.
    switch (failure) {
    case TransportFailure::timedOut: return QStringLiteral("The request timed out.");
    case TransportFailure::cannotConnect: return QStringLiteral("Could not connect to the server.");
    case TransportFailure::hostNotFound: return QStringLiteral("A server with the specified hostname could not be found.");
    case TransportFailure::connectionLost: return QStringLiteral("The network connection was lost.");
    case TransportFailure::secureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case TransportFailure::notConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case TransportFailure::other: break;
    }
    return QStringLiteral("The network request failed.");
}

QString LLMError::errorDescription() const
{
    switch (kind) {
    case Kind::networkError: return QStringLiteral("Network error: ") + describe(transport);
    case Kind::parsingError: return QStringLiteral("Failed to parse AI response: ") + message;
    case Kind::apiError: return QStringLiteral("API error: ") + message;
    case Kind::providerUnavailable:
        return message + QStringLiteral(" is not available. Check if it's running and configured correctly.");
    case Kind::invalidURL: return QStringLiteral("Invalid URL configuration. Check your provider settings.");
    case Kind::invalidResponse: return QStringLiteral("Received an invalid response from the AI provider.");
    case Kind::missingAPIKey: return QStringLiteral("API key not configured. Open Settings to add your key.");
    case Kind::cancelled: return QStringLiteral("The request was cancelled.");
    // `message` is the JSON reader's detail, which LLMResponse::json() builds as the parser's text
    // followed by "at offset" and a position.
    case Kind::jsonError:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format. (") + message +
               QStringLiteral(")");
    // `message` arrives already formatted with its unit: a limit of 32 << 20 bytes reads "larger
    // than the 32 MiB this application accepts."
    case Kind::responseTooLarge:
        return QStringLiteral("The AI provider's response is larger than the ") + message +
               QStringLiteral(" this application accepts.");
    }
    // Every enumerator returns above, so only a `kind` outside the enumeration gets this empty
    // string.
    return {};
}

namespace {

// The codes are fixed parts of the literals, not values read from the failure. Two pairs of cases
// share their wording, so there the code alone tells the causes apart.
QString transportText(TransportFailure failure)
{
    switch (failure) {
    case TransportFailure::timedOut:
        return QStringLiteral("Timeout na conexão com a LLM (código -1001). Verifique sua internet ou tente um modelo "
                              "menor.");
    case TransportFailure::notConnectedToInternet: return QStringLiteral("Sem conexão com a internet (código -1009).");
    case TransportFailure::connectionLost: return QStringLiteral("Sem conexão com a internet (código -1005).");
    case TransportFailure::hostNotFound:
        return QStringLiteral("Não foi possível conectar ao servidor da LLM (código -1003).");
    case TransportFailure::cannotConnect:
        return QStringLiteral("Não foi possível conectar ao servidor da LLM (código -1004).");
    case TransportFailure::secureConnectionFailed:
        return QStringLiteral("Erro de rede (código -1200): a conexão segura com o servidor falhou.");
    case TransportFailure::other: break;
    }
    return QStringLiteral("Erro de rede: a requisição falhou.");
}

// "Ollama at http://host:port. Make sure Ollama is running." names a server and where it
// was looked for; a bare name is a provider.
QString unavailableText(const QString &payload)
{
    QString where = payload;
    // Cut the hint first: the sentences below bring their own advice and full stop, which would
    // otherwise follow the payload's.
    const qsizetype hint = where.indexOf(QStringLiteral(". Make sure"));
    if (hint >= 0)
        where.truncate(hint);
    const qsizetype at = where.indexOf(QStringLiteral(" at "));
    if (at >= 0)
        return QStringLiteral("Não foi possível conectar ao ") + where.left(at) + QStringLiteral(" em ") +
               where.mid(at + 4) + QStringLiteral(". Verifique se ele está rodando e configurado corretamente.");
    return where + QStringLiteral(" não está disponível. Verifique se está rodando e configurado corretamente.");
}

} // namespace

QString LLMError::userDescription() const
{
    switch (kind) {
    case Kind::networkError: return transportText(transport);
    // The parser's detail in `message` is left out here and for jsonError; only errorDescription()
    // shows it.
    case Kind::parsingError:
        return QStringLiteral("Erro ao interpretar resposta da LLM: o plano veio cortado ou ilegível.");
    // The text is passed on untranslated, so an English `message` stays English after the
    // Portuguese prefix.
    case Kind::apiError: return QStringLiteral("Erro da API: ") + message;
    case Kind::providerUnavailable: return unavailableText(message);
    case Kind::invalidURL: return QStringLiteral("Endereço do provedor inválido. Confira as configurações do provedor.");
    case Kind::invalidResponse: return QStringLiteral("O provedor de IA devolveu uma resposta inválida.");
    case Kind::missingAPIKey:
        return QStringLiteral("API Key não configurada. Vá em Configurações e adicione sua chave.");
    case Kind::cancelled: return QStringLiteral("Execução cancelada pelo usuário.");
    case Kind::jsonError: return QStringLiteral("Erro ao interpretar resposta da LLM: o JSON veio malformado.");
    case Kind::responseTooLarge:
        return QStringLiteral("A resposta do provedor de IA passou do limite aceito (") + message + QStringLiteral(").");
    }
    return {};
}

} // namespace orv
