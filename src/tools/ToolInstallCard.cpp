/*
 * Converts a missing-tool finding into the texts and buttons of a card, and the card into a
 * plain-text note. The suggestion's kind sets the subtitle and whether installing is offered,
 * while the presence of an alternative command decides its own line and button. Both note and the
 * buttons draw on what of filled in, so optional lines left unset there are missing from the note
 * as well.
 */
#include "tools/ToolInstallCard.h"

namespace orv {

ToolInstallCard ToolInstallCard::of(const MissingToolInfo &info)
{
    ToolInstallCard card;
    card.title = QStringLiteral("Ferramenta não encontrada: ") + info.toolName;
    card.failedCommand = info.failedCommand;
    const auto &s = info.installSuggestion;
    if (!s) {
        card.subtitle = QStringLiteral("Necessária para concluir a tarefa");
    } else {
        // There is no default case: a new kind needs its own subtitle here and a decision in
        // `installs` below.
        switch (s->kind) {
        case MissingToolKind::bashBuiltin: card.subtitle = QStringLiteral("Builtin do bash — posso re-executar via bash"); break;
        case MissingToolKind::systemTool:
            card.subtitle = QStringLiteral("Ferramenta de sistema — posso usar o path completo");
            break;
        case MissingToolKind::aptPackage: card.subtitle = QStringLiteral("Disponível via apt"); break;
        case MissingToolKind::unknown: card.subtitle = QStringLiteral("Origem desconhecida — instalação não verificada"); break;
        }
        card.description = s->description;
        const bool installs = s->kind == MissingToolKind::aptPackage || s->kind == MissingToolKind::unknown;
        // Buttons are appended in display order. wget gets alternative, install and skip; jq,
        // without an alternative, gets install and skip; a bash builtin gets alternative and skip.
        if (s->alternativeCommand) {
            card.alternativeLine = QStringLiteral("Alternativa: ") + *s->alternativeCommand;
            card.buttons.append({QStringLiteral("Usar alternativa"), QStringLiteral("arrow.right.circle.fill"),
                                 ToolInstallResponse::useAlternative, QStringLiteral("Aplicar a sugestão sem instalar nada"), true});
        }
        if (installs) {
            card.installLine = QStringLiteral("Instalar: ") + s->installCommand;
            card.buttons.append({QStringLiteral("Instalar"), QStringLiteral("arrow.down.circle.fill"),
                                 ToolInstallResponse::installTool, s->installCommand, true});
        }
    }
    // Added outside the branches, so a card without a suggestion still has an answer.
    card.buttons.append({QStringLiteral("Pular"), QStringLiteral("forward.fill"), ToolInstallResponse::skip, std::nullopt, false});
    return card;
}

QString ToolInstallCard::note() const
{
    QStringList lines{title, subtitle, QStringLiteral("Comando que falhou: ") + failedCommand};
    for (const auto &line : {description, alternativeLine, installLine})
        if (line)
            lines.append(*line);
    return lines.join(u'\n');
}

QString ToolInstallCountdown::text() const
{
    return QStringLiteral("Auto-pular em ") + QString::number(m_remaining) + QStringLiteral("s se não houver resposta");
}

} // namespace orv
