#include "quickassist/ScreenOCR.h"

#include "platform/ActiveWindowApp.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "quickassist/ContextScreenshot.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

#include <dlfcn.h>

#include <tesseract/capi.h>

namespace orv {

namespace {

constexpr double kRowTolerance = 0.012;

// Tesseract (with Leptonica, libcurl, libarchive, GnuTLS and the OpenMP runtime it brings,
// about 6 MB resident) is loaded on the first recognition, not at start: most sessions
// never mark a region.
struct TesseractLibrary {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit3) init = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessResultIteratorGetPageIterator) pageIterator = nullptr;
    decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
    decltype(&TessResultIteratorConfidence) confidence = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    void (*ompSetDynamic)(int) = nullptr;
    void (*ompSetNumThreads)(int) = nullptr;

    // Thread-safe: recognition runs on pool threads.
    static const TesseractLibrary *get()
    {
        static const TesseractLibrary *loaded = []() -> const TesseractLibrary * {
            void *handle = ::dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                qCWarning(OrvLog::general, "OCR library not loaded: %s", ::dlerror());
                return nullptr;
            }
            static TesseractLibrary library;
            const auto resolve = [](void *from, auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(from, name));
                return function != nullptr;
            };
            // Tesseract's own OpenMP runtime, already loaded beside it.
            void *omp = ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
            if (omp) {
                resolve(omp, library.ompSetDynamic, "omp_set_dynamic");
                resolve(omp, library.ompSetNumThreads, "omp_set_num_threads");
            }
            if (!resolve(handle, library.create, "TessBaseAPICreate") ||
                !resolve(handle, library.destroy, "TessBaseAPIDelete") ||
                !resolve(handle, library.init, "TessBaseAPIInit3") ||
                !resolve(handle, library.setImage, "TessBaseAPISetImage") ||
                !resolve(handle, library.recognize, "TessBaseAPIRecognize") ||
                !resolve(handle, library.iterator, "TessBaseAPIGetIterator") ||
                !resolve(handle, library.end, "TessBaseAPIEnd") ||
                !resolve(handle, library.text, "TessResultIteratorGetUTF8Text") ||
                !resolve(handle, library.pageIterator, "TessResultIteratorGetPageIterator") ||
                !resolve(handle, library.boundingBox, "TessPageIteratorBoundingBox") ||
                !resolve(handle, library.confidence, "TessResultIteratorConfidence") ||
                !resolve(handle, library.next, "TessResultIteratorNext") ||
                !resolve(handle, library.deleteIterator, "TessResultIteratorDelete") ||
                !resolve(handle, library.deleteText, "TessDeleteText")) {
                qCWarning(OrvLog::general, "OCR library incomplete");
                return nullptr;
            }
            return &library;
        }();
        return loaded;
    }
};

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
    const TesseractLibrary *tess = TesseractLibrary::get();
    if (!tess) {
        qCCritical(OrvLog::general, "OCR: Vision falhou — %s", "a biblioteca do Tesseract não foi carregada");
        return {};
    }
    // Tesseract asks for its worker threads by number; on a busy machine they spin
    // against each other and a region takes many times longer. Dynamic adjustment lets
    // the runtime hand out only the cores that are idle.
    if (tess->ompSetDynamic && tess->ompSetNumThreads) {
        tess->ompSetDynamic(1);
        tess->ompSetNumThreads(1);
    }
    const std::unique_ptr<TessBaseAPI, decltype(tess->destroy)> api(tess->create(), tess->destroy);
    if (tess->init(api.get(), nullptr, "por+eng") != 0) {
        qCCritical(OrvLog::general, "OCR: Vision falhou — %s", "os dados do Tesseract (por+eng) não foram encontrados");
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    tess->setImage(api.get(), rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    if (tess->recognize(api.get(), nullptr) != 0) {
        qCCritical(OrvLog::general, "OCR: Vision falhou — %s", "o reconhecimento não terminou");
        tess->end(api.get());
        return {};
    }
    const double width = rgb.width();
    const double height = rgb.height();
    QList<Observation> observations;
    QList<ScreenOCRTextQuality::Fragment> fragments;
    const std::unique_ptr<TessResultIterator, decltype(tess->deleteIterator)> it(tess->iterator(api.get()),
                                                                                 tess->deleteIterator);
    if (it) {
        do {
            const std::unique_ptr<char, decltype(tess->deleteText)> raw(tess->text(it.get(), tesseract::RIL_TEXTLINE),
                                                                        tess->deleteText);
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!raw || !tess->boundingBox(tess->pageIterator(it.get()), tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            const QString line = QString::fromUtf8(raw.get()).trimmed();
            if (line.isEmpty())
                continue;
            // Boxes as fractions of the image, the origin at the bottom left.
            const QRectF box(left / width, (height - bottom) / height, (right - left) / width, (bottom - top) / height);
            const float confidence = tess->confidence(it.get(), tesseract::RIL_TEXTLINE) / 100.0f;
            observations.append({box, line, confidence});
            fragments.append({line, confidence, box.width() * box.height()});
        } while (tess->next(it.get(), tesseract::RIL_TEXTLINE));
    }
    tess->end(api.get());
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
