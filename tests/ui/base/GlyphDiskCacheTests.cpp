/*
 * Checks two stores that spare the next run work done by this one: drawn icon images, and the list
 * of icon names a theme answered with. Images are looked up by name, pixel size and a fingerprint
 * of the SVG; they go from insert through save and a StoreWriter to a file that a second cache
 * object then reads. The theme's answers are bound to a stamp computed from the setup, the names
 * asked for and the theme's files. In both stores a file that is damaged or does not match yields
 * nothing at all, never a part.
 */
#include "ui/base/GlyphDiskCache.h"
#include "ui/base/ThemeIconAnswers.h"

#include "config/StoreWriter.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Draws a test image with antialiased edges, so that a round trip has to preserve partly
// transparent pixels too. The ellipse is one pixel wider than tall (14 by 13 at size 16), so
// exchanged rows and columns would show.
QImage glyph(int pixels, QColor colour)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0.5, 1.5, pixels - 2, pixels - 3));
    return image;
}

} // namespace

// A glyph kept by one run is found by the next only for the same SVG and size.
TEST(GlyphDiskCache, TheNextRunFindsWhatThisOneDrewForTheSameSvg)
{
    QTemporaryDir dir;
    // The "cache" folder does not exist yet, so saving has to create it.
    const QString path = dir.filePath(u"cache/glyphs.bin"_s);
    StoreWriter writer;
    const quint64 gear = GlyphDiskCache::fingerprintOf("<svg>gear</svg>");
    const QImage small = glyph(16, QColor(200, 30, 30, 180)), large = glyph(32, Qt::blue);
    {
        GlyphDiskCache first(path, &writer);
        // There is no file at this point: a first run is a plain miss, not an error.
        EXPECT_FALSE(first.find(u"gear"_s, 16, gear));
        first.insert(u"gear"_s, 16, gear, small);
        first.insert(u"gear"_s, 32, gear, large);
        first.save();
        // The second cache below reads the file from disk, so the write handed over by save has to
        // be finished first.
        writer.flush();
    }
    GlyphDiskCache next(path, &writer);
    EXPECT_EQ(next.find(u"gear"_s, 16, gear), small);
    EXPECT_EQ(next.find(u"gear"_s, 32, gear), large);
    // The image found must have exactly the size asked for; a kept 32 is not scaled down to serve
    // 24.
    EXPECT_FALSE(next.find(u"gear"_s, 24, gear)) << "another size is drawn";
    EXPECT_FALSE(next.find(u"gear"_s, 16, GlyphDiskCache::fingerprintOf("<svg>changed</svg>")))
        << "a changed SVG is drawn again";
    // The name counts too, even with the same size and fingerprint.
    EXPECT_FALSE(next.find(u"wifi"_s, 16, gear));

    // Nothing added: nothing is written.
    QFile::remove(path);
    // The file was removed just before, so a needless write would be seen by its coming back.
    // Lookups, whether they hit or miss, do not count as a change.
    next.save();
    writer.flush();
    EXPECT_FALSE(QFile::exists(path));
}

// A file cut short, of another format or Qt, or claiming more than it holds gives no
// glyph; the next save replaces it with a whole one.
TEST(GlyphDiskCache, AFileItCannotUseGivesNothingAndIsReplaced)
{
    const quint64 print = GlyphDiskCache::fingerprintOf("<svg/>");
    // With no path and no writer this cache lives in memory only and serves to produce encoded
    // bytes.
    GlyphDiskCache source(QString(), nullptr);
    source.insert(u"gear"_s, 16, print, glyph(16, Qt::red));
    source.insert(u"wifi"_s, 20, print, glyph(20, Qt::green));
    const QByteArray whole = source.encoded();
    // Shows that the intact bytes are accepted, so the refusals below come from the damage done to
    // them.
    ASSERT_EQ(GlyphDiskCache::decode(whole).size(), 2);

    // Builds the start of a file by hand, field by field in the order the decoder reads them, so
    // that one field at a time can be made wrong.
    const auto header = [](quint32 magic, quint32 format, const QString &qt, quint32 count) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Fixes the encoding of strings and numbers, whichever Qt runs the test.
        out.setVersion(QDataStream::Qt_6_4);
        out << magic << format << qt << count;
        return bytes;
    };
    // The header is right, but the glyph claims 16 by 16 pixels, which takes 16 * 16 * 4 = 1024
    // bytes, and brings only 16 * 15 * 4 = 960. Accepting it would mean reading past the end of
    // the data.
    const QByteArray withClaim = [&] {
        QByteArray bytes = header(0x4f525647, 1, QString::fromLatin1(qVersion()), 1);
        // Append keeps the header in front; WriteOnly would start again from an empty array.
        QDataStream out(&bytes, QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_4);
        out << u"gear/16"_s << print << qint32(16) << QByteArray(16 * 15 * 4, '\0'); // a row short
        return bytes;
    }();
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"empty", {}},
        {"cut inside a glyph", whole.left(whole.size() - 100)},
        {"cut inside the header", whole.left(10)},
        {"trailing bytes", whole + "x"},
        {"another format", header(0x4f525647, 2, QString::fromLatin1(qVersion()), 0)},
        {"another Qt", header(0x4f525647, 1, u"5.15.2"_s, 0)},
        {"not ours", header(0x89504e47, 1, QString::fromLatin1(qVersion()), 0)},
        {"more glyphs than it holds", header(0x4f525647, 1, QString::fromLatin1(qVersion()), 3)},
        {"pixels that do not fill the size", withClaim},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        // It is all or nothing. Cutting 100 bytes off the end damages only the last glyph, whose
        // pixels alone take at least 1024 bytes, yet the other one is refused with it.
        EXPECT_TRUE(GlyphDiskCache::decode(f.bytes).isEmpty());

        QTemporaryDir dir;
        const QString path = dir.filePath(u"glyphs.bin"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        // Closed so that the bytes are on disk when the cache reads the path.
        file.close();
        StoreWriter writer;
        GlyphDiskCache cache(path, &writer);
        // An unusable file makes the lookup miss, so the caller simply draws the icon.
        EXPECT_FALSE(cache.find(u"gear"_s, 16, print));
        cache.insert(u"gear"_s, 16, print, glyph(16, Qt::red));
        cache.save();
        writer.flush();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Exactly the one new glyph: nothing from the old bytes is carried over.
        EXPECT_EQ(GlyphDiskCache::decode(file.readAll()).size(), 1);
    }
}

