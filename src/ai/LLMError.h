#pragma once
// The error of every provider operation, with its English description. Network
// failures carry a classified cause, never the platform's own text: that text
// holds the request address, and an address may hold a key.
#include <QString>

#include <expected>

namespace orv {

// Why an exchange failed below HTTP.
enum class TransportFailure {
    timedOut,
    cannotConnect,
    hostNotFound,
    connectionLost,
    secureConnectionFailed,
    notConnectedToInternet,
    other,
};

// The English description of a transport failure ("The request timed out.").
QString describe(TransportFailure failure);

struct LLMError {
    enum class Kind {
        networkError,        // `transport` says why
        parsingError,        // `message`: what could not be parsed
        apiError,            // `message`: the provider's or our own text
        providerUnavailable, // `message`: the provider's name (and where it was looked for)
        invalidURL,
        invalidResponse,
        missingAPIKey,
        // Not provider errors as such, but what a call ends with instead:
        cancelled,        // the caller cancelled; never reported as a network failure
        jsonError,        // the JSON reader or writer failed; `message` holds its detail
        responseTooLarge, // the server sent more than we keep; `message` names the limit
    };

    Kind kind = Kind::invalidResponse;
    QString message;
    TransportFailure transport = TransportFailure::other;

    static LLMError network(TransportFailure failure) { return {Kind::networkError, {}, failure}; }
    static LLMError parsing(QString text) { return {Kind::parsingError, std::move(text)}; }
    static LLMError api(QString text) { return {Kind::apiError, std::move(text)}; }
    static LLMError providerUnavailable(QString name) { return {Kind::providerUnavailable, std::move(name)}; }
    static LLMError invalidURL() { return {Kind::invalidURL, {}}; }
    static LLMError invalidResponse() { return {Kind::invalidResponse, {}}; }
    static LLMError missingAPIKey() { return {Kind::missingAPIKey, {}}; }
    static LLMError cancelled() { return {Kind::cancelled, {}}; }
    static LLMError json(QString detail) { return {Kind::jsonError, std::move(detail)}; }
    static LLMError responseTooLarge(QString limit) { return {Kind::responseTooLarge, std::move(limit)}; }

    bool isCancellation() const { return kind == Kind::cancelled; }

    // The English description kept for the logs ("Network error: The request timed out.").
    QString errorDescription() const;
    // The Portuguese text a user sees, each fact said once.
    QString userDescription() const;

    bool operator==(const LLMError &) const = default;
};

template <typename T>
using LLMResult = std::expected<T, LLMError>;

} // namespace orv
