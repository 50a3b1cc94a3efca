#pragma once
// An image drawn inside a box without ever being enlarged, its proportions kept, with
// rounded corners and a hairline outline; a click calls `onTap` when there is one.
// GUI thread.
#include <QImage>
#include <QWidget>

#include <functional>

namespace orv {

class QuickAssistBoundedImage : public QWidget {
    Q_OBJECT
public:
    QuickAssistBoundedImage(QImage image, qreal maxWidth, qreal maxHeight, std::function<void()> onTap = {},
                            QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    QSize m_size;
    std::function<void()> m_onTap;
};

} // namespace orv
