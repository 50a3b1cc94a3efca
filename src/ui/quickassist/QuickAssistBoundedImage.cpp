/*
 * Works out its size once, in the constructor, and fixes it there, so painting can stretch the
 * image over the whole widget without distorting it beyond the rounding to whole pixels. The hand
 * cursor and hints appear only with a tap callback.
 */
#include "ui/quickassist/QuickAssistBoundedImage.h"

#include "ui/base/OrvTheme.h"
#include "ui/quickassist/QuickAssistViewLogic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orv {

QuickAssistBoundedImage::QuickAssistBoundedImage(QImage image, qreal maxWidth, qreal maxHeight,
                                                 std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_image(std::move(image)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("quickAssistCapturedImage"));
    // Reads the size from m_image because `image` has already been moved from.
    const QSizeF size = QuickAssistViewLogic::boundedImageSize(QSizeF(m_image.size()), maxWidth, maxHeight);
    m_size = QSize(qRound(size.width()), qRound(size.height()));
    setFixedSize(m_size);
    setAccessibleName(QStringLiteral("Recorte da tela"));
    if (m_onTap) {
        setToolTip(QStringLiteral("Clique para ver no tamanho original"));
        setAccessibleDescription(QStringLiteral("Mostra a imagem no tamanho original"));
        setCursor(Qt::PointingHandCursor);
    }
}

QSize QuickAssistBoundedImage::sizeHint() const
{
    return m_size;
}

void QuickAssistBoundedImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    // The inset is half the 0.5 pen, so the outline's outer edge meets the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
    p.setClipPath(shape);
    p.drawImage(rect(), m_image);
    // Left on, the clip would cut away the outer half of the outline.
    p.setClipping(false);
    p.setPen(QPen(OrvTheme::border(), 0.5));
    p.drawPath(shape);
}

void QuickAssistBoundedImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the image before letting go cancels the click.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

} // namespace orv

#include "moc_QuickAssistBoundedImage.cpp"
