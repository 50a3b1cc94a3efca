#pragma once
// A small filled circle in one colour: the status mark of rows, cards and bars.
#include <QColor>
#include <QWidget>

namespace orv {

class StatusDot final : public QWidget {
public:
    StatusDot(const QColor &color, int diameter, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace orv
