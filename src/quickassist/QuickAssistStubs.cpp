// Bodies still to come; each moves to its own file as it is built.
#include "quickassist/ContextScreenshot.h"
#include "quickassist/QuickAssistFidelity.h"
#include "quickassist/QuickAssistFraming.h"
#include "quickassist/QuickAssistIntent.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistPrompt.h"
#include "quickassist/QuickAssistRecentsStore.h"
#include "quickassist/QuickAssistService.h"
#include "quickassist/QuickAssistTextDiff.h"
#include "quickassist/ScreenOCR.h"
#include "quickassist/QuickAssistProfileStore.h"

namespace orv {

// OCR, screenshot
bool ScreenOCRTextQuality::isUseful(const QString &, const QList<Fragment> &) { return false; }
namespace ScreenOCR {
// The empty braces build a null QImage, so a caller tells the lack of a picture by isNull().
QImage grabScreen() { return {}; }
std::optional<Result> resultFor(const QImage &) { return std::nullopt; }
Recognition recognize(const QImage &) { return {}; }
QString assemble(QList<Observation>) { return {}; }
// Keeps all lines, blank ones included, so the text comes out exactly as it went in.
QString stripPeripheralNoise(const QString &t) { return t; }
} // namespace ScreenOCR
namespace ContextScreenshot {
// Hands back the picture at its full size; QImage shares its pixels implicitly, so the return
// copies none of them.
QImage scaledDown(const QImage &i) { return i; }
std::optional<QuickAssistScreenshot> encode(const QImage &) { return std::nullopt; }
// Reads neither the area nor the list of rectangles and yields no screenshot, so a caller must
// test the optional before using it.
std::optional<QuickAssistScreenshot> captureScreen(const QRect &, const QList<QRect> &) { return std::nullopt; }
} // namespace ContextScreenshot

} // namespace orv

namespace orv {
QuickAssistService &QuickAssistService::shared() { static QuickAssistService *s = nullptr; return *s; }
} // namespace orv