// The theme's answers of one run serve the next only while nothing they depend on changed.
TEST(ThemeIconAnswers, AStampChangesWithTheThemesFilesSettingsAndNames)
{
    QTemporaryDir dir;
    const QString theme = dir.filePath(u"icons/Plain"_s);
    ASSERT_TRUE(QDir().mkpath(theme));
    QFile index(theme + u"/index.theme"_s);
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Plain\n");
    index.close();
    const ThemeIconAnswers::Setup setup{u"Plain"_s, u"hicolor"_s, {dir.filePath(u"icons"_s), u":/icons"_s}};
    const QStringList names{u"folder-symbolic"_s, u"folder"_s};
    const QByteArray first = ThemeIconAnswers::stamp(setup, names);
    // Equal inputs must give equal stamps, or no kept answer could ever be used again.
    EXPECT_EQ(ThemeIconAnswers::stamp(setup, names), first);

    ThemeIconAnswers::Setup other = setup;
    other.themeName = u"Other"_s;
    EXPECT_NE(ThemeIconAnswers::stamp(other, names), first);
    // The names asked for are part of the stamp, so a program that asks for other symbols does not
    // take over an old list.
    EXPECT_NE(ThemeIconAnswers::stamp(setup, {u"folder"_s}), first);

    // An update of the theme's index, then a cache made for it.
    ASSERT_TRUE(index.open(QIODevice::ReadWrite));
    // ReadWrite leaves the content as it is, so only the modification time changes. It is moved
    // back a minute because a rewrite right after the first could carry the same time and prove
    // nothing.
    ASSERT_TRUE(index.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    index.close();
    // Becomes the new reference, so that the next check sees the effect of the added file alone.
    const QByteArray touched = ThemeIconAnswers::stamp(setup, names);
    EXPECT_NE(touched, first);
    QFile cache(theme + u"/icon-theme.cache"_s);
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("cache");
    cache.close();
    EXPECT_NE(ThemeIconAnswers::stamp(setup, names), touched);
}

TEST(ThemeIconAnswers, OnlyAWholeFileWithTheSameStampIsRead)
{
    // The bytes themselves do not matter here: decoding only compares them with the stamp it is
    // given.
    const QByteArray stamp(32, 'a');
    const QStringList found{u"folder"_s, u"utilities-terminal-symbolic"_s};
    const QByteArray bytes = ThemeIconAnswers::encode(stamp, found);
    EXPECT_EQ(ThemeIconAnswers::decode(bytes, stamp), found);
    // An empty list is a valid answer and must stay distinct from no answer, which is an empty
    // optional.
    EXPECT_EQ(ThemeIconAnswers::decode(ThemeIconAnswers::encode(stamp, {}), stamp), QStringList());

    // Carries the right stamp, but announces 0xfffffff0 (4294967280) names and ends there. The
    // decoder has to refuse it rather than trust the count.
    QByteArray huge;
    {
        QDataStream out(&huge, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(0x4f525654) << quint32(1) << stamp << quint32(0xfffffff0);
    }
    const struct {
        const char *what;
        QByteArray bytes;
    } unusable[] = {
        {"another stamp", ThemeIconAnswers::encode(QByteArray(32, 'b'), found)},
        {"cut", bytes.left(bytes.size() - 3)},
        {"trailing bytes", bytes + "x"},
        {"foreign", QByteArray("not a theme answers file at all")},
        {"empty", QByteArray()},
        {"a count beyond any table", huge},
    };
    for (const auto &[what, broken] : unusable)
        EXPECT_FALSE(ThemeIconAnswers::decode(broken, stamp).has_value()) << what;
}
