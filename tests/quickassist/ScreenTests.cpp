#include "quickassist/ContextScreenshot.h"
#include "quickassist/ScreenOCR.h"
#include "quickassist/SurroundingContext.h"
#include "support/MappedLibraries.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

namespace orv {
namespace {

using ScreenOCR::Observation;

// Before main(): whatever the program links is mapped by now.
const bool kTesseractLinked = test::isLibraryMapped("libtesseract");

Observation piece(const char *text, double x, double midY)
{
    return {QRectF(x, midY - 0.01, 0.1, 0.02), QString::fromLatin1(text), 0.9f};
}

TEST(ScreenOCR, AssemblesRowsComparingEachPieceWithThePreviousOne)
{
    EXPECT_EQ(ScreenOCR::assemble({piece("b", 0.5, 0.5), piece("a", 0.1, 0.5119)}), QStringLiteral("a b"));
    EXPECT_EQ(ScreenOCR::assemble({piece("low", 0.1, 0.5), piece("high", 0.5, 0.5121)}), QStringLiteral("high\nlow"));
    EXPECT_EQ(ScreenOCR::assemble({piece("one", 0.1, 0.800), piece("two", 0.3, 0.790), piece("three", 0.5, 0.780)}),
              QStringLiteral("one two three"));
    Observation blank = piece("x", 0.3, 0.2);
    blank.text.reset();
    EXPECT_EQ(ScreenOCR::assemble({piece("a", 0.1, 0.5), blank, piece("b", 0.5, 0.5)}), QStringLiteral("a b"));
}

TEST(ScreenOCR, StripsAgentChatterLines)
{
    EXPECT_EQ(ScreenOCR::stripPeripheralNoise(QStringLiteral("Thinking\n  thought for 12s\r\nPlanning next steps\n"
                                                             "Thinking about it\n  thought\n\n  keep")),
              QStringLiteral("Thinking about it\n  thought\n  keep"));
}

TEST(ScreenOCR, UsefulnessThresholds)
{
    using F = ScreenOCRTextQuality::Fragment;
    const auto useful = [](int characters, QList<F> fragments) {
        return ScreenOCRTextQuality::isUseful(QString(characters, u'a'), fragments);
    };
    EXPECT_TRUE(useful(60, {F{{}, 0.4f, 0.01}}));
    EXPECT_FALSE(useful(30, {F{{}, 0.9f, 0.5}}));
    EXPECT_FALSE(useful(15, {F{{}, 0.6f, 0.025}, F{{}, 0.6f, 0.025}}));
    EXPECT_TRUE(useful(16, {F{{}, 0.6f, 0.025}, F{{}, 0.6f, 0.025}}));
    EXPECT_FALSE(useful(16, {F{{}, 0.6f, 0.0195}, F{{}, 0.6f, 0.0195}}));
    EXPECT_TRUE(useful(48, {F{{}, 0.35f, 0}}));
    EXPECT_FALSE(useful(47, {F{{}, 0.49f, 0}}));
    EXPECT_FALSE(useful(0, {F{{}, 1.0f, 1.0}}));
}

// A rendered page of Portuguese and English text, read back; the recognizer (6 MB of
// libraries) is loaded for it, not with the program.
TEST(ScreenOCR, ReadsARenderedRegion)
{
    EXPECT_FALSE(kTesseractLinked);
    QImage image(900, 260, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(30, 70), QStringLiteral("Reunião adiada para sexta-feira"));
    painter.drawText(QPoint(30, 140), QStringLiteral("The build failed at step three"));
    painter.drawText(QPoint(30, 210), QStringLiteral("Erro 42: conexão recusada"));
    painter.end();

    const auto result = ScreenOCR::resultFor(image);
    EXPECT_TRUE(test::isLibraryMapped("libtesseract"));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->textIsUseful);
    const QStringList lines = result->text.split(u'\n');
    ASSERT_EQ(lines.size(), 3) << result->text.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Reunião adiada"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("build failed"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("conexão"))) << lines[2].toStdString();
    EXPECT_EQ(result->region.mime, QStringLiteral("image/jpeg"));
    EXPECT_FALSE(result->region.base64JPEG.isEmpty());

