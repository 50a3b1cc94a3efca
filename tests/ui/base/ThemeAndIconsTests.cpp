/*
 * Checks the shared look of the program: appearance palettes, theme colours, symbol icons, the
 * application style, painting in bands and work delayed until a window has painted. Many tests
 * draw the same thing twice, once by the plain route and once by the program's faster one, and
 * demand identical pixels. Palette, style, icon theme and fonts belong to the whole application,
 * so tests that change one put the old value back for those that follow. The tests with windows
 * wait for exposure and run the event loop, as painting and queued calls happen only there.
 */
#include "ui/base/SymbolIcons.h"
#include "ui/base/AfterFirstFrame.h"
#include "ui/base/ApplicationStyle.h"
#include "ui/base/Appearance.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/PaintBands.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QScrollBar>
#include <QStyleFactory>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QEvent>
#include <QIcon>
#include <QGlyphRun>
#include <QImage>
#include <QMenu>
#include <QLinearGradient>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QPalette>
#include <QThread>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/EventDrain.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// True as soon as one pixel is not fully transparent; a null pixmap has no pixels and gives false.
// The conversion makes the alpha readable whatever format the pixmap had.
bool hasInk(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

// Reads the application's palette anew, so it reports what is in force at the moment of the call.
bool isDarkWindow()
{
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

class Appearance : public ::testing::Test {
protected:
    // The appearance holds for the whole application, so a dark palette left here would colour
    // later tests.
    void TearDown() override { applyAppearance(AppearanceMode::system); }
};

TEST_F(Appearance, LightAndDarkSetAPaletteAndSystemRestoresThePlatformOne)
{
    // Makes sure the palette recorded next is the platform's, not one left by an earlier override.
    applyAppearance(AppearanceMode::system);
    const QPalette platform = QGuiApplication::palette();

    applyAppearance(AppearanceMode::dark);
    EXPECT_TRUE(isDarkWindow());
    // The colour functions are called again after the switch; a colour kept from before would
    // still be the old one.
    EXPECT_LT(OrvTheme::bg().lightnessF(), 0.5) << "theme colours follow the palette";
    EXPECT_GT(OrvTheme::textPrimary().lightnessF(), 0.5);

    applyAppearance(AppearanceMode::light);
    EXPECT_FALSE(isDarkWindow());
    EXPECT_LT(OrvTheme::textPrimary().lightnessF(), 0.5);

    // Going from dark back to system must not leave the dark palette behind.
    applyAppearance(AppearanceMode::dark);
    applyAppearance(AppearanceMode::system);
    // Compares the two roles that a leftover dark palette would change most visibly.
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), platform.color(QPalette::Window));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Text), platform.color(QPalette::Text));
}

TEST_F(Appearance, FromAnotherThreadItIsQueuedToTheGuiThread)
{
    // A light start makes the switch to dark visible.
    applyAppearance(AppearanceMode::light);
    QThread *worker = QThread::create([] { applyAppearance(AppearanceMode::dark); });
    worker->start();
    // Waiting blocks this thread without running its event loop, so the request stays queued and
    // the next check sees the palette untouched.
    worker->wait();
    delete worker;
    EXPECT_FALSE(isDarkWindow()) << "nothing changes off the GUI thread";
    // Delivers the queued call on the GUI thread, where the palette may be changed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(isDarkWindow());
}

TEST(OrvThemeColours, AccentDimIsTheAccentAtTenPercent)
{
    const QColor accent = OrvTheme::accent();
    const QColor dim = OrvTheme::accentDim();
    // rgb() leaves the alpha out, so this compares the hue alone; the alpha is checked next, with
    // room for rounding.
    EXPECT_EQ(dim.rgb(), accent.rgb());
    EXPECT_NEAR(dim.alphaF(), accent.alphaF() * 0.1, 0.01);
}

TEST(GlassCard, FillsInsideTheRoundedShapeOnly)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in an inner block, so it has finished before the pixels are read.
        QPainter painter(&image);
        paintGlassCard(painter, QRectF(0, 0, 40, 40), 10);
    }
    // With a radius of 10 the corner's arc is centred on (10, 10). The middle of pixel (0, 0) is
    // about 13.4 away, well outside it.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner lies outside the radius";
    const int centreAlpha = qAlpha(image.pixel(20, 20));
    EXPECT_GT(centreAlpha, 0);
    EXPECT_LT(centreAlpha, 255) << "the fill is translucent";
}

