#pragma once
// The chat column of one WhatsApp account: a search field over the account's chats and
// the chats as rows (avatar, name, time, last message, unread count); choosing a row
// opens that chat for the whole WhatsApp interface. With nothing to list it shows the
// account's last chat-load error with "Tentar novamente", else a syncing notice. It
// loads nothing by itself except on that retry. Reads the store on the GUI thread.
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace orv {

class WhatsAppStore;

class WhatsAppChatListView final : public QWidget {
    Q_OBJECT
public:
    WhatsAppChatListView(WhatsAppStore &store, const QString &sessionId, QWidget *parent = nullptr);
    ~WhatsAppChatListView() override;

    QString sessionId() const { return m_sessionId; }
    // The ids of the rows shown, in order (tests, benchmarks).
    QStringList shownChatIds() const;
    void setSearch(const QString &text);

private:
    void refresh();
    void refreshHighlight();

    class Model;
    class Delegate;
    WhatsAppStore &m_store;
    const QString m_sessionId;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    Model *m_model = nullptr;
    QWidget *m_errorState = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_syncingState = nullptr;
};

} // namespace orv
