/*
 * Builds the window around one view and turns window events into calls on the controller. Escape
 * and the close button both end in close(), a settled resize in persistFrame(); the panel neither
 * saves nor hides by itself. The controller is held by reference and must outlive the panel.
 */
#include "ui/quickassist/QuickAssistPanel.h"

#include "quickassist/QuickAssistService.h"
#include "ui/quickassist/QuickAssistController.h"
#include "ui/quickassist/QuickAssistPanelGeometry.h"
#include "ui/quickassist/QuickAssistView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace orv {

QuickAssistPanel::QuickAssistPanel(QuickAssistController &controller, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_controller(controller)
{
    setObjectName(QStringLiteral("quickAssistPanel"));
    setWindowTitle(QStringLiteral("Quick Assist"));
    setMinimumSize(int(QuickAssistPanelGeometry::kMinimumWidth), int(QuickAssistPanelGeometry::kMinimumHeight));
    resize(int(QuickAssistPanelGeometry::kDefaultWidth), int(QuickAssistPanelGeometry::kDefaultHeight));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QuickAssistView(controller, this);
    layout->addWidget(m_view);
    // Each resize of the visible panel restarts this timer, so dragging an edge saves the frame
    // 600 ms after the last step instead of at every step.
    m_resizeSettled.setSingleShot(true);
    m_resizeSettled.setInterval(600);
    connect(&m_resizeSettled, &QTimer::timeout, this, [this] {
        // The panel may have been hidden while the timer was running.
        if (isVisible())
            m_controller.persistFrame();
    });
}

void QuickAssistPanel::keyPressEvent(QKeyEvent *event)
{
    // Escape that no control took closes the panel like the hot key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_controller.close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickAssistPanel::closeEvent(QCloseEvent *event)
{
    // The window's own close button: the panel is kept, only hidden.
    event->ignore();
    m_controller.close();
}

void QuickAssistPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A size set while the panel is hidden starts no save.
    if (isVisible())
        m_resizeSettled.start();
}

} // namespace orv

#include "moc_QuickAssistPanel.cpp"
