#pragma once
// The state behind one shown editor tab: caret, sizes, line ending, encoding, dirty and
// indexing state, the outside-change notice, the last error, the preview mode and its
// refresh token, and the find bar's state. It finds and counts in the small-file view's
// text, and for a big file in a snapshot of its engine on a worker thread (with progress
// and cancel; repeated steps queue up); it replaces, saves and reverts through the buffer, and
// reacts to the file watcher's notices after a pause. One per shown tab content; it
// never changes its buffer (a reload that replaces the buffer rebuilds the content).
// Views redraw on changed(); the preview on previewRefreshTokenChanged(). GUI thread.
#include "editor/EditorOutsideChange.h"
#include "editor/EditorTypes.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class BigFileEngine;
class EditorBuffer;
struct BigFileSearchControl;

enum class EditorPreviewMode { edit, split, preview };

class TextEditorTabController : public QObject {
    Q_OBJECT
public:
    explicit TextEditorTabController(std::shared_ptr<EditorBuffer> buffer, QObject *parent = nullptr);
    ~TextEditorTabController() override;

    EditorBuffer &buffer() const { return *m_buffer; }
    const std::shared_ptr<EditorBuffer> &sharedBuffer() const { return m_buffer; }

    // Published state.
    int caretLine() const { return m_caretLine; }
    int caretColumn() const { return m_caretColumn; }
    bool isDirty() const { return m_isDirty; }
    bool isIndexing() const { return m_isIndexing; }
    double indexingProgress() const { return m_indexingProgress; }
    EditorLineEnding lineEnding() const { return m_lineEnding; }
    TextEncoding encoding() const { return m_encoding; }
    qint64 byteSize() const { return m_byteSize; }
    qint64 lineCount() const { return m_lineCount; }
    bool externalChangeDetected() const { return m_externalChangeDetected; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    EditorPreviewMode previewMode() const { return m_previewMode; }
    int previewRefreshToken() const { return m_previewRefreshToken; }
    bool isShowingFindBar() const { return m_isShowingFindBar; }
    bool isShowingReplaceBar() const { return m_isShowingReplaceBar; }
    const QString &findQuery() const { return m_findQuery; }
    const QString &replaceText() const { return m_replaceText; }
    bool findRegex() const { return m_findRegex; }
    bool findCaseSensitive() const { return m_findCaseSensitive; }
    const std::optional<int> &findMatchCount() const { return m_findMatchCount; }
    // A big file's find or count running on a worker: the share looked at, 0 to 1.
    std::optional<double> findProgress() const;
    // A big file's current match, in bytes (the view shows and marks it).
    const std::optional<EditorRange> &bigMatch() const { return m_bigMatch; }
    // Stops a big file's running find and count.
    void cancelFind();

    // Writes from the views.
    void setCaret(int line, int column);
    void setPreviewMode(EditorPreviewMode mode);
    void setShowingFindBar(bool showing);
    void setShowingReplaceBar(bool showing);
    void setFindQuery(const QString &query);
    void setReplaceText(const QString &text);
    void setFindRegex(bool regex);
    void setFindCaseSensitive(bool caseSensitive);
    void dismissError();
    // A failure of a view's own action (a refused line edit), shown like the others.
    void noteError(const QString &message);
    // The status bar's menu: the buffer first, then the published value.
    void chooseLineEnding(EditorLineEnding ending);

    // The small-file view's text view; find, count and the caret work on it.
    void attach(QPlainTextEdit *textView);
    QPlainTextEdit *textView() const { return m_textView; }
    void refreshCursorPosition();
    void refreshStatusAfterEdit();

    // ⌘F and ⌘⌥F of the text view.
    void toggleFindBar();
    void showFindAndReplace();

    void findNext();
    void findPrevious();
    void replaceCurrent();
    void replaceAll();
    void closeFindBar();
    void scheduleFindCountUpdate();

    void save();
    void revert();
    void schedulePreviewRefresh();
    // The watcher saw a change: after 0.25 s of quiet `classify` decides and acts (the
    // editor state's reaction), and the notice and error follow its answer.
    void scheduleExternalReload(std::function<EditorOutsideChange::Action()> classify);
    // The editor state reported a conflict or a failed reload for this tab.
    void noteOutsideChangeProblem(const QString &message);

    static constexpr int kFindCountDelayMs = 200;
    static constexpr int kPreviewRefreshDelayMs = 300;
    static constexpr int kExternalReloadDelayMs = 250;

Q_SIGNALS:
    void changed();
    void previewRefreshTokenChanged();
    void previewModeChanged();
    void findBarChanged();
    void bigMatchChanged();

private:
    void onBufferEvent(const EditorBufferEvent &event);
    void syncFromBuffer();
    void countMatches();
    // From the selection's end forward, or from its start backward.
    void findFromSelection(bool forward);
    void select(qsizetype location, qsizetype length);
    QString viewText() const;
    void setLastError(std::optional<QString> error);
    void handleExternalFileChange();
    // Big files.
    void startBigFind(bool forward);
    void startBigCount();
    qint64 bigSearchStart(bool forward) const;
    void dropBigSearches();

    std::shared_ptr<EditorBuffer> m_buffer;
    QPointer<QPlainTextEdit> m_textView;

    int m_caretLine = 1;
    int m_caretColumn = 1;
    bool m_isDirty = false;
    bool m_isIndexing = false;
    double m_indexingProgress = 0;
    EditorLineEnding m_lineEnding = EditorLineEnding::lf;
    TextEncoding m_encoding = TextEncoding::utf8;
    qint64 m_byteSize = 0;
    qint64 m_lineCount = 0;
    bool m_externalChangeDetected = false;
    std::optional<QString> m_lastError;
    EditorPreviewMode m_previewMode = EditorPreviewMode::edit;
    int m_previewRefreshToken = 0;
    bool m_isShowingFindBar = false;
    bool m_isShowingReplaceBar = false;
    QString m_findQuery;
    QString m_replaceText;
    bool m_findRegex = false;
    bool m_findCaseSensitive = false;
    std::optional<int> m_findMatchCount;

    std::shared_ptr<BigFileEngine> m_big;
    std::optional<EditorRange> m_bigMatch;
    std::shared_ptr<BigFileSearchControl> m_bigFind;
    std::shared_ptr<BigFileSearchControl> m_bigCount;
    qint64 m_bigSearchBytes = 0;   // what the running searches look at, in all
    int m_bigStepsQueued = 0;      // presses of next (positive) or previous (negative) waiting
    QString m_bigCountedKey;       // what the shown count was counted for
    QTimer m_findProgressTimer;

    std::function<EditorOutsideChange::Action()> m_classify;
    // Stopped with the controller, so no pending pause runs after it.
    QTimer m_previewTimer;
    QTimer m_findCountTimer;
    QTimer m_externalTimer;
};

} // namespace orv
