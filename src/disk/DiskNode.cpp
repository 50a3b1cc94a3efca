/*
 * Holds a scanned folder tree in memory and answers for its paths, totals, largest files and sizes
 * per extension. Parents own their children through shared pointers, while a child points back
 * with a plain pointer that is cleared when the two part. A tree is put together with make(),
 * makeChild() and appendChild(); propagateCounts() and propagateSizes() then fill the folders from
 * the bottom up, and cacheFileSummary() can store the file lists for later calls. removeFromTree()
 * keeps the ancestors' totals in step and drops their stored lists. Walks over the subtree use
 * explicit stacks instead of recursion.
 */
#include "disk/DiskNode.h"

#include "platform/Uuid.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orv {

QString skipReasonText(DiskSkipReason reason)
{
    // Without a default label, a compiler that checks switches can point out a newly added reason
    // that has no text.
    switch (reason) {
    case DiskSkipReason::none: return {};
    case DiskSkipReason::skipList: return QStringLiteral("Pasta ignorada");
    case DiskSkipReason::unreadable: return QStringLiteral("Sem permissão de leitura");
    case DiskSkipReason::otherFileSystem: return QStringLiteral("Outro sistema de arquivos");
    }
    return {};
}

// A result of summarizeFiles() with the limit it was made for. The list is sorted, so it can also
// serve smaller limits.
struct DiskNode::CachedSummary {
    qsizetype largestLimit = 0;
    FileSummary summary;
};

// Data that a plain child does without; extra() allocates it on first use, so other nodes pay only
// for an empty pointer.
struct DiskNode::Extra {
    QString basePath; // of a root, and of a node that left its tree
    std::unique_ptr<const CachedSummary> summary;
    // A hard link's first name: a file node (held, so its path can still be told once
    // it left the tree), or a path.
    DiskNodePtr firstName;
    // Consulted only while firstName is null.
    QString firstPath;
};

DiskNode::Extra &DiskNode::extra()
{
    if (!m_extra)
        m_extra = std::make_unique<Extra>();
    return *m_extra;
}

DiskNode::DiskNode(const QString &name, const Fields &fields)
    : isDirectory(fields.isDirectory), isSymlink(fields.isSymlink), truncated(fields.truncated),
      skipReason(fields.skipReason), size(fields.size), fileCount(fields.isDirectory ? 0 : 1),
      folderCount(fields.isDirectory ? 1 : 0), m_id(quickUuid()), m_name(name)
{
}

// Iterative: a tree may be deeper than the stack allows to recurse.
DiskNode::~DiskNode()
{
    // Children move to this list instead of dying inside their parent's destructor, which would
    // nest one call per level.
    std::vector<DiskNodePtr> pending;
    for (DiskNodePtr &child : m_children) {
        // Another owner may keep the child alive after this node, and its plain parent pointer
        // would then dangle.
        if (child && child->m_parent == this)
            child->m_parent = nullptr;
        // A count of 1 means the child would die here, so it is queued. A child shared with others
        // merely loses this reference.
        if (child.use_count() == 1)
            pending.push_back(std::move(child));
    }
    m_children.clear();
    while (!pending.empty()) {
        DiskNodePtr node = std::move(pending.back());
        pending.pop_back();
        // Emptied before node goes out of scope, so that its own destructor finds no children left
        // to release.
        for (DiskNodePtr &child : node->m_children) {
            if (child && child->m_parent == node.get())
                child->m_parent = nullptr;
            if (child.use_count() == 1)
                pending.push_back(std::move(child));
        }
        node->m_children.clear();
    }
}

DiskNodePtr DiskNode::make(const QString &path, const Fields &fields, std::vector<DiskNodePtr> children)
{
    // "/data/media/" gives the name "media", while basePath keeps the text as it was passed. A
    // lone "/" is not chopped, so that root still has a name.
    QString name = path;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(u'/');
    auto node = std::make_shared<DiskNode>(slash >= 0 && name.size() > 1 ? name.mid(slash + 1) : name, fields);
    // Set after construction, because a constructor has no shared_ptr to its own object yet.
    node->m_self = node;
    node->extra().basePath = path;
    node->m_children = std::move(children);
    // Each child must be non-null; from here on its path is told through this node.
    for (const DiskNodePtr &child : node->m_children)
        child->m_parent = node.get();
    return node;
}

DiskNodePtr DiskNode::makeChild(const QString &name, const Fields &fields)
{
    // No basePath is set: the path comes from the parent once appendChild() links the node. Until
    // then path() gives the bare name.
    auto node = std::make_shared<DiskNode>(name, fields);
    node->m_self = node;
    return node;
}

