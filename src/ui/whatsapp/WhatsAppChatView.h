#pragma once
// The conversation column of one chat: a header with the chat's name and kind and
// "Resumir com IA", the messages as bubbles (oldest first, following the newest as
// messages arrive) and a composer that sends a text. Loads the chat's messages when it
// is built and when it is switched to another chat; the draft, the sending state and
// the last send error belong to the view and survive a switch. Store updates are
// applied at most once a frame, as row insertions and removals of a painted list (a
// bubble's text is copied from its context menu or with Ctrl+C). GUI thread.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;

namespace orv {

class WhatsAppStore;
struct WAMessage;

class WhatsAppChatView final : public QWidget {
    Q_OBJECT
public:
    // `askAgent` takes the summary request (its tab's agent queue).
    WhatsAppChatView(WhatsAppStore &store, const QString &sessionId, const QString &chatId,
                     std::function<void(const QString &request)> askAgent, QWidget *parent = nullptr);
    ~WhatsAppChatView() override;

    QString sessionId() const { return m_sessionId; }
    QString chatId() const { return m_chatId; }
    // Another chat of the same account: loads it; keeps the draft and the send state.
    void setChatId(const QString &chatId);

    QString draft() const;
    void setDraft(const QString &text);
    bool isSending() const { return m_isSending; }
    std::optional<QString> sendError() const { return m_sendError; }
    void send();
    void askAgentSummarize();

    // The message ids of the bubbles shown, in order (tests, benchmarks).
    QStringList shownMessageIds() const;
    // Applies the store's messages now rather than at the next frame.
    void flushMessages();

private:
    void refreshHeader();
    void scheduleMessages();
    void refreshComposer();
    void copySelectedBubble();

    WhatsAppStore &m_store;
    const QString m_sessionId;
    QString m_chatId;
    std::function<void(const QString &)> m_askAgent;

    bool m_isSending = false;
    std::optional<QString> m_sendError;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    class Model;
    class Delegate;
    QListView *m_list = nullptr;
    Model *m_model = nullptr;
    QLabel *m_error = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QPushButton *m_sendButton = nullptr;

    bool m_firstDisplay = true;
    QTimer m_frame;
};

} // namespace orv
