#pragma once
// The clock of a running agent request: the elapsed label and the stop button, each
// redrawn once a second from the run's start time while shown, and the toolbar's running
// badge that joins a spinner, the label and the compact stop button. GUI thread.
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QToolButton;

namespace orv {

class AgentElapsedLabel : public QWidget {
    Q_OBJECT
public:
    AgentElapsedLabel(std::optional<QDateTime> startTime, qreal size, QWidget *parent = nullptr);
    void setStartTime(std::optional<QDateTime> startTime);
    QString text() const;
    // Redraws from the start time and the clock now (the timer calls it every second).
    void tick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<QDateTime> m_startTime;
    QLabel *m_label;
    QTimer *m_timer;
};

class AgentStopButton : public QWidget {
    Q_OBJECT
public:
    AgentStopButton(bool compact, std::function<void()> action, QWidget *parent = nullptr);
    void setElapsed(double seconds);
    QString word() const;

private:
    QToolButton *m_button;
    QString m_style;
    bool m_compact;
};

class AgentRunningBadge : public QWidget {
    Q_OBJECT
public:
    explicit AgentRunningBadge(std::function<void()> onCancel, QWidget *parent = nullptr);
    void setStartTime(std::optional<QDateTime> startTime);
    AgentElapsedLabel *label() const { return m_label; }
    AgentStopButton *stopButton() const { return m_stop; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();

    std::optional<QDateTime> m_startTime;
    AgentElapsedLabel *m_label;
    AgentStopButton *m_stop;
    QTimer *m_timer;
};

} // namespace orv