void DiskNode::appendChild(const DiskNodePtr &child)
{
    // Neither totals nor stored summaries are updated here, so children must be in place before
    // propagateSizes() and cacheFileSummary() run.
    child->m_parent = this;
    m_children.push_back(child);
}

QString DiskNode::path() const
{
    if (!m_parent)
        return !m_extra || m_extra->basePath.isEmpty() ? m_name : m_extra->basePath;
    // Names are gathered upwards, then joined from the top down. Below a root "/", the names usr
    // and lib give "/usr" and then "/usr/lib"; the test for a trailing slash prevents "//usr".
    std::vector<const DiskNode *> chain;
    const DiskNode *top = this;
    while (top->m_parent) {
        chain.push_back(top);
        top = top->m_parent;
    }
    // top has no parent, so this call ends in the branch above and goes no deeper.
    QString path = top->path();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.endsWith(u'/'))
            path += u'/';
        path += (*it)->m_name;
    }
    return path;
}

QString DiskNode::extensionKey() const
{
    return extensionKeyOf(m_name, isDirectory);
}

QString DiskNode::extensionKeyOf(const QString &name, bool isDirectory)
{
    if (isDirectory)
        return {};
    // "archive.tar.GZ" gives "gz" and "notes." gives nothing. ExtensionTotals::add() applies the
    // same rule by itself, so the two must change together.
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

QString DiskNode::hardLinkOf() const
{
    if (!m_extra)
        return {};
    // Worked out at each call, so the answer follows the first node if it leaves its tree.
    return m_extra->firstName ? m_extra->firstName->path() : m_extra->firstPath;
}

bool DiskNode::isHardLinkCopy() const
{
    return m_extra && (m_extra->firstName || !m_extra->firstPath.isEmpty());
}

void DiskNode::setHardLinkOf(const DiskNodePtr &firstName)
{
    // Shares ownership of the first node. It must not be this node itself, which would then hold
    // itself alive forever.
    extra().firstName = firstName;
}

void DiskNode::setHardLinkOf(const QString &firstPath)
{
    extra().firstPath = firstPath;
}

std::optional<QString> DiskNode::skipReasonText() const
{
    if (skipReason == DiskSkipReason::none)
        return std::nullopt;
    // Qualified, because the member of the same name hides the free function.
    return orv::skipReasonText(skipReason);
}

namespace {

void sortLargestFirst(std::vector<DiskNodePtr> &nodes)
{
    // Stable, so nodes of equal size keep the order they had.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const DiskNodePtr &a, const DiskNodePtr &b) { return a->size > b->size; });
}

// Pre-order over the subtree without recursion.
template <typename Visit>
void preOrder(const DiskNode &root, Visit visit)
{
    // Children are pushed in reverse, so the first is popped first. LargestFiles relies on this
    // order to settle ties.
    std::vector<const DiskNode *> stack{&root};
    while (!stack.empty()) {
        const DiskNode *node = stack.back();
        stack.pop_back();
        visit(*node);
        const auto &children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(it->get());
    }
}

} // namespace

std::vector<DiskNodePtr> DiskNode::sortedChildren(std::optional<qsizetype> limit) const
{
    // Copies the pointers and leaves the tree's own order alone. A negative limit acts as 0;
    // without a limit all children are returned.
    std::vector<DiskNodePtr> sorted = m_children;
    sortLargestFirst(sorted);
    if (limit && qsizetype(sorted.size()) > std::max<qsizetype>(0, *limit))
        sorted.resize(std::size_t(std::max<qsizetype>(0, *limit)));
    return sorted;
}

namespace {

// The best `limit` files so far in a heap whose top is the one to drop next: smaller, or
// equal and later in pre-order.
class LargestFiles {
public:
    // Room for the whole limit is reserved at once, however few files the tree holds.
    explicit LargestFiles(qsizetype limit) : m_limit(std::max<qsizetype>(0, limit)) { m_heap.reserve(std::size_t(m_limit) + 1); }

    void offer(const DiskNode &node)
    {
        // The number goes up for refused files too, so it is the file's place in the walk.
        const Candidate c{node.size, m_order++, &node};
        if (qsizetype(m_heap.size()) < m_limit) {
            m_heap.push_back(c);
            // With better as the ordering, the front is the worst file kept. For limit 2 and sizes
            // 5, 9, 7, the 7 beats the 5 at the front and replaces it, leaving 9 and 7.
            std::push_heap(m_heap.begin(), m_heap.end(), better);
        } else if (m_limit > 0 && better(c, m_heap.front())) {
            std::pop_heap(m_heap.begin(), m_heap.end(), better);
            m_heap.back() = c;
            std::push_heap(m_heap.begin(), m_heap.end(), better);
        }
    }

    std::vector<DiskNodePtr> take()
    {
        // Largest first. No two candidates share an order number, so files of equal size also come
        // out in a fixed order.
        std::sort(m_heap.begin(), m_heap.end(), better);
        std::vector<DiskNodePtr> top;
        top.reserve(m_heap.size());
        for (const Candidate &c : m_heap) {
            if (DiskNodePtr self = c.node->shared())
                top.push_back(std::move(self));
        }
        return top;
    }

private:
    struct Candidate {
        qint64 size;
        std::size_t order;
        const DiskNode *node;
    };
    static bool better(const Candidate &a, const Candidate &b)
    {
        return a.size != b.size ? a.size > b.size : a.order < b.order;
    }
    qsizetype m_limit;
    std::size_t m_order = 0;
    std::vector<Candidate> m_heap;
};

// Totals per extension, looked up without a copy while the extension is already lower
// case (nearly always): the keys are views into the names of the live tree.
class ExtensionTotals {
public:
    void add(const QString &name, qint64 size)
    {
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot <= 0 || dot == name.size() - 1)
            return;
        // Points into the name's own buffer, so the name must stay alive and unchanged until
        // take() has run.
        std::u16string_view ext(reinterpret_cast<const char16_t *>(name.constData()) + dot + 1,
                                std::size_t(name.size() - dot - 1));
        const auto upper = [](char16_t c) { return c < 0x80 ? (c >= u'A' && c <= u'Z') : QChar(c).isUpper(); };
        // A.JPG of 10 bytes and b.jpg of 5 must meet under jpg, as 15 bytes in 2 files. Only the
        // first needs a lowered copy.
        if (std::any_of(ext.begin(), ext.end(), upper)) {
            const QString lower = QString(reinterpret_cast<const QChar *>(ext.data()), qsizetype(ext.size())).toLower();
            m_owned.emplace_back(reinterpret_cast<const char16_t *>(lower.constData()), std::size_t(lower.size()));
            ext = m_owned.back();
        }
        auto &entry = m_totals[ext];
        entry.first += size;
        entry.second += 1;
    }

    std::vector<ExtensionAggregate> take() const
    {
        std::vector<ExtensionAggregate> result;
        result.reserve(m_totals.size());
        for (const auto &[ext, total] : m_totals) {
            // Copies the characters, so the result can outlive both the tree and this object.
            result.push_back({QString(reinterpret_cast<const QChar *>(ext.data()), qsizetype(ext.size())), total.first,
                              total.second});
        }
        std::stable_sort(result.begin(), result.end(), [](const ExtensionAggregate &a, const ExtensionAggregate &b) {
            return a.totalSize > b.totalSize;
        });
        return result;
    }

private:
    // A deque, since growing at its end leaves the elements in place. In a vector, a short string
    // could move together with its characters and leave keys of m_totals dangling.
    std::deque<std::u16string> m_owned;
    // Each value holds the bytes first, then the number of files.
    std::unordered_map<std::u16string_view, std::pair<qint64, qint64>> m_totals;
};

} // namespace