// The tray menu's tab and folder marks (📁 📌 🌐) were empty boxes: no installed font
// had them. bootstrap installs a colour emoji font, and menus fall back to it.
TEST(EmojiFallback, TheTrayMenusMarksComeFromAColourEmojiFont)
{
    // Only its font is needed: it is the one a menu falls back from.
    QMenu menu;
    for (const char32_t mark : {U'\U0001F4C1', U'\U0001F4CC', U'\U0001F310'}) {
        SCOPED_TRACE(std::to_string(unsigned(mark)));
        // Ordinary text follows the mark as in a real entry, so the layout must switch fonts
        // within one line.
        QTextLayout layout(QString::fromUcs4(&mark, 1) + u" home"_s, menu.font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // These marks lie beyond U+FFFF and take two UTF-16 units each, so a range of two covers
        // the mark and leaves out the text after it.
        const QList<QGlyphRun> runs = layout.glyphRuns(0, 2);
        ASSERT_FALSE(runs.isEmpty());
        // Index 0 is a font's glyph for missing characters. value(0) also gives 0 for an empty
        // list, so that case fails the check instead of reading out of range.
        EXPECT_NE(runs.first().glyphIndexes().value(0), 0u) << "no glyph: an empty box";
        EXPECT_TRUE(runs.first().rawFont().familyName().contains(u"Emoji"_s))
            << runs.first().rawFont().familyName().toStdString();
    }
}

TEST(CursorOnHover, EachEnterSetsAndEachLeaveUnsetsOnce)
{
    QWidget window; // a window always keeps a cursor of its own; a child does not
    // Owned by the window, which deletes it at the end of the test.
    QWidget &widget = *new QWidget(&window);
    cursorOnHover(&widget, QCursor(Qt::PointingHandCursor));
    // The attribute tells whether the widget has a cursor of its own; installing the helper alone
    // must not set one.
    EXPECT_FALSE(widget.testAttribute(Qt::WA_SetCursor));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave); // a leave without an enter changes nothing
    EXPECT_FALSE(widget.testAttribute(Qt::WA_SetCursor));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&widget, &enter);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    // A second enter without a leave between must not be counted: one leave has to undo both.
    QApplication::sendEvent(&widget, &enter);
    QApplication::sendEvent(&widget, &leave);
    EXPECT_FALSE(widget.testAttribute(Qt::WA_SetCursor));
}

// Takes the desktop's icon theme out of the way, so that lookups must use the bundled drawings
// whatever is installed on the machine.
class SymbolIconsWithoutTheme : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_theme = QIcon::themeName();
        m_fallback = QIcon::fallbackThemeName();
        // Both names have to be replaced, because a fallback theme that exists would still supply
        // icons.
        QIcon::setThemeName(u"orv-test-no-such-theme"_s);
        QIcon::setFallbackThemeName(u"orv-test-no-such-theme"_s);
    }
    // The theme names are global to the application, so the saved ones are put back.
    void TearDown() override
    {
        QIcon::setThemeName(m_theme);
        QIcon::setFallbackThemeName(m_fallback);
    }

private:
    QString m_theme;
    QString m_fallback;
};

TEST_F(SymbolIconsWithoutTheme, EveryMappedSymbolDrawsFromTheBundledSvg)
{
    for (const QString &name : symbolNames()) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = symbolIcon(name);
        ASSERT_FALSE(icon.isNull());
        // An icon may be non-null and still draw nothing, hence the look at the pixels.
        EXPECT_TRUE(hasInk(icon.pixmap(16, 16)));
        EXPECT_TRUE(hasInk(symbolPixmap(name, 12, Qt::red, 2.0)));
    }
    // An unknown name is reported as missing by the query, but the icon call still returns
    // something that can be drawn.
    EXPECT_FALSE(hasSymbol(u"no.such.symbol"_s));
    EXPECT_TRUE(hasInk(symbolIcon(u"no.such.symbol"_s).pixmap(16, 16))) << "unmapped names get a placeholder";
}

