#pragma once
// The system's indeterminate progress indicator: twelve ticks around a square (10 × 10
// points, the smallest, unless told otherwise), the newest brightest and the older ones
// fading behind it. It turns only while shown, on a clock all spinners share. GUI
// thread only.
#include <QTimer>
#include <QWidget>

namespace orv {

class MiniSpinner final : public QWidget {
public:
    explicit MiniSpinner(QWidget *parent = nullptr, int size = 10);
    ~MiniSpinner() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace orv
