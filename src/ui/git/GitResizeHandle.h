#pragma once
// A strip that resizes its neighbours: it reports the start of a drag and, at every move,
// the translation since that start (after one pixel of movement). The owner adds the
// translation to the value it had at the start, so the divider follows the pointer.
// GUI thread.
#include <QPoint>
#include <QWidget>

namespace orv {

class GitResizeHandle : public QWidget {
    Q_OBJECT
public:
    enum class Look { vertical, horizontalGrip, verticalLine };
    GitResizeHandle(Qt::Orientation resizes, Look look, QWidget *parent = nullptr);

Q_SIGNALS:
    void dragStarted();
    void dragged(QPoint translation);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Look m_look;
    QPoint m_start;
    bool m_pressed = false;
    bool m_moving = false;
};

} // namespace orv
