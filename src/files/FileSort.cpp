#include "files/FileSort.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <numeric>
#include <optional>

namespace orv {

QThreadPool &listingWorkers()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(QThread::idealThreadCount());
        return p;
    }();
    return *pool;
}

namespace {

// A big folder is ordered by several threads: its sort keys in chunks, then its
// chunks sorted side by side and merged.
constexpr qsizetype kSortParallelFrom = 16384;
constexpr qsizetype kSortChunk = 8192;

// `chunk` items a task; several threads from kSortParallelFrom items, or whenever the
// items are themselves big pieces of work (chunk 1).
template <class Work>
void sortInChunks(qsizetype count, Work work, qsizetype chunk = kSortChunk)
{
    QList<qsizetype> starts;
    for (qsizetype begin = 0; begin < count; begin += chunk)
        starts.append(begin);
    const auto run = [&](qsizetype begin) { work(begin, std::min(begin + chunk, count)); };
    if (starts.size() > 1 && (count >= kSortParallelFrom || chunk == 1))
        QtConcurrent::blockingMap(&listingWorkers(), starts, run);
    else
        std::for_each(starts.begin(), starts.end(), run);
}

// Sort keys once per entry: a collator compare per pair is too slow for big folders.
struct NameKeys {
    std::vector<std::optional<QCollatorSortKey>> keys;
    // The C locale has no case-insensitive collation: names compare case-folded, unit
    // by unit. Each keeps its folded form (a view of the name itself where folding
    // changes nothing, as for most names) and the eight units that follow the prefix
    // every name shares, packed high to low, so most comparisons are integer ones.
    // The arrays are left unfilled here and written by the chunks: filling them first
    // would fault their fresh pages in on one thread.
    struct View {
        const QChar *data;
        qsizetype size;
    };
    std::unique_ptr<View[]> folded;
    std::vector<std::vector<QString>> foldedCopies; // per chunk; views point into their text
    std::unique_ptr<std::array<quint64, 2>[]> heads;

    template <class NameAt>
    NameKeys(qsizetype count, NameAt nameAt)
    {
        if (QCollator().locale().language() == QLocale::C) {
            foldFor(count, nameAt);
            return;
        }
        keys.resize(size_t(count));
        sortInChunks(count, [&](qsizetype begin, qsizetype end) {
            QCollator collator; // one per thread: a collator is not shared between threads
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            collator.setNumericMode(false);
            for (qsizetype i = begin; i < end; ++i)
                keys[size_t(i)].emplace(collator.sortKey(nameAt(i)));
        });
    }

    template <class NameAt>
    void foldFor(qsizetype count, NameAt nameAt)
    {
        folded = std::make_unique_for_overwrite<View[]>(size_t(count));
        heads = std::make_unique_for_overwrite<std::array<quint64, 2>[]>(size_t(count));
        foldedCopies.resize(size_t((count + kSortChunk - 1) / kSortChunk));
        const auto foldOne = [&](qsizetype i) {
            const QString &name = nameAt(i);
            const bool plain = std::all_of(name.begin(), name.end(), [](QChar c) {
                return c.unicode() < 0x80 && !(c.unicode() >= u'A' && c.unicode() <= u'Z');
            });
            if (plain) {
                folded[size_t(i)] = View{name.constData(), name.size()};
            } else {
                std::vector<QString> &copies = foldedCopies[size_t(i / kSortChunk)];
                copies.push_back(name.toCaseFolded()); // a moved string keeps its text where it is
                folded[size_t(i)] = View{copies.back().constData(), copies.back().size()};
            }
        };
        if (count == 0)
            return;
        foldOne(0);
        std::atomic<qsizetype> shared = folded[0].size;
        sortInChunks(count, [&](qsizetype begin, qsizetype end) {
            qsizetype common = shared.load(std::memory_order_relaxed);
            for (qsizetype i = std::max<qsizetype>(begin, 1); i < end; ++i) {
                foldOne(i);
                const QStringView a = view(0), b = view(i);
                qsizetype n = 0;
                const qsizetype limit = std::min({common, a.size(), b.size()});
                while (n < limit && a[n] == b[n])
                    ++n;
                common = n;
            }
            qsizetype seen = shared.load(std::memory_order_relaxed);
            while (common < seen && !shared.compare_exchange_weak(seen, common, std::memory_order_relaxed)) {
            }
        });
        const qsizetype skip = shared.load();
        sortInChunks(count, [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                const QStringView name = view(i);
                std::array<quint64, 2> head{};
                // Units are never 0 in a name, so a shorter name's padding sorts it
                // before a longer one that starts alike, as the full compare does.
                for (qsizetype k = 0; k < 8 && skip + k < name.size(); ++k)
                    head[size_t(k / 4)] |= quint64(name[skip + k].unicode()) << (48 - 16 * (k % 4));
                heads[size_t(i)] = head;
            }
        });
    }

    QStringView view(qsizetype i) const { return QStringView(folded[size_t(i)].data, folded[size_t(i)].size); }

    bool less(qsizetype a, qsizetype b) const
    {
        if (!folded)
            return keys[size_t(a)]->compare(*keys[size_t(b)]) < 0;
        const auto &x = heads[size_t(a)];
        const auto &y = heads[size_t(b)];
        if (x != y)
            return x < y;
        return view(a).compare(view(b)) < 0;
    }
};

