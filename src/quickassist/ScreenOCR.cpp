/*
 * Reads the text in a picture of the screen with Tesseract, which is loaded at run time and called
 * through a table of function pointers. resultFor() encodes the region and then calls recognize(),
 * which turns it to grey, cuts it into horizontal bands and reads them in parallel, each with its
 * own recogniser from the RecogniserPool. The lines found are put in reading order, cleared of
 * noise and judged for usefulness. The pool keeps recognisers between calls, and a timer later
 * trims it to one.
 */
#include "quickassist/ScreenOCR.h"

#include "platform/ActiveWindowApp.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/SharedLibrary.h"
#include "quickassist/ContextScreenshot.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <tesseract/capi.h>

namespace orv {

namespace {

// A fraction of the image height: on a picture 1000 pixels high, centres up to 12 pixels apart
// count as one row.
constexpr double kRowTolerance = 0.012;

// Tesseract (with Leptonica, libcurl, libarchive, GnuTLS and the OpenMP runtime it brings,
// about 6 MB resident) is loaded on the first recognition, not at start: most sessions
// never mark a region.
struct TesseractLibrary {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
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
    // Optional, unlike the pointers above: it stays null when the OpenMP runtime is not found, and
    // readBand() tests it before the call.
    void (*ompSetMaxActiveLevels)(int) = nullptr;

