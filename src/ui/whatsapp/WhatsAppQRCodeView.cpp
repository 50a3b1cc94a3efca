/*
 * Shows a QR code to scan on a painted card, with the account's label, the steps to follow and a
 * cancel button. The constructor and later updates share one path, setContent(), which decodes the
 * data URL, hands the image to CodeImage and switches between the code and a spinner. Cancelling
 * just calls the function given at construction; the view does not close itself.
 */
#include "ui/whatsapp/WhatsAppQRCodeView.h"

#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {
constexpr int kQrSide = 260;
} // namespace

// The code in a 260-point square: scaled without smoothing, so its modules keep hard
// edges, kept square, on white, in a rounded outline.
class WhatsAppQRCodeView::CodeImage final : public QWidget {
public:
    explicit CodeImage(QWidget *parent) : QWidget(parent) { setFixedSize(kQrSide, kQrSide); }
    // A null image is accepted and leaves the plain white square.
    void setImage(QImage image)
    {
        m_image = std::move(image);
        update();
    }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A quarter point is half the pen's width, so the outline, which is centred on this path,
        // stays inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath outline;
        outline.addRoundedRect(frame, 8, 8);
        // The clip rounds the corners of the white ground and the code. It is undone before the
        // outline is drawn, or it would cut off the pen's outer half.
        painter.save();
        painter.setClipPath(outline);
        painter.fillRect(rect(), Qt::white);
        if (!m_image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The longer side fills the square and the shorter one is centred: an image of 300 by
            // 200 becomes 260 by about 173, starting about 43 from the top.
            QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(kQrSide, kQrSide), Qt::KeepAspectRatio);
            const QRectF target(QPointF((kQrSide - size.width()) / 2, (kQrSide - size.height()) / 2), size);
            painter.drawImage(target, m_image);
        }
        painter.restore();
        painter.setPen(QPen(OrvTheme::border(), 0.5));
        painter.drawPath(outline);
    }

private:
    QImage m_image;
};

WhatsAppQRCodeView::WhatsAppQRCodeView(const QString &dataURL, const QString &label, std::function<void()> onCancel,
                                       QWidget *parent)
    : QWidget(parent), m_onCancel(std::move(onCancel))
{
    // Leaves the corners outside the rounded card unfilled.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *title = new QLabel(u"Escaneie no WhatsApp"_s, this);
    title->setObjectName(u"qrTitle"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(scaledFont(font(), 14, QFont::DemiBold));
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto *codeSlot = new QWidget(this);
    codeSlot->setFixedSize(kQrSide, kQrSide);
    auto *stack = new QStackedLayout(codeSlot);
    m_code = new CodeImage(codeSlot);
    m_code->setObjectName(u"qrImage"_s);
    auto *spinnerBox = new QWidget(codeSlot);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    m_spinner = new MiniSpinner(spinnerBox, 32);
    m_spinner->setObjectName(u"qrSpinner"_s);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The order sets the page numbers setContent() uses: 0 is the code, 1 the spinner.
    stack->addWidget(m_code);
    stack->addWidget(spinnerBox);
    column->addWidget(codeSlot, 0, Qt::AlignHCenter);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    m_connecting = new QLabel(this);
    m_connecting->setObjectName(u"qrConnecting"_s);
    m_connecting->setTextFormat(Qt::PlainText);
    m_connecting->setFont(scaledFont(font(), 12, QFont::Medium));
    lines->addWidget(m_connecting, 0, Qt::AlignHCenter);
    auto *steps = new QLabel(u"Abra WhatsApp > Configurações > Aparelhos conectados > Conectar um aparelho"_s, this);
    steps->setObjectName(u"qrSteps"_s);
    steps->setTextFormat(Qt::PlainText);
    steps->setWordWrap(true);
    steps->setAlignment(Qt::AlignHCenter);
    steps->setMaximumWidth(320);
    steps->setFont(scaledFont(font(), 11));
    OrvTheme::setTextColor(steps, OrvTheme::textSecondary());
    lines->addWidget(steps);
    column->addLayout(lines);

    m_cancel = new QPushButton(u"Cancelar"_s, this);
    m_cancel->setObjectName(u"qrCancel"_s);
    m_cancel->setFont(scaledFont(font(), 11));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);

    // Comes last because it needs the label, the code widget and its stack to exist.
    setContent(dataURL, label);
}

WhatsAppQRCodeView::~WhatsAppQRCodeView() = default;

void WhatsAppQRCodeView::setContent(const QString &dataURL, const QString &label)
{
    // The label goes in as it is: it is the account's own name, never translated.
    m_connecting->setText(u"Conectando \"%1\""_s.arg(label));
    QImage image = imageFromDataUrl(dataURL);
    // Asked before the image is moved away on the next line.
    const bool hasImage = !image.isNull();
    m_code->setImage(std::move(image));
    // The cast relies on the constructor giving the code widget's parent a QStackedLayout; another
    // layout there would break it.
    auto *stack = static_cast<QStackedLayout *>(m_code->parentWidget()->layout());
    stack->setCurrentIndex(hasImage ? 0 : 1);
}

// Takes what follows the last comma, so "data:image/png;base64,QUJD" yields "QUJD", and text
// without a comma is used whole. A null result means no usable image, which setContent() answers
// with the spinner.
QImage WhatsAppQRCodeView::imageFromDataUrl(const QString &dataURL)
{
    const QStringList pieces = dataURL.split(u',', Qt::SkipEmptyParts);
    const QString payload = pieces.isEmpty() ? dataURL : pieces.last();
    // Strict: a line break or a space inside the text is an error, not noise to skip.
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    // Bytes that decode but are not an image Qt can read also give a null image.
    return QImage::fromData(decoded.decoded);
}

void WhatsAppQRCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the card's edge within the widget.
    paintGlassCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
}

} // namespace orv

#include "moc_WhatsAppQRCodeView.cpp"
