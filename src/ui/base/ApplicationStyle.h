#pragma once
// The application's style: the platform's own (by name), except the overflow buttons
// of tool and menu bars, which take a bundled symbol. Qt's icons for those buttons are
// PNG files, and the first PNG makes Qt load every image-format plugin (TIFF, WebP, MNG
// with their libraries, about 1.2 MB) to ask which one reads it: at start, for a button
// that rarely shows. Plain one-pixel dividers are filled rows or columns, and tall scroll
// bars are drawn in bands (see PaintBands.h). Installed once, before the first widget.
#include <QProxyStyle>

namespace orv {

class ApplicationStyle final : public QProxyStyle {
    Q_OBJECT
public:
    explicit ApplicationStyle(const QString &baseStyleName);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};

} // namespace orv
