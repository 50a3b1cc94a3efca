#pragma once
// The content of the Quick Assist panel: the header (source, recents, stop, close), the
// action chips with their Alt+Ctrl+digit shortcuts, the framing, reply-intent and
// follow-up bars, the result area (caption, status bodies, thread, editable draft with
// its fidelity warnings, explanation and word diff), the original text strip, the
// footer (instruction field, context chip, copy and write-back), and the layers over
// it all (toast, learning banner, sensitive-content card, enlarged capture).
//
// Everything is drawn from the service's state at each change; the view keeps only its
// few own states (the typed instruction, what is expanded), which a new presentation of
// the panel resets. While a request runs every control that starts one is disabled.
// GUI thread.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTextEdit;
class QPushButton;
class QScrollArea;
class QShortcut;
class QToolButton;
class QVBoxLayout;

namespace orv {

class QuickAssistController;
class QuickAssistService;
class QuickAssistRecentsStore;

class QuickAssistView : public QWidget {
    Q_OBJECT
public:
    QuickAssistView(QuickAssistController &controller, QWidget *parent = nullptr);
    ~QuickAssistView() override;

    // The view's own states.
    QString instruction() const;
    bool originalExpanded() const { return m_originalExpanded; }
    bool reviewExpanded() const { return m_reviewExpanded; }
    bool showDiff() const { return m_showDiff; }
    bool showOriginalCapture() const { return m_showOriginalCapture; }
    void setShowOriginalCapture(bool show);

    // Sends the typed instruction (Return in the field, the send button).
    void submit();
    // Writes the result back; closes the panel when a writing mode succeeded.
    void apply(bool submit);

    QLineEdit *instructionField() const { return m_instruction; }
    QTextEdit *draftEditor() const { return m_draftEditor; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void onFocusRequest();
    void rebuildHeader();
    void rebuildPrimaryBar();
    void rebuildFraming();
    void rebuildReplyIntents();
    void rebuildResult();
    void rebuildThread();
    void rebuildDraftSupport();
    void rebuildFollowUps();
    void rebuildOriginalStrip();
    void rebuildFooter();
    void rebuildLayers();
    void placeLayers();
    void showLocalToast(const QString &text);
    QWidget *emptyOrStatusBody(QWidget *parent);
    QWidget *turnView(const QString &request, const QString &response, const std::optional<QString> &review,
                      bool isRewrite, bool isLatest, QWidget *parent);
    QWidget *ocrSubjectCard(QWidget *parent);
    QString threadKey() const;

    QuickAssistController &m_controller;
    QuickAssistService &m_service;
    QuickAssistRecentsStore &m_recents;

    bool m_originalExpanded = false;
    bool m_reviewExpanded = false;
    bool m_showDiff = false;
    bool m_showOriginalCapture = false;
    int m_lastFocusRequest = 0;
    qsizetype m_lastTurnCount = 0;
    QString m_lastThreadKey;

    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_header = nullptr;
    QWidget *m_repair = nullptr;
    QWidget *m_working = nullptr;
    QHBoxLayout *m_primaryBar = nullptr;
    QWidget *m_framing = nullptr;
    QWidget *m_replyIntents = nullptr;
    QHBoxLayout *m_captionRow = nullptr;
    QWidget *m_resultBox = nullptr;
    QVBoxLayout *m_resultBoxLayout = nullptr;
    QScrollArea *m_resultScroll = nullptr;
    QVBoxLayout *m_thread = nullptr;
    QWidget *m_followUps = nullptr;
    QWidget *m_originalStrip = nullptr;
    QLineEdit *m_instruction = nullptr;
    QPushButton *m_send = nullptr;
    QHBoxLayout *m_footerRow = nullptr;
    QTextEdit *m_draftEditor = nullptr;
    QWidget *m_draftSupport = nullptr;
    QList<QShortcut *> m_actionShortcuts;
    QShortcut *m_stopShortcut = nullptr;
    QShortcut *m_retryShortcut = nullptr;
    QShortcut *m_copyShortcut = nullptr;
    QShortcut *m_applyShortcut = nullptr;
    QShortcut *m_sendShortcut = nullptr;

    QLabel *m_toast = nullptr;
    // The view's own toast ("Proposta restaurada"; the service keeps its toast to itself),
    // 1.8 s like the service's; a toast of the service's covers it.
    std::optional<QString> m_localToast;
    QTimer m_localToastTimer;
    QWidget *m_banner = nullptr;
    QWidget *m_sensitive = nullptr;
    QWidget *m_captureOverlay = nullptr;
    bool m_applying = false;
};

} // namespace orv
