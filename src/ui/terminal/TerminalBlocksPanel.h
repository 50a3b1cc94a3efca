#pragma once
// The narrow column beside a terminal that lists the command blocks its session has
// recorded, newest first: status, command, a line of facts and, in an opened row, the
// output; copy and re-run per row; and a search over the commands and outputs that
// lists the matching blocks with the line that matched.
//
// The rows are a TerminalBlockListModel over one session's TerminalBlockRecorder (not
// owned), drawn by a delegate in a list view; the open rows' outputs are the only
// widgets. The panel runs nothing: re-run and close are requests its host answers (the
// host types the command into the same session with TerminalSession::sendCommand, and
// hides the panel). GUI thread only.
#include "terminal/TerminalBlock.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class QFrame;

namespace orv {

class TerminalBlockListModel;
class TerminalBlockRecorder;
class TerminalSession;

// What one row shows and what its actions do; no widgets.
class TerminalBlockRowLogic {
public:
    enum class StatusMark { running, unknown, succeeded, failed };
    enum class Tone { secondary, red, orange };
    enum class Action { copyCommand, copyOutput, copyBoth, rerun };

    struct MetaItem {
        QString text;
        Tone tone = Tone::secondary;
        QString toolTip;
        bool isFolder = false; // cut at its start when it does not fit
        bool operator==(const MetaItem &) const = default;
    };
    struct Button {
        QString symbol;
        QString toolTip;
        Action action;
        bool operator==(const Button &) const = default;
    };
    struct MenuEntry {
        QString title; // empty: a separator
        Action action = Action::copyCommand;
        bool enabled = true;
        bool operator==(const MenuEntry &) const = default;
    };

    explicit TerminalBlockRowLogic(TerminalBlock block, QString homeDirectory);

    const TerminalBlock &block() const { return m_block; }
    StatusMark statusMark() const;
    QString commandText() const;     // "(sem comando)" for an empty command
    bool showsAgentMark() const;     // run by the agent
    QList<MetaItem> metaItems() const;
    // The row's buttons: none unless the pointer is over the row or it is open.
    QList<Button> buttons(bool hovering, bool expanded) const;
    QList<MenuEntry> menuEntries() const;
    bool showsOutput(bool expanded) const { return expanded && !m_block.output.isEmpty(); }
    int commandMaximumLines(bool expanded) const { return expanded ? 0 : 2; }
    // The text an action copies; empty means the clipboard is left alone.
    QString copyText(Action action) const;

    // The duration of the facts line: hours, minutes and seconds in narrow units,
    // zero units left out ("1min 5s", "2min"), no fraction.
    static QString formatted(double seconds);

private:
    TerminalBlock m_block;
    QString m_homeDirectory;
};

// The panel's texts; no widgets.
class TerminalBlocksPanelLogic {
public:
    // The count of the header; empty (no capsule) without blocks. While searching:
    // the hits of all blocks ("2 de 12").
    static QString countText(qsizetype blockCount);
    static QString countText(qsizetype shown, qsizetype blockCount, bool searching);
    static QString emptyTitle(bool shellIntegrationActive);
    static QString emptyHint(bool shellIntegrationActive);
    static QString searchPlaceholder();
    static QString noHitsTitle();
    static QString noHitsHint(const QString &query);
};

class TerminalBlocksPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    // `recorder` is not owned; the panel shows nothing once it is gone.
    explicit TerminalBlocksPanel(TerminalBlockRecorder *recorder, QWidget *parent = nullptr);
    // Over a session: its recorder, with a re-run typed into its shell (in whatever
    // folder the shell is in now) unless the command guard blocks the line.
    // closeRequested is still the host's.
    static TerminalBlocksPanel *forSession(TerminalSession *session, QWidget *parent = nullptr);
    ~TerminalBlocksPanel() override;

    TerminalBlockListModel &model() const { return *m_model; }
    QListView *listView() const { return m_list; }
    // Where a row's action button is drawn, in the list's viewport; empty when the row
    // shows no such button now.
    QRect actionRect(const QModelIndex &index, TerminalBlockRowLogic::Action action) const;
    void setQuery(const QString &query);

Q_SIGNALS:
    // The host types the block's command into the same session.
    void rerunRequested(const orv::TerminalBlock &block);
    // forSession() refused to type a recorded line the command guard blocks; the reason
    // shows beside the panel.
    void rerunRefused(const QString &reason);
    // The host hides the panel.
    void closeRequested();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshChrome();
    void restyle();
    void perform(const QModelIndex &index, TerminalBlockRowLogic::Action action);
    void toggle(const QModelIndex &index);
    void syncOutputs();
    void showMenu(const QPoint &position);
    void tickSpinners();

    QPointer<TerminalBlockRecorder> m_recorder;
    TerminalBlockListModel *m_model = nullptr;
    class RowDelegate;
    RowDelegate *m_delegate = nullptr;

    QLabel *m_headerIcon = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_close = nullptr;
    QLineEdit *m_search = nullptr;
    QFrame *m_divider = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QListView *m_list = nullptr;
    QTimer m_searchDelay;
    QTimer m_spinner;
};

} // namespace orv
