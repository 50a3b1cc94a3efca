/*
 * Works out the image viewer's next state or layout from plain values and keeps nothing between
 * calls. Both zoom steps end in clampZoom, while previous, next and the position label all rest on
 * currentIndex. imageBox and contentSize take the same canvas and zoom, one for the picture and
 * one for the area it scrolls in.
 */
#include "ui/editor/ImageViewerLogic.h"

#include <QDir>

#include <Qt>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace orv::ImageViewerLogic {

double clampZoom(double zoom)
{
    return std::min(std::max(zoom, kMinZoom), kMaxZoom);
}

double zoomIn(double zoom)
{
    return clampZoom(zoom * kZoomStep);
}

double zoomOut(double zoom)
{
    return clampZoom(zoom / kZoomStep);
}

int rotateRight(int rotation)
{
    return (rotation + 90) % 360;
}

int rotateLeft(int rotation)
{
    // The remainder keeps its sign: 0 gives -90 and -270 gives -360 % 360 = 0, so the result stays
    // strictly between -360 and 360.
    return (rotation - 90) % 360;
}

bool isQuarterTurn(int rotation)
{
    // Remainder by 180, sign included: 270 gives 90 and -270 gives -90, both sideways, while 180
    // gives 0.
    const int rest = rotation - (rotation / 180) * 180;
    return rest == 90 || rest == -90;
}

QString zoomText(double zoom)
{
    return QString::number(std::lround(zoom * 100)) + u'%';
}

std::optional<qsizetype> currentIndex(const QStringList &folder, const QString &path)
{
    // Cleaning only edits the text, so "/a/./b.png" matches "/a/b.png" but a symbolic link does
    // not match its target.
    const QString target = QDir::cleanPath(path);
    for (qsizetype i = 0; i < folder.size(); ++i) {
        if (QDir::cleanPath(folder.at(i)) == target)
            return i;
    }
    return std::nullopt;
}

QString positionLabel(const QStringList &folder, const QString &path)
{
    if (const auto i = currentIndex(folder, path))
        return QString::number(*i + 1) + u'/' + QString::number(folder.size());
    if (folder.isEmpty())
        return u"—"_s;
    return u"1/"_s + QString::number(folder.size());
}

std::optional<QString> previous(const QStringList &folder, const QString &path)
{
    const auto i = currentIndex(folder, path);
    if (!i || *i < 1)
        return std::nullopt;
    return folder.at(*i - 1);
}

std::optional<QString> next(const QStringList &folder, const QString &path)
{
    const auto i = currentIndex(folder, path);
    if (!i || *i + 1 >= folder.size())
        return std::nullopt;
    return folder.at(*i + 1);
}

QSizeF imageBox(QSizeF canvas, double zoom, int rotation)
{
    // The margins stay 32 at every zoom: an 800 × 600 canvas at 1 gives 768 × 568, swapped to 568
    // × 768 for a quarter turn.
    const QSizeF box(std::max(canvas.width() * zoom - 32, 1.0), std::max(canvas.height() * zoom - 32, 1.0));
    return isQuarterTurn(rotation) ? box.transposed() : box;
}

QSizeF contentSize(QSizeF canvas, double zoom)
{
    return {std::max(canvas.width(), canvas.width() * zoom), std::max(canvas.height(), canvas.height() * zoom)};
}

KeyAction keyAction(int key, const QString &text, bool commandOrControl)
{
    if (commandOrControl)
        return KeyAction::none;
    switch (key) {
    case Qt::Key_Left:
        return KeyAction::previous;
    case Qt::Key_Right:
        return KeyAction::next;
    default:
        break;
    }
    // Matched by the typed text, not the key code, so the keyboard layout does not matter.
    if (text == u"0"_s)
        return KeyAction::fit;
    if (text == u"+"_s || text == u"="_s)
        return KeyAction::zoomIn;
    if (text == u"-"_s || text == u"_"_s)
        return KeyAction::zoomOut;
    if (text == u"r"_s || text == u"R"_s)
        return KeyAction::rotateRight;
    return KeyAction::none;
}

} // namespace orv::ImageViewerLogic
