#pragma once
// The narrow column beside a terminal that lists the command blocks its session has
// recorded, newest first: status, command, a line of facts and, in an opened row, the
// output; copy and re-run per row.
//
// The panel follows one session's TerminalBlockRecorder (not owned) and keeps only
// which rows are open and which row is under the pointer. It runs nothing: re-run and
// close are requests its host answers (the host types the command into the same
// session with TerminalSession::sendCommand, and hides the panel). GUI thread only.
#include "terminal/TerminalBlock.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orv {

class ElidedLabel;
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

// The panel's texts and its set of open rows; no widgets.
class TerminalBlocksPanelLogic {
public:
    // The block count of the header; empty (no capsule) without blocks.
    static QString countText(qsizetype blockCount);
    static QString emptyTitle(bool shellIntegrationActive);
    static QString emptyHint(bool shellIntegrationActive);
    static QList<TerminalBlock> newestFirst(const QList<TerminalBlock> &blocks);

    bool isExpanded(const QUuid &id) const { return m_expanded.contains(id); }
    // Opens a closed row or closes an open one; other rows are untouched.
    void toggle(const QUuid &id);

private:
    QSet<QUuid> m_expanded;
};

// One row of the panel.
class TerminalBlockRow : public QFrame {
    Q_OBJECT
public:
    TerminalBlockRow(const TerminalBlock &block, bool expanded, QWidget *parent = nullptr);
    ~TerminalBlockRow() override;

    const TerminalBlock &block() const { return m_logic.block(); }
    void setBlock(const TerminalBlock &block, bool expanded);
    bool isExpanded() const { return m_expanded; }
    bool isHovering() const { return m_hovering; }

Q_SIGNALS:
    void toggleRequested(const QUuid &id);
    void rerunRequested(const orv::TerminalBlock &block);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void rebuildButtons();
    void perform(TerminalBlockRowLogic::Action action);

    TerminalBlockRowLogic m_logic;
    bool m_expanded = false;
    bool m_hovering = false;

    QWidget *m_statusHolder = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_agentMark = nullptr;
    ElidedLabel *m_command = nullptr;
    QWidget *m_meta = nullptr;
    QWidget *m_buttons = nullptr;
    QPlainTextEdit *m_output = nullptr;
};

class TerminalBlocksPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    // Rows are made as the list scrolls towards them, this many at a time.
    static constexpr int kRowBatch = 40;

    // `recorder` is not owned; the panel shows nothing once it is gone.
    explicit TerminalBlocksPanel(TerminalBlockRecorder *recorder, QWidget *parent = nullptr);
    // Over a session: its recorder, with a re-run typed into its shell (in whatever
    // folder the shell is in now). closeRequested is still the host's.
    static TerminalBlocksPanel *forSession(TerminalSession *session, QWidget *parent = nullptr);
    ~TerminalBlocksPanel() override;

    const TerminalBlocksPanelLogic &logic() const { return m_logic; }
    // The rows made so far, top to bottom.
    QList<TerminalBlockRow *> rows() const;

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

private:
    void refresh();
    void restyle();
    void toggle(const QUuid &id);
    void loadMoreIfNearEnd();

    QPointer<TerminalBlockRecorder> m_recorder;
    TerminalBlocksPanelLogic m_logic;
    int m_rowsWanted = kRowBatch;

    QLabel *m_headerIcon = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_close = nullptr;
    QFrame *m_divider = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<TerminalBlockRow *> m_rows;
};

} // namespace orv