    // A blank region reads nothing and is kept as the picture alone.
    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const auto empty = ScreenOCR::resultFor(blank);
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->textIsUseful);
    EXPECT_TRUE(empty->text.isEmpty());
}

TEST(ContextScreenshot, ScalesOnlyWidePictures)
{
    EXPECT_EQ(ContextScreenshot::scaledDown(QImage(1400, 900, QImage::Format_RGB32)).size(), QSize(1400, 900));
    EXPECT_EQ(ContextScreenshot::scaledDown(QImage(1401, 900, QImage::Format_RGB32)).width(), 1400);
    EXPECT_EQ(ContextScreenshot::scaledDown(QImage(2800, 1001, QImage::Format_RGB32)).size(), QSize(1400, 501));
    EXPECT_EQ(ContextScreenshot::scaledDown(QImage(1000, 3000, QImage::Format_RGB32)).size(), QSize(1000, 3000));
}

TEST(SurroundingContext, CutsAroundTheSelectionWithinTheBudget)
{
    QString before;
    for (int i = 0; i < 1000; ++i)
        before += QStringLiteral("palavra%1 ").arg(i % 10);
    const QString after(100, u'x');
    const auto [b, a] = SurroundingContext::window(before, after, 6000);
    EXPECT_EQ(a, after);
    EXPECT_TRUE(b.startsWith(QStringLiteral("…")));
    EXPECT_LE(b.size(), 5901);
    EXPECT_TRUE(before.endsWith(b.mid(1)));

    EXPECT_EQ(SurroundingContext::trimTail(QStringLiteral("um dois tres"), 9), QStringLiteral("um dois…"));
    EXPECT_EQ(SurroundingContext::trimHead(QStringLiteral("um dois tres"), 9), QStringLiteral("…tres"));

    // A selection range past the end keeps the whole value before it.
    const auto field = SurroundingContext::fromValue(QStringLiteral("abc"), {10, 2}, 100);
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->before, QStringLiteral("abc"));
    EXPECT_TRUE(field->after.isEmpty());

    // The probe finds a long selection whose line breaks differ after its first 40.
    const QString selection = QString(40, u's') + QStringLiteral(" fim da linha");
    const auto found = SurroundingContext::around(QStringLiteral("antes ") + QString(40, u's') +
                                                      QStringLiteral("\nfim\nda linha depois"),
                                                  selection, 1000, QuickAssistContext::Kind::document);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->before, QStringLiteral("antes "));
    EXPECT_EQ(SurroundingContext::removingComposer(QStringLiteral("ok"), QStringLiteral("ok ok")),
              QStringLiteral("ok ok"));
    EXPECT_EQ(SurroundingContext::removingComposer(QStringLiteral("oi!"), QStringLiteral("oi! e oi!")),
              QStringLiteral("oi! e "));
}

TEST(SurroundingContext, ParagraphAtTheCaret)
{
    const QString value = QStringLiteral("um\ndois tres\nquatro");
    EXPECT_EQ(SurroundingContext::paragraphAt(value, {5, 0}),
              (SurroundingContext::Paragraph{QStringLiteral("um\n"), QStringLiteral("dois tres"), QStringLiteral("\nquatro")}));
    EXPECT_EQ(SurroundingContext::paragraphAt(value, {value.size(), 0})->after, QString());
    EXPECT_FALSE(SurroundingContext::paragraphAt(QStringLiteral("texto\n"), {6, 0}).has_value());
    EXPECT_FALSE(SurroundingContext::paragraphAt(value, {0, 2}).has_value());
}

} // namespace
} // namespace orv
