#pragma once
// The system's indeterminate progress indicator: twelve ticks around a square (10 × 10
// points, the smallest, unless told otherwise), the newest brightest and the older ones
// fading behind it. It turns only while shown. GUI thread only.
#include <QTimer>
#include <QWidget>

namespace orv {

class MiniSpinner final : public QWidget {
public:
    explicit MiniSpinner(QWidget *parent = nullptr, int size = 10);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace orv
