#pragma once
// The card that asks what to do about a program a command of the agent's run lacks:
// use the suggested alternative, install it, or skip. It shows the request and hands
// the choice to `onAnswer` once; the run's own 90-second wait answers "skip" when
// nobody does, and the countdown line only mirrors that deadline. GUI thread.
#include "tools/ToolInstallCard.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

namespace orv {

class ToolInstallPromptView : public QWidget {
    Q_OBJECT
public:
    using AnswerHandler = std::function<void(ToolInstallResponse)>;

    ToolInstallPromptView(const MissingToolInfo &missingTool, AnswerHandler onAnswer, QWidget *parent = nullptr);

    const ToolInstallCard &card() const { return m_card; }
    int secondsRemaining() const { return m_countdown.secondsRemaining(); }
    // The first answer only; later clicks are ignored.
    void answer(ToolInstallResponse response);
    bool answered() const { return m_answered; }
    // The question was answered elsewhere: later clicks send nothing.
    void markAnswered() { m_answered = true; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ToolInstallCard m_card;
    AnswerHandler m_onAnswer;
    ToolInstallCountdown m_countdown;
    QTimer m_tick;
    QLabel *m_countdownLine = nullptr;
    bool m_answered = false;
};

} // namespace orv