void DiskNode::cacheFileSummary(qsizetype largestLimit)
{
    // Dropped first, or summarizeFiles() could answer from the old summary instead of walking the
    // tree.
    if (m_extra)
        m_extra->summary.reset();
    auto summary = std::make_unique<const CachedSummary>(CachedSummary{largestLimit, summarizeFiles(largestLimit)});
    extra().summary = std::move(summary);
}

const DiskNode::CachedSummary *DiskNode::cachedSummary(qsizetype largestLimit) const
{
    const CachedSummary *summary = m_extra ? m_extra->summary.get() : nullptr;
    // A summary made for 25 files serves a request for 10 but not for 40, as files past the 25th
    // were not kept.
    return summary && largestLimit <= summary->largestLimit ? summary : nullptr;
}

namespace {

// The first `limit` of a cached largest-first list: the same as a walk with that limit.
std::vector<DiskNodePtr> firstOf(const std::vector<DiskNodePtr> &largest, qsizetype limit)
{
    const auto count = std::min(largest.size(), std::size_t(std::max<qsizetype>(0, limit)));
    return {largest.begin(), largest.begin() + std::ptrdiff_t(count)};
}

} // namespace

DiskNode::FileSummary DiskNode::summarizeFiles(qsizetype largestLimit) const
{
    if (const CachedSummary *cached = cachedSummary(largestLimit))
        return {firstOf(cached->summary.largest, largestLimit), cached->summary.extensions};
    // One walk feeds both results.
    LargestFiles largest(largestLimit);
    ExtensionTotals extensions;
    preOrder(*this, [&](const DiskNode &node) {
        if (node.isDirectory)
            return;
        largest.offer(node);
        extensions.add(node.m_name, node.size);
    });
    return {largest.take(), extensions.take()};
}

