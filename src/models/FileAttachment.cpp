/*
 * Builds the text that stands for an attachment in a prompt, counting in graphemes so that a cut
 * does not split a user-perceived character.
 */
#include "models/FileAttachment.h"

#include "platform/Graphemes.h"

namespace orv {

QString FileAttachment::truncatedContent() const
{
    if (fileType == AttachmentType::image) {
        return QStringLiteral("[Anexo de imagem: ") + fileName +
               QStringLiteral(". Sem texto extraído — quando o modelo selecionado suporta análise de imagens, o "
                              "conteúdo visual é enviado junto desta mensagem; caso contrário, use apenas o nome do "
                              "arquivo como contexto.]");
    }
    constexpr qsizetype limit = 15000;
    const qsizetype total = Graphemes::count(textContent);
    // Exactly 15,000 characters pass unchanged; 15,001 lose the last one and gain a note that
    // gives 15001.
    if (total <= limit)
        return textContent;
    return Graphemes::prefix(textContent, limit) + QStringLiteral("\n\n[... conteúdo truncado — ") +
           QString::number(total) + QStringLiteral(" caracteres total ...]");
}

} // namespace orv
