#pragma once
// A notice the user must see, in the main window: the active tab's agent error (the
// crash of the last session among them) as a strip with a close button, or the short
// status line of PanelState::showTransientStatus as a pill over the bottom of the
// window. It only shows the text it is given and reports the close. GUI thread.
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace orv {

class NoticeBanner final : public QWidget {
    Q_OBJECT
public:
    enum class Tone {
        error,  // a strip in the layout, red, closable
        status, // a pill laid over the content, neutral, goes by itself
    };

    explicit NoticeBanner(Tone tone, QWidget *parent = nullptr);

    // Shown while there is a text, hidden without.
    void setNotice(const std::optional<QString> &text);
    QString text() const;
    Tone tone() const { return m_tone; }
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tone m_tone;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace orv
