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

#include <memory>
#include <optional>
#include <utility>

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

// The recognisers, lent out one per band. Loading the language models costs most of a
// second, so they stay loaded after first use; spares beyond the first are dropped
// when a while passes without a recognition. A worker that borrows from the pool
// holds it, so it goes with its owner or with the last worker, whichever is later.
class RecogniserPool;
std::shared_ptr<RecogniserPool> makeRecogniserPool();

// The whole desktop as it stands now (X11 root window), for the overlay to freeze
// behind the selection; a null image where it cannot be read (Wayland).
QImage grabScreen();
// Loads the pool's recognisers on worker threads ahead of a recognition (the overlay is
// up), so that the first region does not wait for the language models. Any thread.
void warmUp(const std::shared_ptr<RecogniserPool> &pool);
// Encodes and recognises a marked region; none when the JPEG cannot be made.
std::optional<Result> resultFor(const std::shared_ptr<RecogniserPool> &pool, const QImage &region);
Recognition recognize(const std::shared_ptr<RecogniserPool> &pool, const QImage &image);
QString assemble(QList<Observation> observations);
// Splits an image into at most `count` horizontal bands of similar ink, cutting only
// across rows of one flat colour, so that no line of text is cut; rows [first, second).
// One band covering the whole image when no such cut exists.
QList<std::pair<int, int>> bands(const QImage &image, int count);
QString stripPeripheralNoise(const QString &text);

} // namespace ScreenOCR

} // namespace orv
