#pragma once
// Reads the text of a screen region the user marked: the region as a JPEG for the
// model, the recognised text (Portuguese and English) after line assembly and noise
// stripping, and whether that text is good enough to send as text. The marking itself
// is the panel's overlay over grabScreen(); recognition blocks, so it runs off the GUI
// thread.
#include "quickassist/QuickAssistTypes.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace orv {

namespace ScreenOCRTextQuality {
struct Fragment {
    QString text;
    float confidence = 0;      // 0 … 1
    double normalizedArea = 0; // share of the image the piece covers
};
bool isUseful(const QString &text, const QList<Fragment> &fragments);
} // namespace ScreenOCRTextQuality

namespace ScreenOCR {

struct Result {
    QString text; // empty whenever textIsUseful is false
    QuickAssistScreenshot region;
    bool textIsUseful = false;
};

// One recognised line piece: its box normalised to 0 … 1 with the origin at the
// bottom left (a larger centre is higher up); no text when it had no candidate.
struct Observation {
    QRectF box;
    std::optional<QString> text;
    float confidence = 0;
};

struct Recognition {
    QString text;
    bool isUseful = false;
};

// The whole desktop as it stands now (X11 root window), for the overlay to freeze
// behind the selection; a null image where it cannot be read (Wayland).
QImage grabScreen();
// Encodes and recognises a marked region; none when the JPEG cannot be made.
std::optional<Result> resultFor(const QImage &region);
Recognition recognize(const QImage &image);
QString assemble(QList<Observation> observations);
QString stripPeripheralNoise(const QString &text);

} // namespace ScreenOCR

} // namespace orv
