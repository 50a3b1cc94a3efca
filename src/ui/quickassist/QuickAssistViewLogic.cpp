#include "ui/quickassist/QuickAssistViewLogic.h"

#include "platform/Graphemes.h"
#include "quickassist/QuickAssistFidelity.h"
#include "quickassist/QuickAssistService.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace orv::QuickAssistViewLogic {

std::optional<QChar> shortcutDigit(QuickAssistAction action, const QList<QuickAssistAction> &primary,
                                   const QList<QuickAssistAction> &overflow)
{
    qsizetype position = primary.indexOf(action);
    if (position < 0) {
        const qsizetype inOverflow = overflow.indexOf(action);
        if (inOverflow < 0)
            return std::nullopt;
        position = primary.size() + inOverflow;
    }
    if (position <= 8)
        return QChar(u'1' + char16_t(position));
    if (position == 9)
        return QChar(u'0');
    return std::nullopt;
}

QString situationText(QuickAssistSituation situation)
{
    switch (situation) {
    case QuickAssistSituation::modifyOutgoing: return QStringLiteral("Texto que você está escrevendo");
    case QuickAssistSituation::replyIncoming: return QStringLiteral("Mensagem recebida");
    case QuickAssistSituation::understand: return QStringLiteral("Conteúdo para entender");
    case QuickAssistSituation::create: break;
    }
    return QStringLiteral("O que você quer escrever ou fazer?");
}

QString resultCaption(const CaptionInput &in)
{
    if (in.running)
        return QStringLiteral("ESCREVENDO");
    if (in.hasReplaceable)
        return QStringLiteral("RASCUNHO");
    if (in.hasTurns)
        return QStringLiteral("RESPOSTA");
    if (in.hasRegion && in.supportsVision && !in.hasText)
        return QStringLiteral("IMAGEM");
    if (!in.hasText)
        return QStringLiteral("COMEÇAR");
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toUpper(QuickAssistService::originLabel(in.origin));
}

QString headerTitle(bool isOCR, bool hasText, const std::optional<QString> &sourceName)
{
    if (isOCR)
        return hasText ? QStringLiteral("Texto da tela") : QStringLiteral("Imagem da tela");
    return sourceName.value_or(QStringLiteral("Quick Assist"));
}

QString windowTitleShown(const QString &windowTitle, const std::optional<QString> &sourceName)
{
    QString title = windowTitle.trimmed();
    const QString name = sourceName ? sourceName->trimmed() : QString();
    if (name.isEmpty())
        return title;
    if (title.compare(name, Qt::CaseInsensitive) == 0)
        return {};
    for (const QString &dash : {QStringLiteral(" — "), QStringLiteral(" – "), QStringLiteral(" - ")}) {
        if (title.startsWith(name + dash, Qt::CaseInsensitive))
            return title.mid(name.size() + dash.size()).trimmed();
        if (title.endsWith(dash + name, Qt::CaseInsensitive))
            return title.left(title.size() - dash.size() - name.size()).trimmed();
    }
    return title;
}

