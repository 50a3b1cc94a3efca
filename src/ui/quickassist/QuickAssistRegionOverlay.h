#pragma once
// The screen-OCR region picker: a full-screen window over a frozen picture of the
// whole desktop (taken before it opens, so menus and tooltips stay as they were). A
// drag marks the region; Escape, a right click or a mark smaller than 4 pixels
// cancels. It closes itself and answers exactly once. GUI thread.
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

namespace orv {

class QuickAssistRegionOverlay : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QImage>)>;

    // Shows the overlay over `desktop` (the root window's picture, in device pixels).
    static QuickAssistRegionOverlay *pick(const QImage &desktop, Done done);

    QuickAssistRegionOverlay(QImage desktop, Done done, QWidget *parent = nullptr);
    ~QuickAssistRegionOverlay() override;

    // The part of the picture under `marked` (widget coordinates); none when too small.
    std::optional<QImage> crop(const QRect &marked) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void finish(std::optional<QImage> region);

    QImage m_desktop;
    Done m_done;
    std::optional<QPoint> m_anchor;
    QRect m_marked;
};

} // namespace orv
