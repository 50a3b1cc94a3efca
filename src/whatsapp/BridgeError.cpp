/*
 * Turns a bridge error into the Portuguese message shown to the user, adding the detail text only
 * for the kinds that carry one.
 */
#include "whatsapp/BridgeError.h"

using namespace Qt::StringLiterals;

namespace orv {

QString BridgeError::description() const
{
    switch (kind) {
    case Kind::launchFailed: return u"Falha ao iniciar bridge: "_s + text;
    case Kind::commandFailed: return text;
    case Kind::nodeNotFound: return u"Node.js não foi encontrado. Instale Node 18+."_s;
    case Kind::bridgeNotFound: return u"Bridge do WhatsApp não foi compilado. Execute npm run whatsapp:build."_s;
    case Kind::notConnected: return u"Bridge do WhatsApp não está conectado."_s;
    case Kind::timeout: return u"Comando do WhatsApp expirou."_s;
    case Kind::sendFailed: return text;
    case Kind::badReply: return u"Resposta inválida do bridge: "_s + text;
    }
    // Reached only with a kind outside the enum, since the switch covers every enumerator.
    return text;
}

} // namespace orv