// The bundled SVGs are drawn from one parsed document each instead of through Qt's SVG
// icon engine, which parsed them again for every size; the pixels must not change.
TEST_F(SymbolIconsWithoutTheme, BundledSymbolsLookAsQtsSvgEngineDrawsThem)
{
    for (const QString &file : {u"wifi"_s, u"gear"_s, u"sparkles"_s, u"terminal"_s}) {
        // Loading the SVG by file name goes through Qt's own icon engine and gives the picture to
        // match.
        const QIcon reference(u":/orv/icons/"_s + file + u".svg"_s);
        for (const int size : {9, 12, 16, 34}) {
            SCOPED_TRACE(QString(file + u" at "_s + QString::number(size)).toStdString());
            const QImage expected = reference.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
            // The symbol "gearshape" is drawn from gear.svg; the other three symbols are called
            // like their files. Both images are brought to the same format, as images of different
            // formats do not compare equal.
            const QImage drawn = symbolIcon(file == u"gear"_s ? u"gearshape"_s : file).pixmap(size, size).toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            // Two blank images would be equal as well, so the drawing must contain something
            // first.
            ASSERT_TRUE(hasInk(QPixmap::fromImage(drawn)));
            EXPECT_EQ(drawn, expected);
        }
    }
}

TEST(SymbolIcons, TableCoversTheSymbolsTheViewsName)
{
    // Every symbol a built view names; a missing row shows the placeholder instead.
    const QStringList used{
        u"terminal.fill"_s, u"folder.fill"_s, u"rectangle.split.2x2.fill"_s, u"arrow.triangle.branch"_s,
        u"chart.pie.fill"_s, u"message.fill"_s, u"doc.text.fill"_s, u"gear"_s, u"square.grid.2x2"_s,
        u"timeline.selection"_s, u"globe"_s, u"questionmark.bubble"_s, u"person.fill"_s, u"sparkles"_s,
        u"square.stack.3d.up"_s, u"square.stack.3d.up.slash"_s, u"xmark"_s, u"questionmark.circle"_s,
        u"checkmark.circle.fill"_s, u"xmark.circle.fill"_s, u"doc.on.doc"_s, u"text.alignleft"_s,
        u"arrow.clockwise"_s, u"folder"_s, u"doc"_s, u"clock.arrow.circlepath"_s, u"terminal"_s,
        u"shippingbox"_s, u"plus"_s, u"pin.fill"_s, u"pin.slash.fill"_s, u"clock"_s, u"doc.text"_s,
        u"folder.badge.plus"_s, u"gearshape"_s, u"trash"_s, u"trash.circle"_s, u"square.and.arrow.down"_s,
        u"square.on.square"_s, u"rectangle.split.1x2"_s, u"rectangle.split.1x2.fill"_s, u"rectangle.split.2x1"_s,
        u"rectangle.split.2x1.fill"_s, u"rectangle.split.2x2"_s, u"chevron.right"_s, u"camera.fill"_s,
        u"list.bullet.rectangle.portrait"_s, u"arrow.up.circle"_s, u"bolt.circle"_s, u"internaldrive"_s,
        u"speedometer"_s, u"wifi"_s,
        // the settings screen
        u"cpu"_s, u"waveform"_s, u"brain"_s, u"sparkle"_s, u"list.bullet.clipboard"_s, u"doc.on.clipboard"_s,
        u"bolt.badge.clock"_s, u"shippingbox.fill"_s, u"puzzlepiece.extension"_s, u"server.rack"_s, u"keyboard"_s,
        u"lock.shield"_s, u"hand.raised.square"_s, u"key"_s, u"checkmark.shield"_s, u"arrow.triangle.2.circlepath"_s,
        u"macwindow.on.rectangle"_s, u"circle.lefthalf.filled"_s, u"sun.max"_s, u"moon"_s, u"textformat.size"_s,
        u"plus.rectangle.on.rectangle"_s, u"bolt.horizontal.circle"_s, u"command"_s, u"wand.and.stars"_s,
        u"lock.trianglebadge.exclamationmark"_s, u"circle.fill"_s,
        u"exclamationmark.triangle.fill"_s, u"macwindow"_s, u"doc.badge.gearshape"_s, u"dock.rectangle"_s,
        // the git tab and the editor
        u"arrow.counterclockwise"_s, u"arrow.counterclockwise.circle"_s, u"arrow.down"_s, u"arrow.right"_s,
        u"arrow.down.to.line"_s, u"arrow.up.to.line"_s, u"arrow.left.circle"_s, u"arrow.right.circle.fill"_s,
        u"arrow.up.circle.fill"_s, u"arrow.up.forward"_s, u"arrow.up.forward.circle.fill"_s,
        u"arrow.triangle.turn.up.right.circle.fill"_s, u"arrow.right.doc.on.clipboard"_s, u"arrow.triangle.merge"_s,
        u"arrow.triangle.swap"_s, u"arrow.uturn.right"_s, u"bolt.fill"_s, u"calendar"_s, u"checkmark.seal.fill"_s,
        u"clock.badge.checkmark"_s, u"cloud.fill"_s, u"doc.circle.fill"_s, u"gauge.with.dots.needle.50percent"_s,
        u"lock.shield.fill"_s, u"minus"_s, u"pencil.circle.fill"_s, u"questionmark"_s,
        u"smallcircle.filled.circle.fill"_s, u"stopwatch"_s, u"tag.fill"_s, u"tray.and.arrow.up"_s, u"tray.full"_s,
        u"tray.full.fill"_s, u"xmark.octagon"_s};
    // The check does not stop at the first failure, so one run lists all the names that are
    // missing.
    for (const QString &name : used)
        EXPECT_TRUE(hasSymbol(name)) << name.toStdString();
}