    // Thread-safe: recognition runs on pool threads.
    static const TesseractLibrary *get()
    {
        // The initialiser of a static local runs once, and other threads wait for it. A null
        // result is kept as well, so a failed load is not tried again in this process.
        static const TesseractLibrary *loaded = []() -> const TesseractLibrary * {
            // The handle is not closed, because the pointers resolved from it are used until the
            // process ends.
            void *handle = ::dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                qCWarning(OrvLog::general, "OCR library not loaded: %s", ::dlerror());
                return nullptr;
            }
            static TesseractLibrary library;
            const auto resolve = [](void *from, auto &function, const char *name) {
                return SharedLibrary::bind(from, function, name);
            };
            // Tesseract's own OpenMP runtime, already loaded beside it.
            void *omp = ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
            // RTLD_NOLOAD only yields a handle to a library that is already in the process; it
            // does not load one.
            if (omp)
                resolve(omp, library.ompSetMaxActiveLevels, "omp_set_max_active_levels");
            // The chain stops at the first missing symbol, and get() then returns null, so callers
            // never see a partly filled table.
            if (!resolve(handle, library.create, "TessBaseAPICreate") ||
                !resolve(handle, library.destroy, "TessBaseAPIDelete") ||
                !resolve(handle, library.init, "TessBaseAPIInit2") ||
                !resolve(handle, library.setPageSegMode, "TessBaseAPISetPageSegMode") ||
                !resolve(handle, library.setSourceResolution, "TessBaseAPISetSourceResolution") ||
                !resolve(handle, library.clear, "TessBaseAPIClear") ||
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

// Two ways to pass: enough characters at a modest confidence, or a shorter text that is read well,
// covers some area and has several lines. 60 characters at a mean of 0.4 pass by the first; 20
// characters need a mean of 0.5, two fragments and 4% of the image.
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
    // Each fragment weighs the same whatever its length; the early return above rules out a
    // division by zero.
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
    // This QImage only borrows the buffer of pixels, which is gone when the function returns, so
    // copy() is needed to give the result its own memory.
    return QImage(reinterpret_cast<const uchar *>(pixels.bgrx.constData()), pixels.width, pixels.height,
                  pixels.width * 4, QImage::Format_RGB32)
        .copy();
}

// Boxes have their origin at the bottom left, so a larger y is higher on the screen and comes
// first. Inside one row the order is left to right; pieces of a row are joined by a space and rows
// by a line break.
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
        // The comparison is with the previous piece, not with the first of the row, so a slightly
        // slanted line holds together: centres at 0.500, 0.492 and 0.484 make one row although its
        // ends are 0.016 apart.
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
    // A carriage return followed by a line feed splits twice; the empty piece between them is
    // dropped below like other blank lines.
    static const QRegularExpression separators(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList kept;
    for (const QString &piece : text.split(separators)) {
        // Only the test uses the trimmed lower-case form; a kept line retains its case and
        // indentation. "thinking" must be the whole line, while the other two phrases match as
        // beginnings.
        const QString lowered = piece.trimmed().toLower();
        if (lowered.isEmpty() || lowered == u"thinking" || lowered.startsWith(QStringLiteral("thought for ")) ||
            lowered.startsWith(QStringLiteral("planning next")))
            continue;
        kept.append(piece);
    }
    return kept.join(u'\n');
}

namespace {

// The result of one band. Its boxes are already fractions of the whole image, so bands can simply
// be appended to each other. No observations without failed means that the band held no text.
struct BandReading {
    bool failed = false;
    QList<Observation> observations;
    QList<ScreenOCRTextQuality::Fragment> fragments;
};

} // namespace

struct RecogniserDeleter {
    // unique_ptr skips the deleter for null, and a non-null recogniser can only have come from the
    // loaded library, so get() is not null here.
    void operator()(TessBaseAPI *api) const { TesseractLibrary::get()->destroy(api); }
};
using Recogniser = std::unique_ptr<TessBaseAPI, RecogniserDeleter>;

// About 30 MB a recogniser.
class RecogniserPool {
public:
    // Marks a new recognition. The number it returns goes to the later trim(), which does nothing
    // if another recognition has begun since.
    quint64 begin()
    {
        std::lock_guard lock(m_mutex);
        return ++m_generation;
    }

    // Lends an idle recogniser or loads one; null means that loading failed. Whoever gets one must
    // hand it back through give(), or m_lent stays above 0 and trim() never frees anything.
    Recogniser take()
    {
        {
            std::lock_guard lock(m_mutex);
            // Counted before the load, so held() includes recognisers that are still loading; a
            // failed load takes the count back below.
            ++m_lent;
            if (!m_idle.empty()) {
                auto api = std::move(m_idle.back());
                m_idle.pop_back();
                return api;
            }
        }
        // Loads outside the lock, because reading the models is slow and would hold up the other
        // bands.
        auto api = load();
        if (!api) {
            std::lock_guard lock(m_mutex);
            --m_lent;
        }
        return api;
    }

    void give(Recogniser api)
    {
        // Drops the image and the results but keeps the models loaded, which is what makes reuse
        // worthwhile. It runs before the recogniser is back in the list, while no other thread can
        // take it.
        TesseractLibrary::get()->clear(api.get());
        std::lock_guard lock(m_mutex);
        --m_lent;
        m_idle.push_back(std::move(api));
    }

    int held()
    {
        std::lock_guard lock(m_mutex);
        return int(m_idle.size()) + m_lent;
    }

    // Frees all idle recognisers but one, provided that none is lent and no recognition began
    // after the given generation. A timer set for generation 4 does nothing once begin() has
    // returned 5; the timer of 5 does the work.
    void trim(quint64 generation)
    {
        // Declared outside the locked block so that the recognisers are destroyed after the mutex
        // is released.
        std::vector<Recogniser> spare;
        {
            std::lock_guard lock(m_mutex);
            if (generation != m_generation || m_lent != 0 || m_idle.size() < 2)
                return;
            spare.assign(std::make_move_iterator(m_idle.begin() + 1), std::make_move_iterator(m_idle.end()));
            // What remains past the first element are null pointers left by the move.
            m_idle.resize(1);
        }
    }

private:
    static Recogniser load()
    {
        const TesseractLibrary *tess = TesseractLibrary::get();
        if (!tess)
            return nullptr;
        Recogniser api(tess->create());
        // The packaged models are the recurrent ones alone; the legacy engine is only
        // loaded where no recurrent model exists.
        if (tess->init(api.get(), nullptr, "por+eng", tesseract::OEM_LSTM_ONLY) != 0 &&
            tess->init(api.get(), nullptr, "por+eng", tesseract::OEM_DEFAULT) != 0)
            return nullptr;
        // Screen regions hold panes and columns: let the layout analysis find blocks.
        tess->setPageSegMode(api.get(), tesseract::PSM_AUTO);
        return api;
    }

    std::mutex m_mutex;
    std::vector<Recogniser> m_idle;
    // Recognisers in use or being loaded.
    int m_lent = 0;
    quint64 m_generation = 0;
};

// Callers share the pool by shared_ptr because warm-up tasks keep it alive, while the trim timer
// only holds a weak_ptr.
std::shared_ptr<RecogniserPool> makeRecogniserPool()
{
    return std::make_shared<RecogniserPool>();
}

namespace {

constexpr int kMaxBands = 3;
constexpr int kFlatTolerance = 24; // grey levels a row may vary and still be background
constexpr int kMinBandInk = 60;    // rows of ink; smaller bands cost more than they save
constexpr auto kSpareLifetime = std::chrono::seconds(90);

// One band per processor thread up to three: 8 threads give 3, a single one gives 1.
int bandCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, kMaxBands);
}

// A picture that is already grey comes back sharing its pixels; a later change through the copy
// detaches it, so the caller's image is not altered.
QImage grayOf(const QImage &image)
{
    return image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
}

// Light text on a dark theme reads slower and worse: the engine retries dark lines
// inverted. Turning the whole region over once is cheaper.
void lightenBackground(QImage &gray)
{
    quint64 sum = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            sum += line[x];
    }
    // Compares the sum with 110 times the pixel count, which tests for a mean grey below 110
    // without a division.
    if (sum < quint64(gray.width()) * quint64(gray.height()) * 110)
        gray.invertPixels();
}

// Reads the rows from first up to but not including second. The image must be Grayscale8 and must
// outlive the call, since the recogniser is given a pointer into it.
BandReading readBand(RecogniserPool &pool, const QImage &gray, std::pair<int, int> rows)
{
    BandReading reading;
    const TesseractLibrary *tess = TesseractLibrary::get();
    if (!tess) {
        qCCritical(OrvLog::general, "OCR: Vision falhou — %s", "a biblioteca do Tesseract não foi carregada");
        reading.failed = true;
        return reading;
    }
    // Tesseract's network code asks OpenMP for four threads per step; under load they
    // spin against each other, and even idle the team set-up costs a fifth of a line's
    // time. Bands give the parallelism instead, so OpenMP runs none on this thread (the
    // setting belongs to the calling thread).
    if (tess->ompSetMaxActiveLevels)
        tess->ompSetMaxActiveLevels(0);
    // From here on each way out has to give the recogniser back.
    Recogniser api = pool.take();
    if (!api) {
        qCCritical(OrvLog::general, "OCR: Vision falhou — %s", "os dados do Tesseract (por+eng) não foram encontrados");
        reading.failed = true;
        return reading;
    }
    const int top = rows.first;
    // One byte per pixel, but the stride must be bytesPerLine(): QImage pads its rows to 4 bytes,
    // so a width of 101 has a stride of 104.
    tess->setImage(api.get(), gray.constScanLine(top), gray.width(), rows.second - top, 1, int(gray.bytesPerLine()));
    tess->setSourceResolution(api.get(), 96); // screen pixels
    if (tess->recognize(api.get(), nullptr) != 0) {
        qCCritical(OrvLog::general, "OCR: Vision falhou — %s", "o reconhecimento não terminou");
        reading.failed = true;
        pool.give(std::move(api));
        return reading;
    }
    const double width = gray.width();
    const double height = gray.height();
    {
        // The iterator points into the recogniser's results, so this block must end before give()
        // clears them.
        const std::unique_ptr<TessResultIterator, decltype(tess->deleteIterator)> it(tess->iterator(api.get()),
                                                                                     tess->deleteIterator);
        if (it) {
            // The iterator already stands on the first line, hence the test at the end. A continue
            // jumps to that test and so still moves on to the next line.
            do {
                const std::unique_ptr<char, decltype(tess->deleteText)> raw(
                    tess->text(it.get(), tesseract::RIL_TEXTLINE), tess->deleteText);
                int left = 0, lineTop = 0, right = 0, bottom = 0;
                if (!raw || !tess->boundingBox(tess->pageIterator(it.get()), tesseract::RIL_TEXTLINE, &left, &lineTop,
                                               &right, &bottom))
                    continue;
                const QString line = QString::fromUtf8(raw.get()).trimmed();
                if (line.isEmpty())
                    continue;
                // From band rows to image rows. In an image 1000 high, a line at 50 to 70 of a
                // band that starts at 400 becomes 450 to 470, and its box starts at 0.53 with a
                // height of 0.02.
                lineTop += top;
                bottom += top;
                // Boxes as fractions of the whole image, the origin at the bottom left.
                const QRectF box(left / width, (height - bottom) / height, (right - left) / width,
                                 (bottom - lineTop) / height);
                // Tesseract reports 0 to 100; the thresholds in isUseful() expect 0 to 1.
                const float confidence = tess->confidence(it.get(), tesseract::RIL_TEXTLINE) / 100.0f;
                reading.observations.append({box, line, confidence});
                reading.fragments.append({line, confidence, box.width() * box.height()});
            } while (tess->next(it.get(), tesseract::RIL_TEXTLINE));
        }
    }
    pool.give(std::move(api));
    return reading;
}

} // namespace

// Cuts the image into at most count bands of about equal ink, only in flat runs between rows of
// ink, so no line of text is split. The bands follow each other without gap or overlap from 0 to
// the height; there is always at least one, and fewer than asked if flat runs are missing.
QList<std::pair<int, int>> bands(const QImage &image, int count)
{
    const QImage gray = grayOf(image);
    const int h = gray.height();
    const int w = gray.width();
    if (count <= 1 || h == 0 || w == 0)
        return {{0, h}};
    std::vector<bool> ink(size_t(h), false);
    int inkRows = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *line = gray.constScanLine(y);
        const auto [lo, hi] = std::minmax_element(line, line + w);
        // A row is ink when its lightest and darkest pixels differ by more than the tolerance,
        // which works for dark and light backgrounds alike.
        ink[size_t(y)] = *hi - *lo > kFlatTolerance;
        inkRows += ink[size_t(y)] ? 1 : 0;
    }
    // 150 rows of ink allow 150 / 60 = 2 bands even if 3 were asked for.
    count = std::min(count, inkRows / kMinBandInk);
    if (count <= 1)
        return {{0, h}};
    // Rounded up: 500 rows of ink in 3 bands give a target of 167.
    const int target = (inkRows + count - 1) / count;
    QList<std::pair<int, int>> out;
    int top = 0;
    int seen = 0;
    int flatFrom = -1;
    for (int y = 0; y < h; ++y) {
        if (!ink[size_t(y)]) {
            if (flatFrom < 0)
                flatFrom = y;
            continue;
        }
        // An ink row after a flat run: cut in the middle of the run.
        if (flatFrom > top && seen >= target && out.size() + 1 < count) {
            // With flat rows 200 to 209 and ink again at 210 the cut falls at 205, which leaves a
            // margin for the text on both sides.
            const int cut = (flatFrom + y) / 2;
            out.append({top, cut});
            top = cut;
            seen = 0;
        }
        flatFrom = -1;
        ++seen;
    }
    out.append({top, h});
    return out;
}

