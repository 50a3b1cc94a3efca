#pragma once
// The image viewer's rules without a window: zoom steps within 0.2 to 8 (1 = the
// picture fitted to the canvas less a 16-point margin), quarter turns, the position in
// the folder, the keys it answers, and the picture's box in a canvas. Pure.
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct ImageViewerState {
    double zoom = 1.0;
    int rotation = 0; // multiple of 90, strictly between -360 and 360
};

namespace ImageViewerLogic {
inline constexpr double kMinZoom = 0.2;
inline constexpr double kMaxZoom = 8.0;
inline constexpr double kZoomStep = 1.25;
inline constexpr int kDecodeMaxPixelSize = 4096;

double zoomIn(double zoom);
double zoomOut(double zoom);
double clampZoom(double zoom);
int rotateRight(int rotation);
int rotateLeft(int rotation);
bool isQuarterTurn(int rotation);
// "195%": × 100, halves away from zero.
QString zoomText(double zoom);

// Index of `path` in the folder's list (paths compared cleaned), if there.
std::optional<qsizetype> currentIndex(const QStringList &folder, const QString &path);
// "3/12"; "—" for an empty list; "1/N" when the path is not in it.
QString positionLabel(const QStringList &folder, const QString &path);
std::optional<QString> previous(const QStringList &folder, const QString &path);
std::optional<QString> next(const QStringList &folder, const QString &path);

// The picture's frame in a canvas of `canvas` points at `zoom`, before turning (a
// quarter turn swaps its sides so the turned picture still fits); at least 1 × 1.
QSizeF imageBox(QSizeF canvas, double zoom, int rotation);
// The scrolled content: the canvas, grown by the zoom above 1.
QSizeF contentSize(QSizeF canvas, double zoom);

enum class KeyAction { none, previous, next, fit, zoomIn, zoomOut, rotateRight };
// Ctrl (⌘) or Meta held: none, the key stays with the window.
KeyAction keyAction(int key, const QString &text, bool commandOrControl);
} // namespace ImageViewerLogic

} // namespace orv