// At start the theme is read on another thread; lookups made meanwhile wait for it and
// must find what lookups made on this thread alone find.
TEST(SymbolIcons, LookupsWhileTheThemeIsReadElsewhereFindWhatPlainLookupsFind)
{
    // Records which icon each symbol ended up with, in the order of the symbol names, so that two
    // passes can be compared as lists.
    const auto chosen = [] {
        QStringList names;
        for (const QString &name : symbolNames())
            names << symbolIcon(name).name(); // the theme icon taken, or empty for the bundled SVG
        return names;
    };
    // Starts the reading of the theme; the lookups on the next line follow at once, so they can
    // overlap with it.
    prepareSymbolIcons();
    const QStringList warmed = chosen();
    // The reading must have ended before the theme name is changed below, or it could run into the
    // change.
    awaitSymbolIcons();
    // Another theme and back: the answers kept for this one are dropped and looked up again.
    const QString theme = QIcon::themeName();
    // The lookup made under the other name forces the kept answers to be dropped; merely changing
    // the name and back could go unnoticed.
    QIcon::setThemeName(u"orv-test-other-theme"_s);
    (void)symbolIcon(u"gear"_s);
    QIcon::setThemeName(theme);
    // This second pass looks everything up again on this thread alone and must agree with the
    // first.
    EXPECT_EQ(warmed, chosen());
}

TEST(SymbolIcons, TintedPixmapKeepsTheShapeInTheNewColour)
{
    const QImage image = symbolPixmap(u"xmark"_s, 16, QColor(0, 200, 0), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Faint edge pixels are skipped: colours stored multiplied by a small alpha lose
            // precision and would blur the checks below.
            if (qAlpha(p) < 200)
                continue;
            ++inked;
            EXPECT_EQ(qRed(p), 0);
            EXPECT_EQ(qBlue(p), 0);
            // The bound lies below the 200 asked for and so leaves room for rounding, while red
            // and blue must be exactly zero.
            EXPECT_GT(qGreen(p), 150);
        }
    }
    // Without solid pixels the loop above would have checked nothing.
    EXPECT_GT(inked, 0);
}

} // namespace

