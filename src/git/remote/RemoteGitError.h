#pragma once
// The error of every remote request, with the Portuguese text the user sees. A
// transfer or JSON failure keeps the platform's own text (`platform`). No token is
// ever part of a payload.
#include <QString>

#include <expected>

namespace orv {

struct RemoteGitError {
    enum class Kind {
        notFound,          // "Recurso não encontrado: " + payload
        apiFailed,         // "API retornou erro <status>: " + payload
        decodingFailed,    // "Falha ao decodificar resposta: " + payload
        networkError,      // "Erro de rede: " + payload
        notAuthenticated,  // "Conta não autenticada. Configure o token de acesso."
        rateLimitExceeded, // "Limite de requisições excedido. Tente novamente mais tarde."
        platform,          // the platform's own text (transfer, JSON reader, launch)
    };
    Kind kind = Kind::networkError;
    int status = 0;
    QString payload;

    static RemoteGitError notFound(const QString &what) { return {Kind::notFound, 0, what}; }
    static RemoteGitError apiFailed(int status, const QString &body) { return {Kind::apiFailed, status, body}; }
    static RemoteGitError decodingFailed(const QString &what) { return {Kind::decodingFailed, 0, what}; }
    static RemoteGitError networkError(const QString &what) { return {Kind::networkError, 0, what}; }
    static RemoteGitError notAuthenticated() { return {Kind::notAuthenticated, 0, {}}; }
    static RemoteGitError rateLimitExceeded() { return {Kind::rateLimitExceeded, 0, {}}; }
    static RemoteGitError platform(const QString &text) { return {Kind::platform, 0, text}; }

    QString description() const;
    bool operator==(const RemoteGitError &) const = default;
};

template <typename T>
using RemoteResult = std::expected<T, RemoteGitError>;

} // namespace orv
