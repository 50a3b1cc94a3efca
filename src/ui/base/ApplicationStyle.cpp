#include "ui/base/ApplicationStyle.h"

#include "ui/base/PaintBands.h"
#include "ui/base/SymbolIcons.h"

#include <QFrame>
#include <QPainter>
#include <QStyleOption>

namespace orv {

ApplicationStyle::ApplicationStyle(const QString &baseStyleName) : QProxyStyle(baseStyleName) {}

QIcon ApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    // The style's own icons may come from the theme, whose loader a thread may still use.
    awaitSymbolIcons();
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton: return symbolIcon(QStringLiteral("chevron.right"));
    case SP_ToolBarVerticalExtensionButton: return symbolIcon(QStringLiteral("chevron.down"));
    default: return QProxyStyle::standardIcon(icon, option, widget);
    }
}

void ApplicationStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    // A plain one-pixel divider is a filled row or column: drawn as a line, the engine
    // makes a span of every pixel and hands a long one to its thread pool.
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element == CE_ShapedFrame && frame && painter && !(frame->state & (State_Sunken | State_Raised))
        && frame->lineWidth == 1 && (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine)
        && !painter->testRenderHint(QPainter::Antialiasing)
        && painter->deviceTransform().type() <= QTransform::TxTranslate) {
        const QRect r = frame->rect;
        const QRect line = frame->frameShape == QFrame::HLine ? QRect(r.x(), r.y() + r.height() / 2, r.width() + 1, 1)
                                                              : QRect(r.x() + r.width() / 2, r.y(), 1, r.height() + 1);
        painter->fillRect(line, frame->palette.brush(QPalette::WindowText));
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ApplicationStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                          QPainter *painter, const QWidget *widget) const
{
    // A terminal's empty scroll bar cost a millisecond a frame, nearly all of it the
    // engine's hand-offs of the groove's long fills; the style sets its own clip, so the
    // bands are images.
    if (control == CC_ScrollBar && option && painter) {
        paintInImageBands(*painter, option->rect, [&](QPainter &band) {
            QProxyStyle::drawComplexControl(control, option, &band, widget);
        });
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace orv

#include "moc_ApplicationStyle.cpp"
