#pragma once
// The clipboard panel's rules without a window: which section and body show, the
// rows' previews and meta lines, the chosen text with its transform, copying the
// result and saving a snippet. The chosen row is kept as its text, so every row with
// that text draws as chosen and the detail keeps the text after its row is gone.
//
// GUI thread (the stores are GUI-thread objects).
#include "models/ClipboardEntry.h"
#include "models/Snippet.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

class ClipboardHistoryStore;
class ConfigStore;
class SnippetStore;

class ClipboardPanelLogic {
public:
    enum class Section { history, snippets };
    enum class Body { columns, optInNotice, unavailable };

    struct Services {
        ClipboardHistoryStore &clipboard;
        SnippetStore &snippets;
        ConfigStore &config;
        // The active saved workspace, stamped on new snippets.
        std::function<std::optional<QUuid>()> activeWorkspace = {};
    };

    explicit ClipboardPanelLogic(Services services);

    static QString sectionLabel(Section section);
    static QStringList transformLabels();

    Section section() const { return m_section; }
    void setSection(Section section) { m_section = section; }
    QString query() const { return m_query; }
    void setQuery(const QString &query) { m_query = query; }

    Body body() const;
    bool showsPauseButton() const;
    QString pauseButtonText() const;
    void togglePause();
    QString optInText() const;
    // "Ligar histórico": stores the setting and starts recording.
    void turnRecordingOn();

    QList<ClipboardEntry> historyRows() const;
    QList<Snippet> snippetRows() const;
    static QString historyPreview(const QString &text);
    static QString snippetPreview(const QString &body);
    // The copy's time (never its date), then " · " and the source when there is one.
    static QString metaLine(const ClipboardEntry &entry);

    // The detail column.
    QString selectedText() const { return m_selectedText; }
    bool isChosen(const QString &text) const { return !m_selectedText.isEmpty() && text == m_selectedText; }
    void choose(const QString &text);
    std::optional<QString> transformLabel() const { return m_transformLabel; }
    std::optional<QString> transformed() const { return m_transformed; }
    // The transformed text when there is one, else the chosen text.
    QString shownText() const;
    // Applies the labelled transform to the chosen text (never to an earlier result).
    void applyTransform(const QString &label);
    void showOriginal();
    void copyResult();

    QString newSnippetTitle() const { return m_newSnippetTitle; }
    void setNewSnippetTitle(const QString &title) { m_newSnippetTitle = title; }
    // The detail column's "Salvar como trecho": the title field and the shown text;
    // empties the title field in every case.
    std::optional<Snippet> saveShownAsSnippet();
    // A history row's "Salvar como trecho": the entry's text under its first characters.
    std::optional<Snippet> saveEntryAsSnippet(const ClipboardEntry &entry);

private:
    Services m_services;
    Section m_section = Section::history;
    QString m_query;
    QString m_selectedText;
    std::optional<QString> m_transformed;
    std::optional<QString> m_transformLabel;
    QString m_newSnippetTitle;
};

} // namespace orv
