// The pairing card: which data URLs become the code and which leave the spinner, the
// connecting line, and the cancel button.
#include "ui/whatsapp/WhatsAppQRCodeView.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// A 3 x 2 two-colour bitmap, as small as a QR module grid gets.
QString qrPngBase64()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(2, 1, qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

struct QrDataUrlCase {
    const char *name;
    QString dataUrl;
    bool decodes;
};

TEST(WhatsAppQRCode, DecodesOnlyTheStrictBase64AfterTheLastComma)
{
    const QString png = qrPngBase64();
    const QrDataUrlCase cases[] = {
        {"png data url", u"data:image/png;base64,"_s + png, true},
        {"bare base64 without comma", png, true},
        {"more than one comma takes the last piece", u"data:x,junk,"_s + png, true},
        {"empty", QString(), false},
        {"header alone ends with its comma", u"data:image/png;base64,"_s, false},
        {"commas only", u",,,"_s, false},
        {"line feed inside the base64", u"data:image/png;base64,"_s + png.left(8) + u'\n' + png.mid(8), false},
        {"bytes that are no image", u"data:image/png;base64,"_s + QString::fromLatin1(QByteArray("not a png").toBase64()), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = WhatsAppQRCodeView::imageFromDataUrl(c.dataUrl);
        EXPECT_EQ(!image.isNull(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(image.size(), QSize(3, 2));
        }
    }
}

TEST(WhatsAppQRCode, ShowsTheCodeOrTheSpinnerAndCancelsOncePerPress)
{
    int cancels = 0;
    WhatsAppQRCodeView card(u"data:image/png;base64,"_s + qrPngBase64(), u"Pessoal"_s, [&] { ++cancels; });
    card.resize(400, 480);
    card.show();
    EXPECT_EQ(card.findChild<QLabel *>(u"qrConnecting"_s)->text(), u"Conectando \"Pessoal\""_s);
    EXPECT_TRUE(card.findChild<QWidget *>(u"qrImage"_s)->isVisible());
    EXPECT_FALSE(card.findChild<QWidget *>(u"qrSpinner"_s)->isVisible());

    // A small code is fitted to the 260-point square (260 x 173, centred) without
    // smoothing: right beside the edge of its first module the pixels stay pure.
    const QImage shot = card.findChild<QWidget *>(u"qrImage"_s)->grab().toImage();
    EXPECT_EQ(qGray(shot.pixel(85, 80)), 0);
    EXPECT_EQ(qGray(shot.pixel(88, 80)), 255);
    EXPECT_EQ(qGray(shot.pixel(85, 30)), 255); // above the code: the white background

    card.setContent(u"data:image/png;base64,"_s, QString());
    EXPECT_EQ(card.findChild<QLabel *>(u"qrConnecting"_s)->text(), u"Conectando \"\""_s);
    EXPECT_TRUE(card.findChild<QWidget *>(u"qrSpinner"_s)->isVisible());
    EXPECT_FALSE(card.findChild<QWidget *>(u"qrImage"_s)->isVisible());

    auto *cancel = card.findChild<QPushButton *>(u"qrCancel"_s);
    cancel->click();
    cancel->click();
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(cancel->isEnabled());
}

} // namespace
