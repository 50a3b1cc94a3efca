#include "app/ExternalRequestText.h"

using namespace Qt::StringLiterals;

namespace orv {

QString visibleControlCharacters(const QString &text)
{
    QString visible;
    visible.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\t')
            visible += c;
        else if (u < 0x20)
            visible += QChar(char16_t(0x2400 + u));
        else if (u == 0x7F)
            visible += QChar(char16_t(0x2421));
        else
            visible += c;
    }
    return visible;
}

ExternalRequestText describeExternalRequest(const ExternalRequest &request)
{
    ExternalRequestText text;
    text.title = u"Pedido de outro programa"_s;
    text.content = visibleControlCharacters(request.text);
    text.rejectButton = u"Cancelar"_s;
    switch (request.kind) {
    case ExternalRequest::Kind::runCommand:
        text.message = u"Outro programa pediu para executar este comando no terminal ativo:"_s;
        text.acceptButton = u"Executar"_s;
        break;
    case ExternalRequest::Kind::agentRequest:
        text.message = u"Outro programa pediu para enviar este pedido ao agente:"_s;
        if (!request.directory.isEmpty())
            text.details = u"Pasta: "_s + visibleControlCharacters(request.directory);
        text.acceptButton = u"Enviar ao agente"_s;
        break;
    case ExternalRequest::Kind::sharedRequest:
        text.message = u"Um item compartilhado pede para enviar este pedido ao agente:"_s;
        if (!request.paths.isEmpty()) {
            QStringList lines;
            for (const QString &path : request.paths)
                lines.append(visibleControlCharacters(path));
            text.details = u"Arquivos: "_s + lines.join(u", "_s);
        }
        text.acceptButton = u"Enviar ao agente"_s;
        break;
    }
    return text;
}

} // namespace orv
