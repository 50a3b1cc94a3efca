/*
 * Shows a shortcut on a button, with a warning line under it, and records a new one from the
 * keyboard. Starting to record makes the view an event filter on the whole application;
 * eventFilter() then turns each key press into a stored code and flags for m_logic. The Outcome
 * decides between redrawing and stopping, and changed is emitted only for a recorded combination.
 * After each step refresh() copies the state of m_logic into the widgets.
 */
#include "ui/settings/ShortcutRecorderView.h"

#include "app/HotKeyManager.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

namespace {

// The face: a rounded rectangle, accented while recording.
class RecorderButton : public QPushButton {
public:
    explicit RecorderButton(QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumWidth(120);
        QFont mono = scaledFont(font(), 12, QFont::Medium);
        mono.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        mono.setStyleHint(QFont::Monospace);
        setFont(mono);
    }
    bool recording = false;

    // Adds the 10 and 4 pixel insets that paintEvent() leaves around the text: a text 150 wide
    // asks for 170, while one 90 wide would need 110 and gets 120.
    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        return {std::max(120, text.width() + 20), text.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(recording ? OrvTheme::accentDim() : withAlpha(palette().color(QPalette::Mid), 0.15));
        p.setPen(recording ? QPen(OrvTheme::accent(), 1) : QPen(OrvTheme::border(), 0.5));
        p.drawRoundedRect(r, 5, 5);
        p.setPen(OrvTheme::textPrimary());
        p.drawText(rect().adjusted(10, 4, -10, -4), Qt::AlignCenter, text());
    }
};

} // namespace

ShortcutRecorderView::ShortcutRecorderView(qint64 keyCode, qint64 modifiers, QWidget *parent)
    : QWidget(parent), m_logic(keyCode, modifiers)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_button = new RecorderButton(this);
    m_button->setObjectName(QStringLiteral("shortcutRecorderButton"));
    column->addWidget(m_button, 0, Qt::AlignRight);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("shortcutRecorderWarning"));
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setFont(scaledFont(m_warning->font(), 10));
    OrvTheme::setTextColor(m_warning, OrvTheme::orange());
    column->addWidget(m_warning, 0, Qt::AlignRight);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_logic.isRecording())
            stopRecording();
        else
            startRecording();
    });
    refresh();
}

ShortcutRecorderView::~ShortcutRecorderView()
{
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

// The names do not match one to one: Qt's Control becomes kCommand and Meta becomes kControl, so
// Control+Shift gives kCommand | kShift. Other Qt flags, such as the keypad's, are dropped.
quint64 ShortcutRecorderView::storedModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= HotKeyManager::kCommand;
    if (modifiers & Qt::AltModifier)
        flags |= HotKeyManager::kOption;
    if (modifiers & Qt::MetaModifier)
        flags |= HotKeyManager::kControl;
    if (modifiers & Qt::ShiftModifier)
        flags |= HotKeyManager::kShift;
    return flags;
}

void ShortcutRecorderView::startRecording()
{
    m_logic.start();
    if (!m_monitoring) {
        // Installed last, so it sees each key before every other filter of the application.
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
    refresh();
}

void ShortcutRecorderView::stopRecording()
{
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    m_logic.stop();
    refresh();
}

void ShortcutRecorderView::refresh()
{
    // The cast holds because the constructor puts a RecorderButton in m_button.
    auto *button = static_cast<RecorderButton *>(m_button);
    button->recording = m_logic.isRecording();
    button->setText(m_logic.face());
    // The same combination as this keyboard types it.
    button->setToolTip(m_logic.isRecording() ? QString()
                                             : HotKeyManager::describe(m_logic.keyCode(), m_logic.modifiers()));
    // The size hint follows the text, and recording is a plain field whose change triggers no
    // repaint, so both are requested here.
    button->updateGeometry();
    button->update();
    m_warning->setText(m_logic.warning().value_or(QString()));
    m_warning->setVisible(m_logic.warning().has_value());
}

bool ShortcutRecorderView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_monitoring)
        return QWidget::eventFilter(watched, event);
    // Qt sends this before it matches a key against shortcuts. Accepting it makes the key arrive
    // as an ordinary KeyPress, so a combination already used by a menu can be recorded instead of
    // triggering it.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Releases are swallowed like the presses, so the focused widget never sees half a keystroke.
    if (event->type() == QEvent::KeyRelease)
        return true;
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const auto code = HotKeyManager::keyCodeForQtKey(key->key());
    const auto outcome = m_logic.handle(code ? std::optional<qint64>(*code) : std::nullopt,
                                        storedModifiers(key->modifiers()));
    switch (outcome) {
    case ShortcutRecorderLogic::Outcome::passedOver:
    case ShortcutRecorderLogic::Outcome::warned: refresh(); break;
    case ShortcutRecorderLogic::Outcome::stopped: stopRecording(); break;
    // Recording ends before the signal goes out, so a connected slot finds the filter removed and
    // the button showing the new combination.
    case ShortcutRecorderLogic::Outcome::recorded:
        stopRecording();
        Q_EMIT changed(m_logic.keyCode(), m_logic.modifiers());
        break;
    }
    // Keys that were passed over or warned about are consumed too, which keeps them out of the
    // focused widget.
    return true;
}

// Without this, a view hidden while recording would go on taking the application's keys.
void ShortcutRecorderView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_logic.isRecording())
        stopRecording();
}

} // namespace orv

#include "moc_ShortcutRecorderView.cpp"