// Qt's overflow icons of tool and menu bars are PNG files, and the first PNG made Qt load
// every image-format plugin at start, before any picture was shown.
TEST(ApplicationStyle, AWindowWithMenuAndToolBarsLoadsNoImagePlugin)
{
    // Looks for the folder name of Qt's image plugins among the files mapped into this process. If
    // the list cannot be opened, it reports none.
    const auto imagePluginsLoaded = [] {
        QFile maps(u"/proc/self/maps"_s);
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    };
    // Plugins already loaded stay mapped, so in that case this test could prove nothing.
    if (imagePluginsLoaded())
        GTEST_SKIP() << "an earlier test in this process loaded the image plugins";
    // Installed as the program does, for the whole application; the old style comes back.
    const QString platformStyle = QApplication::style()->name();
    // The application takes ownership of the style and deletes it when another is set, which is
    // why it is created with new and never deleted here.
    QApplication::setStyle(new ApplicationStyle(platformStyle));
    {
        QMainWindow window;
        window.menuBar()->addMenu(u"Arquivo"_s);
        window.addToolBar(u"Ferramentas"_s)->addAction(symbolIcon(u"gear"_s), u"Configurações"_s);
        window.show();
        QApplication::processEvents();
        // Checked after the window has been shown and its events handled, since the bars ask for
        // their overflow icons along the way.
        EXPECT_FALSE(imagePluginsLoaded());
        const QStyle *style = QApplication::style();
        // Not loading a plugin must not mean having no icon: both overflow buttons still need one.
        EXPECT_FALSE(style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).isNull());
        EXPECT_FALSE(style->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).isNull());
    }
    // Set only after the window in the inner block is gone; the name makes Qt build a new platform
    // style in place of the deleted one.
    QApplication::setStyle(platformStyle);
}

namespace {

// Gives every variant the same transparent canvas. The transform is set before the painting code
// runs, so that code sees the painter as it would inside a scaled or moved widget.
QImage paintedImage(QSize size, const QTransform &transform, const std::function<void(QPainter &)> &paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setTransform(transform);
    paint(painter);
    return image;
}

} // namespace

// Banded painting keeps each fill small for Qt's raster engine; a band's edge must leave
// no seam, double-painted row or missed stroke, under any transform and existing clip.
TEST(PaintBands, BandedShapesMatchShapesPaintedInOnePass)
{
    // The half-pixel origin gives antialiased edges, where a seam or a row painted twice would
    // show at once.
    const QRectF card(3.5, 2.5, 90, 150);
    const struct {
        const char *name;
        QTransform transform;
        QRect clip; // in the painter's coordinates; empty for none
    } cases[] = {
        {"plain", QTransform(), {}},
        {"translated", QTransform::fromTranslate(5, 9), {}},
        {"twice the pixels", QTransform::fromScale(2, 2), {}},
        {"half-pixel offset (painted once)", QTransform::fromTranslate(0.5, 0.5), {}},
        {"inside a clip", QTransform(), QRect(10, 30, 60, 57)},
    };
    // The ellipse's pen is 1.5 wide and centred on the outline, so it reaches 0.75 beyond the card
    // on each side. The bands are given the card alone, so this shows whether they cover the
    // overhang.
    const std::pair<const char *, std::function<void(QPainter &)>> shapes[] = {
        {"glass card", [&](QPainter &p) { paintGlassCard(p, card, 10); }},
        {"glass background", [&](QPainter &p) { paintGlassBackground(p, card, GlassMaterial::thick); }},
        {"ellipse", [&](QPainter &p) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setPen(QPen(Qt::red, 1.5));
             p.setBrush(QColor(0, 0, 255, 90));
             p.drawEllipse(card);
         }},
    };
    for (const auto &c : cases) {
        for (const auto &[shapeName, shape] : shapes) {
            // Sets the clip before any banding begins: the bands have to narrow it, not replace
            // it.
            const auto withClip = [&](QPainter &p, const std::function<void()> &draw) {
                // An empty rectangle stands for no clip; passing it on would hide the whole
                // drawing.
                if (!c.clip.isEmpty())
                    p.setClipRect(c.clip);
                draw();
            };
            // The canvas has room for the largest case: at twice the size the card ends at (3.5 +
            // 90) * 2 = 187 across and (2.5 + 150) * 2 = 305 down.
            const QImage direct = paintedImage({200, 320}, c.transform, [&](QPainter &p) {
                withClip(p, [&] { shape(p); });
            });
            // The same drawing as above but for the banding call, so a difference in pixels can
            // only come from the bands.
            const QImage banded = paintedImage({200, 320}, c.transform, [&](QPainter &p) {
                withClip(p, [&] { paintInRowBands(p, card, [&] { shape(p); }); });
            });
            EXPECT_EQ(banded, direct) << c.name << ", " << shapeName;
        }
    }
}

