#pragma once
// A bar drawn on the translucent bar material: the browser toolbar, the preview header.
#include "ui/base/OrvTheme.h"

#include <QPainter>
#include <QWidget>

namespace orv {

class GlassBand final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlassBackground(p, rect(), GlassMaterial::regular);
    }
};

} // namespace orv
