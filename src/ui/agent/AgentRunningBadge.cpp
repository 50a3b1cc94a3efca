/*
 * Shows how long an agent run has lasted and offers a button to stop it. The label and the badge
 * each run a one-second timer between their show and hide events, and each tick works out the
 * elapsed time from the stored start time instead of counting ticks, so a pause while hidden
 * causes no drift. The badge passes its start time on to the label and feeds the elapsed seconds
 * to the stop button, which has no timer.
 */
#include "ui/agent/AgentRunningBadge.h"

#include "ui/agent/AgentRunClock.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace orv {

AgentElapsedLabel::AgentElapsedLabel(std::optional<QDateTime> startTime, qreal size, QWidget *parent)
    : QWidget(parent), m_startTime(std::move(startTime)), m_label(AgentViewKit::plainLabel({}, this)),
      m_timer(new QTimer(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    AgentViewKit::setFontSize(m_label, size, QFont::DemiBold, true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AgentElapsedLabel::tick);
    // Fills the text before the first show, so text() has an answer at once; the timer itself
    // starts only in showEvent.
    tick();
}

// A hidden clock does not tick: the toolbar keeps its badge all session, and a tick
// at rest is a wake-up a typed key may wait behind.
void AgentElapsedLabel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first timeout comes a full second after start(), so without this call a label shown
    // again would keep the time it had when it was hidden.
    tick();
    m_timer->start();
}

void AgentElapsedLabel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void AgentElapsedLabel::setStartTime(std::optional<QDateTime> startTime)
{
    m_startTime = std::move(startTime);
    tick();
}

QString AgentElapsedLabel::text() const
{
    return m_label->text();
}

// The pace derived from the elapsed time picks the colour, and the normal pace is faded to 0.8 so
// that a slower run stands out. The accessible name is set on this outer widget and repeats the
// text, so it must change with it at each tick.
void AgentElapsedLabel::tick()
{
    const double elapsed = AgentRunClock::elapsed(m_startTime, QDateTime::currentDateTimeUtc());
    const QString formatted = AgentRunClock::format(elapsed);
    m_label->setText(formatted);
    const AgentRunClock::Pace pace = AgentRunClock::pace(elapsed);
    QColor color = AgentViewKit::namedColor(AgentRunClock::labelColor(pace));
    if (pace == AgentRunClock::Pace::normal)
        color = withAlpha(color, 0.8);
    OrvTheme::setTextColor(m_label, color);
    setAccessibleName(u"Executando há "_s + formatted);
}

AgentStopButton::AgentStopButton(bool compact, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_button(new QToolButton(this)), m_compact(compact)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setObjectName(u"agentStopButton"_s);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setToolTip(u"Interromper a execução do agente"_s);
    m_button->setCursor(Qt::PointingHandCursor);
    AgentViewKit::setFontSize(m_button, compact ? 10 : 11, QFont::DemiBold);
    // The lambda holds its own copy of the action. Calling an empty std::function would throw,
    // hence the check before the call.
    connect(m_button, &QToolButton::clicked, this, [action] {
        if (action)
            action();
    });
    // Gives the button its word, icon and colours before any tick. m_style is still empty here, so
    // the early return in setElapsed cannot skip this first pass.
    setElapsed(0);
}

void AgentStopButton::setElapsed(double seconds)
{
    const AgentRunClock::StopLook look = AgentRunClock::stopLook(AgentRunClock::pace(seconds));
    const QColor color = AgentViewKit::namedColor(look.color);
    // HexArgb keeps the alpha of the fill; a plain name() would drop it and paint the background
    // opaque. The padding is 2px 5px for a compact button and 3px 7px otherwise.
    QString style = u"QToolButton { color: %1; background: %2; border: none; border-radius: 5px; padding: %3px %4px; }"_s
                        .arg(color.name())
                        .arg(withAlpha(color, look.fillOpacity).name(QColor::HexArgb))
                        .arg(m_compact ? 2 : 3)
                        .arg(m_compact ? 5 : 7);
    // The look changes twice in a long run; a style sheet set again re-polishes the
    // button every second.
    if (style == m_style && m_button->text() == look.word)
        return;
    m_style = std::move(style);
    m_button->setText(look.word);
    m_button->setIcon(symbolIcon(u"xmark.circle.fill"_s, color));
    m_button->setStyleSheet(m_style);
}

QString AgentStopButton::word() const
{
    return m_button->text();
}

AgentRunningBadge::AgentRunningBadge(std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_label(new AgentElapsedLabel(std::nullopt, 11, this)),
      m_stop(new AgentStopButton(true, std::move(onCancel), this)), m_timer(new QTimer(this))
{
    setObjectName(u"agentRunningBadge"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(6);
    layout->addWidget(new MiniSpinner(this));
    layout->addWidget(m_label);
    layout->addWidget(m_stop);
    m_timer->setInterval(1000);
    // Only the stop button depends on this timer, since the label ticks by itself; the button
    // already shows the look for zero seconds until the first tick.
    connect(m_timer, &QTimer::timeout, this, &AgentRunningBadge::tick);
}

void AgentRunningBadge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tick();
    m_timer->start();
}

void AgentRunningBadge::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void AgentRunningBadge::setStartTime(std::optional<QDateTime> startTime)
{
    // Copy first, move second: in the other order the badge would keep a moved-from value and the
    // stop button would be timed from it.
    m_startTime = startTime;
    m_label->setStartTime(std::move(startTime));
    tick();
}

void AgentRunningBadge::tick()
{
    m_stop->setElapsed(AgentRunClock::elapsed(m_startTime, QDateTime::currentDateTimeUtc()));
}

} // namespace orv

#include "moc_AgentRunningBadge.cpp"