std::vector<DiskNodePtr> DiskNode::collectLargestFiles(qsizetype limit) const
{
    if (const CachedSummary *cached = cachedSummary(limit))
        return firstOf(cached->summary.largest, limit);
    LargestFiles largest(limit);
    preOrder(*this, [&largest](const DiskNode &node) {
        if (!node.isDirectory)
            largest.offer(node);
    });
    return largest.take();
}

std::vector<ExtensionAggregate> DiskNode::aggregateByExtension() const
{
    // Whatever limit the summary was made for, it will do: the extension totals cover all files.
    if (m_extra && m_extra->summary)
        return m_extra->summary->summary.extensions;
    ExtensionTotals extensions;
    preOrder(*this, [&extensions](const DiskNode &node) {
        if (!node.isDirectory)
            extensions.add(node.m_name, node.size);
    });
    return extensions.take();
}

namespace {

// Post-order over the folders that take their totals from their children.
template <typename Visit>
void foldersBottomUp(DiskNode &root, Visit visit)
{
    // A folder is met twice: first it goes back flagged, with its children above it, and once
    // those are done it is visited.
    std::vector<std::pair<DiskNode *, bool>> stack{{&root, false}};
    while (!stack.empty()) {
        // Copied out, since pop_back() destroys the pair.
        auto [node, expanded] = stack.back();
        stack.pop_back();
        // Files have nothing to sum. A truncated folder keeps the totals it was given, and nothing
        // below it is visited.
        if (!node->isDirectory || node->truncated)
            continue;
        if (expanded) {
            visit(*node);
            continue;
        }
        stack.emplace_back(node, true);
        for (const DiskNodePtr &child : node->children())
            stack.emplace_back(child.get(), false);
    }
}

} // namespace

void DiskNode::propagateCounts()
{
    foldersBottomUp(*this, [](DiskNode &node) {
        qint64 files = 0;
        qint64 folders = 0;
        for (const DiskNodePtr &child : node.children()) {
            files += child->fileCount;
            // A child folder adds itself to what lies below it: 2 files and a subfolder of 3 files
            // make 5 files and 1 folder.
            folders += child->folderCount + (child->isDirectory ? 1 : 0);
        }
        node.fileCount = files;
        node.folderCount = folders;
    });
}

void DiskNode::propagateSizes()
{
    foldersBottomUp(*this, [](DiskNode &node) {
        // A skipped folder keeps the size it has; the sum over its children would overwrite it.
        if (node.isSkipped())
            return;
        qint64 bytes = 0;
        for (const DiskNodePtr &child : node.children())
            bytes += child->size;
        node.size = bytes;
    });
}

bool DiskNode::removeFromTree()
{
    if (!m_parent)
        return false;
    // The parent's list may hold the last owner.
    const DiskNodePtr keep = shared();
    const qint64 bytes = size;
    const qint64 files = isDirectory ? fileCount : 1;
    // A folder takes itself away too, matching how propagateCounts() added it.
    const qint64 folders = isDirectory ? folderCount + 1 : 0;
    // Must be read before the parent pointer is cleared, as it is built from the chain of parents.
    const QString fullPath = path();
    DiskNode *parent = m_parent;
    auto &siblings = parent->m_children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const DiskNodePtr &child) { return child.get() == this; }),
                   siblings.end());
    for (DiskNode *ancestor = parent; ancestor; ancestor = ancestor->m_parent) {
        // The ancestors' lists may name files that are leaving. This node's own summary stays,
        // since its subtree is unchanged.
        if (ancestor->m_extra)
            ancestor->m_extra->summary.reset();
        // Held at 0, so totals that do not add up cannot turn negative.
        ancestor->size = std::max<qint64>(0, ancestor->size - bytes);
        if (ancestor->isDirectory) {
            ancestor->fileCount = std::max<qint64>(0, ancestor->fileCount - files);
            ancestor->folderCount = std::max<qint64>(0, ancestor->folderCount - folders);
        }
    }
    // Paths of this node and of those below it start from this text from now on.
    extra().basePath = fullPath;
    m_parent = nullptr;
    return true;
}

std::vector<DiskNodePtr> DiskNode::ancestry() const
{
    std::vector<DiskNodePtr> chain;
    // Gathered upwards and reversed below, so the result runs from the root to this node.
    for (const DiskNode *node = this; node; node = node->m_parent) {
        if (DiskNodePtr self = node->shared())
            chain.push_back(std::move(self));
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

} // namespace orv