// Drawing that replaces the clip (as a style does) is banded through images: the same
// pixels as one pass, under the transforms a widget's painter may carry. (A widget's own
// clip, which such drawing cannot replace, is in the scroll bar test below.)
TEST(PaintBands, ImageBandsMatchDrawingThatSetsItsOwnClip)
{
    const QRect area(4, 3, 30, 250);
    const auto draw = [&](QPainter &p) {
        // Replaces the clip in force. A band marked by a clip on the painter would be undone here
        // and the whole area painted again, which translucent colours would show.
        p.setClipRect(area, Qt::ReplaceClip);
        // The gradient runs over the whole area, so a band that started it afresh would differ in
        // colour.
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, QColor(20, 120, 220, 200));
        gradient.setColorAt(1, QColor(220, 60, 20, 140));
        p.fillRect(area, gradient);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 160), 1));
        // The outline runs from 3 + 40.5 = 43.5 to 253 - 60.5 = 192.5, so its corners lie inside
        // the area and not at its ends.
        p.drawRoundedRect(QRectF(area).adjusted(2.5, 40.5, -2.5, -60.5), 6, 6);
    };
    const struct {
        const char *name;
        QTransform transform;
        qreal opacity;
    } cases[] = {
        {"plain", QTransform(), 1},
        {"translated", QTransform::fromTranslate(7, 11), 1},
        {"twice the pixels", QTransform::fromScale(2, 2), 1},
        {"half-pixel offset (drawn once)", QTransform::fromTranslate(0.5, 0.5), 1},
        {"translucent (drawn once)", QTransform(), 0.5},
    };
    for (const auto &c : cases) {
        // Sets the opacity before the drawing starts. Under opacity overlapping parts blend
        // differently in an image than directly, so that case is expected in one pass.
        const auto prepared = [&](QPainter &p, const std::function<void()> &then) {
            p.setOpacity(c.opacity);
            then();
        };
        // Leaves room for the doubled case, where the area ends at 34 * 2 = 68 across and 253 * 2
        // = 506 down.
        const QImage direct = paintedImage({80, 560}, c.transform, [&](QPainter &p) {
            prepared(p, [&] { draw(p); });
        });
        const QImage banded = paintedImage({80, 560}, c.transform, [&](QPainter &p) {
            prepared(p, [&] { paintInImageBands(p, area, draw); });
        });
        EXPECT_EQ(banded, direct) << c.name;
    }
}

