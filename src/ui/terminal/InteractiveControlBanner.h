#pragma once
// The strip above a terminal that shows its interactive control state: a background
// command of the agent waiting for an answer (offered to run here, in the tab's own
// shell), and an agent operating a program in this terminal, with the keyboard
// take-over. Takes no room when there is nothing to show.
//
// The banner follows the state's `changed` signal and calls its operations; running a
// command in the terminal is the host's: it connects runInTerminalRequested to the
// session's sendCommand. GUI thread only.
#include "terminal/InteractiveControlState.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace orv {

class ElidedLabel;
class TerminalSession;

// What the banner shows and what its buttons do; no widgets.
class InteractiveControlBannerLogic {
public:
    struct Waiting {
        QString title;
        QString question;
        QString command;
    };
    struct Operating {
        bool userHoldsKeyboard = false;
        QString symbol;
        QString title;
        std::optional<QString> lastAction; // only while the agent holds the keyboard
        QString buttonText;
        QString buttonToolTip;             // empty: none
        bool buttonHasShortcut = false;    // ⌘. takes the keyboard
    };

    explicit InteractiveControlBannerLogic(InteractiveControlState &state) : m_state(state) {}

    std::optional<Waiting> waiting() const;
    std::optional<Operating> operating() const;
    bool isEmpty() const { return !waiting() && !operating(); }

    // "Rodar aqui": clears the prompt first, then gives the command line to type into
    // the terminal's shell. Nothing when no prompt is pending.
    std::optional<QString> runHere();
    // "Dispensar": clears the prompt; the background command is not touched.
    void dismiss();
    // The operating section's button: takes the keyboard, or gives it back.
    void toggleKeyboard();

private:
    InteractiveControlState &m_state;
};

class InteractiveControlBanner : public QWidget {
    Q_OBJECT
public:
    // `state` is not owned; the banner empties itself if the state goes first.
    explicit InteractiveControlBanner(InteractiveControlState *state, QWidget *parent = nullptr);
    // Over a session: its control state, with "Rodar aqui" typed into its shell.
    static InteractiveControlBanner *forSession(TerminalSession *session, QWidget *parent = nullptr);
    ~InteractiveControlBanner() override;

Q_SIGNALS:
    // The host types `command` and a line end into the terminal's interactive shell.
    void runInTerminalRequested(const QString &command);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void runHere();

    // Reset when the state goes first.
    std::optional<InteractiveControlBannerLogic> m_logic;

    QWidget *m_waitingSection = nullptr;
    QLabel *m_waitingIcon = nullptr;
    QLabel *m_waitingTitle = nullptr;
    ElidedLabel *m_question = nullptr;

    QWidget *m_operatingSection = nullptr;
    QLabel *m_operatingIcon = nullptr;
    QLabel *m_operatingTitle = nullptr;
    ElidedLabel *m_lastAction = nullptr;
    QPushButton *m_keyboardButton = nullptr;
};

} // namespace orv