// Folders first whatever the order, then by the key; stable.
template <class IsFolder, class KeyLess>
std::vector<qsizetype> stableOrder(qsizetype count, FileSortOrder order, IsFolder isFolder, KeyLess keyLess)
{
    const bool descending = order == FileSortOrder::descending;
    std::vector<qsizetype> index(static_cast<size_t>(count));
    std::iota(index.begin(), index.end(), 0);
    const auto less = [&](qsizetype a, qsizetype b) {
        const bool aFolder = isFolder(a);
        const bool bFolder = isFolder(b);
        if (aFolder != bFolder)
            return aFolder;
        return descending ? keyLess(b, a) : keyLess(a, b);
    };
    sortInChunks(count, [&](qsizetype begin, qsizetype end) {
        std::stable_sort(index.begin() + begin, index.begin() + end, less);
    });
    if (count <= kSortChunk)
        return index;
    // Neighbouring runs merged pairwise, level by level, between two buffers. A stable
    // merge keeps the earlier run's entries first among equals, so the result is the one
    // stable sort would give. Each merge is cut into pieces that merge side by side: a
    // piece starts where the first k entries of the merge would end (found by bisection).
    // Left unfilled: the merges write every entry of it, on several threads.
    const auto spare = std::make_unique_for_overwrite<qsizetype[]>(index.size());
    qsizetype *from = index.data();
    qsizetype *to = spare.get();
    constexpr qsizetype kPiece = kSortChunk / 2;
    for (qsizetype run = kSortChunk; run < count; run *= 2) {
        struct Piece {
            qsizetype begin, middle, end; // the two runs
            qsizetype firstOut, lastOut;  // the part of their merge this piece writes
        };
        QList<Piece> pieces;
        for (qsizetype begin = 0; begin < count; begin += 2 * run) {
            const qsizetype middle = std::min(begin + run, count);
            const qsizetype end = std::min(begin + 2 * run, count);
            for (qsizetype k = 0; k < end - begin; k += kPiece)
                pieces.append({begin, middle, end, k, std::min(k + kPiece, end - begin)});
        }
        const qsizetype *in = from;
        qsizetype *out = to;
        // How many of the first `k` merged entries come from the first run.
        const auto fromFirst = [&](const Piece &p, qsizetype k) {
            const qsizetype n1 = p.middle - p.begin;
            const qsizetype n2 = p.end - p.middle;
            qsizetype lo = std::max<qsizetype>(0, k - n2);
            qsizetype hi = std::min(k, n1);
            while (lo < hi) {
                const qsizetype i = (lo + hi) / 2;
                if (less(in[p.middle + (k - i) - 1], in[p.begin + i]))
                    hi = i;
                else
                    lo = i + 1;
            }
            return lo;
        };
        sortInChunks(pieces.size(), [&](qsizetype first, qsizetype last) {
            for (qsizetype n = first; n < last; ++n) {
                const Piece &p = pieces.at(n);
                const qsizetype i0 = fromFirst(p, p.firstOut);
                const qsizetype i1 = fromFirst(p, p.lastOut);
                std::merge(in + p.begin + i0, in + p.begin + i1, in + p.middle + (p.firstOut - i0),
                           in + p.middle + (p.lastOut - i1), out + p.begin + p.firstOut, less);
            }
        }, 1);
        std::swap(from, to);
    }
    if (from != index.data())
        std::copy_n(from, index.size(), index.data());
    return index;
}

} // namespace

void sortFileItems(QList<FileItem> &items, FileSortField field, FileSortOrder order)
{
    std::optional<NameKeys> names;
    if (field == FileSortField::name)
        names.emplace(items.size(), [&](qsizetype i) -> const QString & { return items.at(i).name; });
    const auto dateLess = [](const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
        if (!a)
            return bool(b);
        return b && *a < *b;
    };
    const auto keyLess = [&](qsizetype a, qsizetype b) {
        const FileItem &x = items.at(a);
        const FileItem &y = items.at(b);
        switch (field) {
        case FileSortField::name: return names->less(a, b);
        case FileSortField::size: return x.size < y.size;
        case FileSortField::modified: return dateLess(x.modifiedDate, y.modifiedDate);
        case FileSortField::created: return dateLess(x.createdDate, y.createdDate);
        case FileSortField::type: return x.fileExtension < y.fileExtension;
        }
        return false;
    };
    const auto isFolder = [&](qsizetype i) { return items.at(i).fileType == FileItemType::folder; };
    const std::vector<qsizetype> index = stableOrder(items.size(), order, isFolder, keyLess);
    QList<FileItem> sorted;
    sorted.reserve(items.size());
    for (qsizetype i : index)
        sorted.append(std::move(items[i]));
    items = std::move(sorted);
}

std::vector<qsizetype> sortedEntryOrder(std::span<const FileSortEntry> entries, FileSortField field,
                                        FileSortOrder order)
{
    const auto count = qsizetype(entries.size());
    std::optional<NameKeys> names;
    if (field == FileSortField::name)
        names.emplace(count, [&](qsizetype i) -> const QString & { return entries[size_t(i)].name; });
    const auto keyLess = [&](qsizetype a, qsizetype b) {
        if (field == FileSortField::name)
            return names->less(a, b);
        if (field == FileSortField::type)
            return entries[size_t(a)].fileExtension < entries[size_t(b)].fileExtension;
        return false;
    };
    const auto isFolder = [&](qsizetype i) { return entries[size_t(i)].fileType == FileItemType::folder; };
    return stableOrder(count, order, isFolder, keyLess);
}

} // namespace orv