// Returns at once. The tasks hold the pool by value, so it lives until they have run, and they
// load nothing when enough recognisers are held already.
void warmUp(const std::shared_ptr<RecogniserPool> &pool)
{
    // One recogniser per band, each loaded on its own worker.
    for (int i = 0; i < bandCount(); ++i) {
        QThreadPool::globalInstance()->start([pool] {
            if (pool->held() < bandCount()) {
                if (auto api = pool->take())
                    pool->give(std::move(api));
            }
        });
    }
}

// Blocks until all bands are read. A null image or one failed band gives the default Recognition,
// not a partial text.
Recognition recognize(const std::shared_ptr<RecogniserPool> &pool, const QImage &image)
{
    if (image.isNull())
        return {};
    QImage gray = grayOf(image);
    lightenBackground(gray);
    const quint64 generation = pool->begin();
    const auto parts = bands(gray, bandCount());
    // Sized before the threads start: each writes only its own element, so no lock is needed and
    // nothing moves in memory.
    std::vector<BandReading> readings(size_t(parts.size()));
    {
        // jthread joins when destroyed, so the end of this block waits for all helpers before
        // readings is used. The first band is read on the calling thread.
        std::vector<std::jthread> helpers;
        for (qsizetype i = 1; i < parts.size(); ++i)
            helpers.emplace_back([&readings, &pool, &gray, &parts, i] {
                readings[size_t(i)] = readBand(*pool, gray, parts[i]);
            });
        readings[0] = readBand(*pool, gray, parts[0]);
    }
    if (auto *app = QCoreApplication::instance()) {
        // The timer needs a thread with an event loop, which the calling thread may lack, so it is
        // started on the application's thread.
        QMetaObject::invokeMethod(
            app,
            [generation, weak = std::weak_ptr(pool)] {
                // A pool gone meanwhile took its recognisers with it.
                QTimer::singleShot(kSpareLifetime, QCoreApplication::instance(), [generation, weak] {
                    if (const auto held = weak.lock())
                        held->trim(generation);
                });
            },
            Qt::QueuedConnection);
    }
    QList<Observation> observations;
    QList<ScreenOCRTextQuality::Fragment> fragments;
    for (const BandReading &r : readings) {
        if (r.failed)
            return {};
        observations += r.observations;
        fragments += r.fragments;
    }
    // The length is judged after the noise is gone, while area and confidence still include the
    // lines that were removed.
    const QString text = stripPeripheralNoise(assemble(observations));
    return {text, ScreenOCRTextQuality::isUseful(text, fragments)};
}

// Encodes first, so a region that cannot be encoded costs no recognition. A text that is not
// useful is replaced by an empty string, but the screenshot is still returned.
std::optional<Result> resultFor(const std::shared_ptr<RecogniserPool> &pool, const QImage &region)
{
    const auto encoded = ContextScreenshot::encode(region);
    if (!encoded)
        return std::nullopt;
    const Recognition r = recognize(pool, region);
    return Result{r.isUseful ? r.text : QString(), *encoded, r.isUseful};
}

} // namespace ScreenOCR

} // namespace orv
