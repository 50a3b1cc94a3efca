#include "ai/LLMError.h"

namespace orv {

QString describe(TransportFailure failure)
{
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
    case Kind::jsonError:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format. (") + message +
               QStringLiteral(")");
    case Kind::responseTooLarge:
        return QStringLiteral("The AI provider's response is larger than the ") + message +
               QStringLiteral(" this application accepts.");
    }
    return {};
}

} // namespace orv
