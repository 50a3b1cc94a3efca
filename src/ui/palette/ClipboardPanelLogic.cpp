/*
 * Decides what the clipboard panel shows and does, without touching a widget. Rows come from a
 * search of the stores with the current query, and nothing is cached here. The chosen text and its
 * transformed version are kept apart: choose sets the first and drops the second, applyTransform
 * always starts from the first, and shownText picks the one that copying and saving use.
 */
#include "ui/palette/ClipboardPanelLogic.h"

#include "config/ClipboardSettings.h"
#include "config/ConfigStore.h"
#include "platform/DisplayFormat.h"
#include "platform/Graphemes.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/DeterministicTools.h"
#include "tools/SnippetStore.h"
#include "tools/TextTransforms.h"


namespace orv {

namespace {

// These texts are both the button captions and the keys that applyTransform compares, so each is
// defined once and used in both places.
const QString kPlain = QStringLiteral("Sem formatação");
const QString kClean = QStringLiteral("Limpar");
const QString kUnwrap = QStringLiteral("Juntar linhas");
const QString kMarkdown = QStringLiteral("Lista Markdown");
const QString kJson = QStringLiteral("Formatar JSON");

// Shortens a text to at most `limit` characters as the reader sees them, plus an ellipsis if
// something was cut. A text with no more UTF-16 units than the limit cannot have more characters
// either, so it returns at once. With a limit of 120, a text of 20,000 units is first reduced to
// 960, and its first 120 characters are kept.
QString cut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // Only the head is measured: a row of a 20,000-character text costs no more than one
    // of 200 (a character is rarely longer than a few UTF-16 units).
    const QString head = Graphemes::prefix(text.left(limit * 8), limit);
    // Equal sizes mean that nothing was cut. A text of 130 units made of 100 characters passes the
    // first test but comes back whole here, without an ellipsis.
    return head.size() == text.size() ? text : head + QChar(0x2026);
}

} // namespace

ClipboardPanelLogic::ClipboardPanelLogic(Services services) : m_services(std::move(services)) {}

QString ClipboardPanelLogic::sectionLabel(Section section)
{
    return section == Section::history ? QStringLiteral("Histórico") : QStringLiteral("Trechos salvos");
}

QStringList ClipboardPanelLogic::transformLabels()
{
    return {kPlain, kClean, kUnwrap, kMarkdown, kJson};
}

// Saved snippets do not depend on the clipboard, so their section always shows the columns. For
// the history, availability is tested before the setting: where recording is impossible the panel
// says so and does not offer to turn it on.
ClipboardPanelLogic::Body ClipboardPanelLogic::body() const
{
    if (m_section != Section::history)
        return Body::columns;
    if (!m_services.clipboard.isAvailable())
        return Body::unavailable;
    return m_services.config.get(Settings::clipboardHistoryEnabled) ? Body::columns : Body::optInNotice;
}

bool ClipboardPanelLogic::showsPauseButton() const
{
    // The same conditions under which body gives the history its columns, so the button is missing
    // beside either notice.
    return m_section == Section::history && m_services.clipboard.isAvailable() &&
           m_services.config.get(Settings::clipboardHistoryEnabled);
}

QString ClipboardPanelLogic::pauseButtonText() const
{
    return m_services.clipboard.isPaused() ? QStringLiteral("Retomar captura") : QStringLiteral("Pausar captura");
}

void ClipboardPanelLogic::togglePause()
{
    m_services.clipboard.setPaused(!m_services.clipboard.isPaused());
}

QString ClipboardPanelLogic::optInText() const
{
    return QStringLiteral("Enquanto estiver desligado, nada do que você copia é lido ou gravado. Ao ligar, itens ficam "
                          "por %1h, aplicativos sensíveis são ignorados e o que parece segredo é descartado.")
        .arg(m_services.clipboard.retentionHours());
}

void ClipboardPanelLogic::turnRecordingOn()
{
    m_services.config.set(Settings::clipboardHistoryEnabled, true);
    m_services.clipboard.startIfEnabled();
}

QList<ClipboardEntry> ClipboardPanelLogic::historyRows() const
{
    return m_services.clipboard.search(m_query);
}

QList<Snippet> ClipboardPanelLogic::snippetRows() const
{
    return m_services.snippets.search(m_query);
}

QString ClipboardPanelLogic::historyPreview(const QString &text)
{
    QString line = text;
    // Line breaks become spaces first and trimming comes before the cut, so blank space at the
    // start does not use up the 120 characters: "\n\n  a\nb" gives "a b".
    line.replace(u'\n', u' ');
    return cut(line.trimmed(), 120);
}

QString ClipboardPanelLogic::snippetPreview(const QString &body)
{
    QString line = body;
    line.replace(u'\n', u' ');
    return cut(line, 100);
}

QString ClipboardPanelLogic::metaLine(const ClipboardEntry &entry)
{
    QString line = DisplayFormat::shortTime(entry.copiedAt.toLocalTime().time());
    // Takes what follows the last slash: "/usr/bin/editor" gives "editor", and a name without a
    // slash stays whole.
    if (entry.sourceApp)
        line += QStringLiteral(" · ") + entry.sourceApp->section(u'/', -1);
    return line;
}

void ClipboardPanelLogic::choose(const QString &text)
{
    // The old transform goes together with the old text; otherwise shownText would still return a
    // result made from the previous choice.
    m_selectedText = text;
    m_transformed.reset();
    m_transformLabel.reset();
}

QString ClipboardPanelLogic::shownText() const
{
    // What counts is whether a result exists, not whether it has text: a transform that yields an
    // empty string is shown as empty and does not fall back to the original.
    return m_transformed.value_or(m_selectedText);
}

void ClipboardPanelLogic::applyTransform(const QString &label)
{
    QString result;
    if (label == kPlain) {
        result = TextTransforms::plainText(m_selectedText);
    } else if (label == kClean) {
        result = TextTransforms::cleaned(m_selectedText);
    } else if (label == kUnwrap) {
        result = TextTransforms::unwrapped(m_selectedText);
    } else if (label == kMarkdown) {
        result = TextTransforms::asMarkdownList(m_selectedText);
    } else if (label == kJson) {
        const auto json = DeterministicTools::formatJSON(m_selectedText, true);
        // Text that is not JSON still produces a result: the prefix and the formatter's text take
        // the place of the formatted version.
        result = json.ok ? json.text : QStringLiteral("JSON inválido: ") + json.text;
    } else {
        // An unknown label leaves the earlier result and its label as they were.
        return;
    }
    m_transformed = result;
    m_transformLabel = label;
}

void ClipboardPanelLogic::showOriginal()
{
    m_transformed.reset();
    m_transformLabel.reset();
}

void ClipboardPanelLogic::copyResult()
{
    m_services.clipboard.copyText(shownText());
}

std::optional<Snippet> ClipboardPanelLogic::saveShownAsSnippet()
{
    // The function is optional; without one, the snippet is saved with no workspace.
    const auto workspace = m_services.activeWorkspace ? m_services.activeWorkspace() : std::nullopt;
    auto saved = m_services.snippets.add(m_newSnippetTitle, shownText(), workspace);
    m_newSnippetTitle.clear();
    return saved;
}

std::optional<Snippet> ClipboardPanelLogic::saveEntryAsSnippet(const ClipboardEntry &entry)
{
    const auto workspace = m_services.activeWorkspace ? m_services.activeWorkspace() : std::nullopt;
    return m_services.snippets.add(QString(), entry.text, workspace);
}

} // namespace orv