// Tall scroll bars are drawn in bands: each must look exactly as the platform style
// draws it, at any size, position and clip.
TEST(ApplicationStyle, ScrollBarsLookAsThePlatformStyleDrawsThem)
{
    const QString platformStyle = QApplication::style()->name();
    ApplicationStyle ours(platformStyle);
    // A second, separate instance of the same platform style serves as the reference.
    std::unique_ptr<QStyle> base(QStyleFactory::create(platformStyle));
    ASSERT_TRUE(base);
    const struct {
        const char *name;
        Qt::Orientation orientation;
        int maximum;
        int value;
        qreal ratio;
        QRect region; // within the bar; empty for the whole bar
    } bars[] = {
        {"vertical, nothing to scroll", Qt::Vertical, 0, 0, 1, {}},
        {"vertical, a third down", Qt::Vertical, 900, 300, 1, {}},
        {"vertical, twice the pixels", Qt::Vertical, 900, 600, 2, {}},
        {"vertical, part of it repainted", Qt::Vertical, 900, 450, 1, QRect(0, 100, 12, 130)},
        {"horizontal", Qt::Horizontal, 900, 300, 1, {}},
    };
    for (const auto &b : bars) {
        QScrollBar bar(b.orientation);
        bar.setRange(0, b.maximum);
        bar.setValue(b.value);
        // The length of 420 makes the bar tall or wide, while the thickness is what the style
        // itself asks for.
        bar.resize(b.orientation == Qt::Vertical ? QSize(bar.sizeHint().width(), 420)
                                                 : QSize(420, bar.sizeHint().height()));
        const auto grab = [&](QStyle *style) {
            // A widget does not own a style set on it, so both styles are declared outside the
            // loop and outlive the bar.
            bar.setStyle(style);
            // Adds six pixels each way to the canvas: at ratio 1 that is a white margin of three
            // on every side, where paint that strays outside the bar would be seen.
            QImage image(bar.size() * b.ratio + QSize(6, 6), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(b.ratio);
            image.fill(Qt::white);
            // Drawing at (3, 3) instead of the origin makes a band that forgets the offset land in
            // the wrong place.
            bar.render(&image, QPoint(3, 3), b.region);
            return image;
        };
        // Each call sets its own style first, so it does not matter which of the two runs first.
        EXPECT_EQ(grab(&ours), grab(base.get())) << b.name;
    }
}

// Plain dividers are filled rows and columns: they must look exactly as the platform
// style draws them.
TEST(ApplicationStyle, DividersLookAsThePlatformStyleDrawsThem)
{
    const QString platformStyle = QApplication::style()->name();
    ApplicationStyle ours(platformStyle);
    std::unique_ptr<QStyle> base(QStyleFactory::create(platformStyle));
    ASSERT_TRUE(base);
    // Draws the same widget under the given style on white, so two results can differ only through
    // the style.
    const auto grab = [](QWidget &widget, QStyle *style) {
        widget.setStyle(style);
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        widget.render(&image);
        return image;
    };
    // Covers frames as thin as their line and thicker ones, where the line must lie in the same
    // row or column as the platform's. The sunken one is not a plain divider and checks that other
    // frames still look the same.
    const struct {
        const char *name;
        QFrame::Shape shape;
        QFrame::Shadow shadow;
        QSize size;
    } frames[] = {
        {"horizontal plain", QFrame::HLine, QFrame::Plain, {300, 1}},
        {"horizontal plain, taller than its line", QFrame::HLine, QFrame::Plain, {300, 6}},
        {"vertical plain", QFrame::VLine, QFrame::Plain, {1, 240}},
        {"vertical plain, wider than its line", QFrame::VLine, QFrame::Plain, {5, 240}},
        {"horizontal sunken", QFrame::HLine, QFrame::Sunken, {300, 3}},
    };
    for (const auto &f : frames) {
        QFrame frame;
        frame.setFrameShape(f.shape);
        frame.setFrameShadow(f.shadow);
        QPalette palette = frame.palette();
        // The translucent line colour matters: a row or pixel filled twice would come out darker
        // than the platform's.
        palette.setColor(QPalette::WindowText, QColor(200, 40, 40, 120));
        frame.setPalette(palette);
        frame.resize(f.size);
        EXPECT_EQ(grab(frame, &ours), grab(frame, base.get())) << f.name;
    }
}

namespace {

// Counts its paint events and draws nothing.
class PaintRecorder final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

TEST(AfterFirstFrame, RunsOnceAfterTheFirstWindowIsPainted)
{
    QObject context;
    PaintRecorder window;
    int runs = 0;
    // Stays at -1 until the callback runs, which keeps "never ran" apart from "ran before any
    // paint", which would be 0.
    int paintsWhenRun = -1;
    afterFirstFrame(&context, [&] {
        ++runs;
        // Notes the count at the moment of the call; read later, it would also include paints that
        // came afterwards.
        paintsWhenRun = window.paints;
    });
    // Gives a callback that is merely queued the chance to run too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "nothing is on screen yet";
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The callback may come a little after the exposure, so the test keeps the event loop running
    // until it has been called.
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }));
    EXPECT_GE(paintsWhenRun, 1) << "the window had painted";
    // Hiding and showing exposes the window again, which must not run the callback a second time.
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::drainPostedEvents(); // what a second expose would queue
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, RunsWithoutAWindowAndNeverAfterItsContextEnds)
{
    QObject context;
    bool ran = false;
    // This test shows no window, so the call has to come by another way than a paint.
    afterFirstFrame(&context, [&] { ran = true; });
    bool ranForGone = false;
    {
        QObject gone;
        // The context is destroyed at the end of this block, before the event loop gets a chance
        // to run the callback.
        afterFirstFrame(&gone, [&] { ranForGone = true; });
    }
    // Waits up to three seconds for the call whose context still lives. Both were registered
    // together, so by then the other would have had its chance too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 3000));
    EXPECT_FALSE(ranForGone);
}
