#include "quickassist/ScreenOCR.h"

#include "platform/ActiveWindowApp.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "quickassist/ContextScreenshot.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>

#include <omp.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace orv {

namespace {

constexpr double kRowTolerance = 0.012;

} // namespace

bool ScreenOCRTextQuality::isUseful(const QString &text, const QList<Fragment> &fragments)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || fragments.isEmpty())
        return false;
    double area = 0;
    float confidence = 0;
    for (const Fragment &f : fragments) {
        area += std::max(f.normalizedArea, 0.0);
        confidence += f.confidence;
    }
    const float mean = confidence / float(fragments.size());
    const qsizetype characters = Graphemes::count(t);
    if (characters >= 48 && mean >= 0.35f)
        return true;
    return mean >= 0.5f && area >= 0.04 && fragments.size() >= 2 && characters > 15;
}

namespace ScreenOCR {

QImage grabScreen()
{
    const ActiveWindowApp::Pixels pixels =
        ActiveWindowApp::withShared([](ActiveWindowApp &x) { return x.grab(x.screenArea()); });
    if (pixels.width == 0)
        return {};
    return QImage(reinterpret_cast<const uchar *>(pixels.bgrx.constData()), pixels.width, pixels.height,
                  pixels.width * 4, QImage::Format_RGB32)
        .copy();
}

QString assemble(QList<Observation> observations)
{
    std::stable_sort(observations.begin(), observations.end(), [](const Observation &a, const Observation &b) {
        const double dy = std::abs(a.box.center().y() - b.box.center().y());
        if (dy > kRowTolerance)
            return a.box.center().y() > b.box.center().y();
        return a.box.left() < b.box.left();
    });
    QList<QStringList> lines;
    double previous = 0;
    bool first = true;
    for (const Observation &o : observations) {
        if (!o.text)
            continue;
        const double m = o.box.center().y();
        if (!first && std::abs(m - previous) <= kRowTolerance && !lines.isEmpty())
            lines.back().append(*o.text);
        else
            lines.append(QStringList{*o.text});
        previous = m;
        first = false;
    }
    QStringList joined;
    for (const QStringList &line : lines)
        joined.append(line.join(u' '));
    return joined.join(u'\n');
}

QString stripPeripheralNoise(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList kept;
    for (const QString &piece : text.split(separators)) {
        const QString lowered = piece.trimmed().toLower();
        if (lowered.isEmpty() || lowered == u"thinking" || lowered.startsWith(QStringLiteral("thought for ")) ||
            lowered.startsWith(QStringLiteral("planning next")))
            continue;
        kept.append(piece);
    }
    return kept.join(u'\n');
}

Recognition recognize(const QImage &image)
{
    if (image.isNull())
        return {};
    // Tesseract asks for its worker threads by number; on a busy machine they spin
    // against each other and a region takes many times longer. Dynamic adjustment lets
    // the runtime hand out only the cores that are idle.
    omp_set_dynamic(1);
    omp_set_num_threads(1);
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "por+eng") != 0) {
        qCCritical(OrvLog::general, "OCR: Vision falhou — %s", "os dados do Tesseract (por+eng) não foram encontrados");
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    if (api.Recognize(nullptr) != 0) {
        qCCritical(OrvLog::general, "OCR: Vision falhou — %s", "o reconhecimento não terminou");
        return {};
    }
    const double width = rgb.width();
    const double height = rgb.height();
    QList<Observation> observations;
    QList<ScreenOCRTextQuality::Fragment> fragments;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!raw || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            const QString line = QString::fromUtf8(raw.get()).trimmed();
            if (line.isEmpty())
                continue;
            // Boxes as fractions of the image, the origin at the bottom left.
            const QRectF box(left / width, (height - bottom) / height, (right - left) / width, (bottom - top) / height);
            const float confidence = it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
            observations.append({box, line, confidence});
            fragments.append({line, confidence, box.width() * box.height()});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.End();
    const QString text = stripPeripheralNoise(assemble(observations));
    return {text, ScreenOCRTextQuality::isUseful(text, fragments)};
}

std::optional<Result> resultFor(const QImage &region)
{
    const auto encoded = ContextScreenshot::encode(region);
    if (!encoded)
        return std::nullopt;
    const Recognition r = recognize(region);
    return Result{r.isUseful ? r.text : QString(), *encoded, r.isUseful};
}

} // namespace ScreenOCR

} // namespace orv
