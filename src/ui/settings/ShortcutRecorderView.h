#pragma once
// A button that shows a key combination and, once clicked, records the next key
// pressed with its modifiers (ShortcutRecorderLogic). While it records, every key
// press of the application comes here and goes nowhere else, Tab and Return included;
// hiding the control stops recording. It only records and reports: storing the
// combination and registering it are the business of the pane that embeds it, through
// `changed`. GUI thread.
#include "ui/settings/ShortcutRecorderLogic.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace orv {

class ShortcutRecorderView : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorderView(qint64 keyCode, qint64 modifiers, QWidget *parent = nullptr);
    ~ShortcutRecorderView() override;

    qint64 keyCode() const { return m_logic.keyCode(); }
    qint64 modifiers() const { return m_logic.modifiers(); }
    bool isRecording() const { return m_logic.isRecording(); }
    QPushButton *button() const { return m_button; }
    QLabel *warningLabel() const { return m_warning; }

    // The stored modifier flags of Qt's: Ctrl is command, Alt option, Meta control.
    static quint64 storedModifiers(Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    // A combination was recorded (never on Escape or a click that stops).
    void changed(qint64 keyCode, qint64 modifiers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startRecording();
    void stopRecording();
    void refresh();

    ShortcutRecorderLogic m_logic;
    QPushButton *m_button = nullptr;
    QLabel *m_warning = nullptr;
    bool m_monitoring = false;
};

} // namespace orv
