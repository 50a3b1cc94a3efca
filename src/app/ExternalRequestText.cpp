/*
 * Puts together the Portuguese texts of the confirmation for a request that came from outside. The
 * title, content and reject button are common to the kinds of request; the switch adds the
 * question, the accept button and any details. Text from the request passes through VisibleText
 * before it is placed in a field.
 */
#include "app/ExternalRequestText.h"

#include "platform/VisibleText.h"

using namespace Qt::StringLiterals;

namespace orv {

ExternalRequestText describeExternalRequest(const ExternalRequest &request)
{
    ExternalRequestText text;
    text.title = u"Pedido de outro programa"_s;
    text.content = VisibleText::shown(request.text);
    text.rejectButton = u"Cancelar"_s;
    switch (request.kind) {
    case ExternalRequest::Kind::runCommand:
        text.message = u"Outro programa pediu para executar este comando no terminal ativo:"_s;
        text.acceptButton = u"Executar"_s;
        break;
    case ExternalRequest::Kind::agentRequest:
        text.message = u"Outro programa pediu para enviar este pedido ao agente:"_s;
        // Without a folder the details stay empty, so no bare label appears.
        if (!request.directory.isEmpty())
            text.details = u"Pasta: "_s + VisibleText::shown(request.directory, VisibleText::Lines::joined);
        text.acceptButton = u"Enviar ao agente"_s;
        break;
    case ExternalRequest::Kind::sharedRequest:
        text.message = u"Um item compartilhado pede para enviar este pedido ao agente:"_s;
        if (!request.paths.isEmpty()) {
            QStringList lines;
            // Each path is converted on its own before joining, so the ", " between paths comes
            // from here: two paths read "Arquivos: a, b".
            for (const QString &path : request.paths)
                lines.append(VisibleText::shown(path, VisibleText::Lines::joined));
            text.details = u"Arquivos: "_s + lines.join(u", "_s);
        }
        text.acceptButton = u"Enviar ao agente"_s;
        break;
    }
    return text;
}

std::optional<QString> waitingRequestsText(qsizetype behind)
{
    // The count excludes the request being asked. Zero or less gives no text, 1 has its own
    // singular form, and 2 gives "Mais 2 pedidos".
    if (behind <= 0)
        return std::nullopt;
    if (behind == 1)
        return u"Mais 1 pedido aguarda depois deste."_s;
    return u"Mais "_s + QString::number(behind) + u" pedidos aguardam depois deste."_s;
}

std::optional<QString> refusedRequestsText(qsizetype refused)
{
    if (refused <= 0)
        return std::nullopt;
    if (refused == 1)
        return u"1 pedido foi recusado: chegaram pedidos demais de uma vez."_s;
    return QString::number(refused) + u" pedidos foram recusados: chegaram pedidos demais de uma vez."_s;
}

QString refuseAllButtonText()
{
    return u"Recusar todos"_s;
}

} // namespace orv
