/*
 * Turns a remote error into the Portuguese text for the user, chosen by its kind.
 */
#include "git/remote/RemoteGitError.h"

namespace orv {

QString RemoteGitError::description() const
{
    switch (kind) {
    case Kind::notFound:
        return QStringLiteral("Recurso não encontrado: ") + payload;
    case Kind::apiFailed:
        // The status is filled in before the payload is joined, so a "%1" inside the server's
        // answer stays as it is.
        return QStringLiteral("API retornou erro %1: ").arg(status) + payload;
    case Kind::decodingFailed:
        return QStringLiteral("Falha ao decodificar resposta: ") + payload;
    case Kind::networkError:
        return QStringLiteral("Erro de rede: ") + payload;
    case Kind::notAuthenticated:
        return QStringLiteral("Conta não autenticada. Configure o token de acesso.");
    case Kind::rateLimitExceeded:
        return QStringLiteral("Limite de requisições excedido. Tente novamente mais tarde.");
    case Kind::platform:
        return payload;
    }
    return payload;
}

} // namespace orv
