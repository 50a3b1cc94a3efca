/*
 * Paints a ring of fading ticks whose position comes from one shared timer. Showing a spinner
 * joins it to the clock, hiding or destroying it takes it out, and the timer runs while at least
 * one spinner is joined. A timeout advances the step and asks the joined spinners to repaint;
 * paintEvent then reads the step.
 */
#include "ui/base/MiniSpinner.h"

#include "ui/base/OrvTheme.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace orv {

namespace {

constexpr int kTicks = 12;

// One clock for every spinner on screen: their ticks land in one wake-up and one
// repaint instead of one each; a list of refreshing rows shows dozens of spinners.
class SpinnerClock final : public QObject {
public:
    static SpinnerClock &shared()
    {
        if (!s_clock)
            s_clock = new SpinnerClock(QCoreApplication::instance());
        return *s_clock;
    }
    // Leaving never makes a clock: a spinner may outlive the application object.
    static void leave(MiniSpinner *spinner)
    {
        if (s_clock)
            s_clock->remove(spinner);
    }

    void join(MiniSpinner *spinner)
    {
        m_spinners.insert(spinner);
        if (!m_timer.isActive())
            m_timer.start();
    }
    void remove(MiniSpinner *spinner)
    {
        m_spinners.remove(spinner);
        if (m_spinners.isEmpty())
            m_timer.stop();
    }
    int step() const { return m_step; }

private:
    explicit SpinnerClock(QObject *parent) : QObject(parent)
    {
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Steps 0 to 11 at 80 ms each make one turn in 960 ms.
            m_step = (m_step + 1) % kTicks;
            for (MiniSpinner *spinner : std::as_const(m_spinners))
                spinner->update();
        });
    }

    // Becomes null when the application object deletes the clock, so a later leave finds nothing
    // to do.
    static inline QPointer<SpinnerClock> s_clock;
    QTimer m_timer;
    QSet<MiniSpinner *> m_spinners;
    int m_step = 0;
};

} // namespace

MiniSpinner::MiniSpinner(QWidget *parent, int size) : QWidget(parent)
{
    setFixedSize(size, size);
}

MiniSpinner::~MiniSpinner()
{
    // The clock holds raw pointers, so a spinner must be out of the set before it is gone.
    SpinnerClock::leave(this);
}

void MiniSpinner::showEvent(QShowEvent *)
{
    SpinnerClock::shared().join(this);
}

void MiniSpinner::hideEvent(QHideEvent *)
{
    SpinnerClock::leave(this);
}

void MiniSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal scale = width() / 10.0;
    const QColor base = OrvTheme::textSecondary();
    const int step = SpinnerClock::shared().step();
    for (int i = 0; i < kTicks; ++i) {
        const qreal angle = (i * 30.0) * M_PI / 180.0;
        // Steps since this tick was the newest: at step 2, tick 11 has age (2 - 11 + 12) % 12 = 3
        // and opacity 1 - 3/13, about 0.77. Adding kTicks keeps the remainder from going negative.
        const int age = (step - i + kTicks) % kTicks;
        painter.setPen(QPen(withAlpha(base, 1.0 - age / 13.0), 1.2 * scale, Qt::SolidLine, Qt::RoundCap));
        // Tick 0 points up and the others follow clockwise, as y grows downwards.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * 2.2 * scale, centre + direction * 4.6 * scale);
    }
}

} // namespace orv