std::optional<QString> pageHost(const std::optional<QString> &pageURL)
{
    if (!pageURL)
        return std::nullopt;
    const QUrl url(*pageURL, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

qreal imageMaxHeight(qreal boxHeight, bool hasRegion, bool conversationStarted)
{
    if (!hasRegion || boxHeight <= 40)
        return 0;
    const qreal share = conversationStarted ? 0.32 : 0.48;
    return std::min(std::max(boxHeight * share, 96.0), std::max(boxHeight - 24, 96.0));
}

QSizeF boundedImageSize(QSizeF image, qreal maxWidth, qreal maxHeight)
{
    if (image.width() <= 1 || image.height() <= 1 || maxWidth <= 1 || maxHeight <= 1)
        return {1, 1};
    const qreal aspect = image.width() / image.height();
    qreal width = std::min(maxWidth, image.width());
    qreal height = width / aspect;
    if (height > maxHeight) {
        height = maxHeight;
        width = maxHeight * aspect;
    }
    return {width, height};
}

QString applyLabel(QuickAssistApplyMode mode)
{
    switch (mode) {
    case QuickAssistApplyMode::replaceSelection: return QStringLiteral("Substituir");
    case QuickAssistApplyMode::insertAtCursor: return QStringLiteral("Inserir");
    case QuickAssistApplyMode::insertReply: return QStringLiteral("Inserir resposta");
    case QuickAssistApplyMode::insertEmail: return QStringLiteral("Inserir no e-mail");
    case QuickAssistApplyMode::copyOnly: break;
    }
    return QStringLiteral("Copiar");
}

QString applyToolTip(QuickAssistApplyMode mode)
{
    switch (mode) {
    case QuickAssistApplyMode::replaceSelection: return QStringLiteral("Troca o texto selecionado no app de origem · Ctrl+Shift+Return");
    case QuickAssistApplyMode::insertAtCursor: return QStringLiteral("Insere no ponto do cursor no app de origem · Ctrl+Shift+Return");
    case QuickAssistApplyMode::insertReply: return QStringLiteral("Insere a resposta no campo do app de origem · Ctrl+Shift+Return");
    case QuickAssistApplyMode::insertEmail: return QStringLiteral("Insere no corpo do e-mail · Ctrl+Shift+Return");
    case QuickAssistApplyMode::copyOnly: break;
    }
    return QStringLiteral("Copia para a área de transferência · Ctrl+Return");
}

QString placeholder(const PlaceholderInput &in)
{
    if (in.hasReplaceable) {
        if (in.applyMode == QuickAssistApplyMode::copyOnly)
            return QStringLiteral("Ajuste o texto ou acrescente contexto…  Ctrl+Return copiar");
        return QStringLiteral("Ajuste o texto ou acrescente contexto…  Ctrl+Return enviar · Ctrl+Shift+Return ")
            + applyLabel(in.applyMode).toLower();
    }
    if (in.hasRegion && in.supportsVision && !in.hasText)
        return QStringLiteral("O que você quer saber sobre esta imagem…");
    if (in.hasText)
        return QStringLiteral("Peça o ajuste ou acrescente contexto…");
    return QStringLiteral("Descreva o que você quer escrever…");
}

QString reviewToggleTitle(int changes)
{
    if (changes == 1)
        return QStringLiteral("Por que mudei? · 1 alteração");
    if (changes > 1)
        return QStringLiteral("Por que mudei? · %1 alterações").arg(changes);
    return QStringLiteral("Por que mudei?");
}

QList<FidelityGroup> grouped(const QList<QuickAssistFidelityFinding> &findings)
{
    QList<FidelityGroup> rows;
    QStringList facts;
    std::optional<QString> commitment;
    for (const QuickAssistFidelityFinding &f : findings) {
        if (f.kind == QuickAssistFidelityFinding::Kind::fact)
            facts.append(f.detail);
        else if (!commitment)
            commitment = f.detail;
    }
    if (!facts.isEmpty()) {
        const qsizetype n = facts.size();
        QString detail = QStringLiteral("Sumiu da proposta: ") + facts.mid(0, 6).join(QStringLiteral(" · "));
        if (n > 6)
            detail += QStringLiteral(" (+%1)").arg(n - 6);
        rows.append({n == 1 ? QStringLiteral("Esta versão alterou um dado do original")
                            : QStringLiteral("Esta versão alterou %1 dados do original").arg(n),
                     detail});
    }
    if (commitment) {
        rows.append({QStringLiteral("Esta versão altera um compromisso do original"),
                     QStringLiteral("“") + Graphemes::prefix(*commitment, 120) + QStringLiteral("”")});
    }
    return rows;
}

QString recentTitle(const QString &operation, const QString &originalText)
{
    QString line = originalText;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return operation + QStringLiteral(" · ") + Graphemes::prefix(line, 32) + QStringLiteral("…");
}

} // namespace orv::QuickAssistViewLogic
