#pragma once
// One entry of a scanned folder: a file, a symbolic link or a folder, with its
// allocated bytes and, for a folder, the totals of what lies below it. A scan builds
// the tree on its walkers and hands the finished root to the GUI thread; from then on
// it is read and changed there only.
//
// Nodes are shared: a parent owns its children, a view may keep a node after it left
// the tree (removeFromTree), and identity is the object itself. The full path is not
// stored per node (a large tree holds a million of them): it is the parent's path plus
// the name, and a node that leaves the tree keeps the path it had.
//
// A file with several names (hard links) is counted once per scan: the name the walk
// met first carries its blocks, every other name is a node of size 0 that says which
// name that was (hardLinkOf), so no folder claims space that exists once elsewhere.
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orv {

class DiskNode;
using DiskNodePtr = std::shared_ptr<DiskNode>;

// Why a folder was not entered.
enum class DiskSkipReason : std::uint8_t {
    none,
    skipList,      // "Pasta ignorada": its name is on the scan's skip list
    unreadable,    // "Sem permissão de leitura": listing it failed
    otherFileSystem, // "Outro sistema de arquivos": a mount below the scanned folder
};

// The user text of a reason; empty for none.
QString skipReasonText(DiskSkipReason reason);

// Totals of one extension key over a subtree.
struct ExtensionAggregate {
    QString ext; // lower case, without the dot
    qint64 totalSize = 0;
    qint64 count = 0;

    bool operator==(const ExtensionAggregate &) const = default;
};

class DiskNode {
public:
    struct Fields {
        bool isDirectory = false;
        qint64 size = 0;
        bool isSymlink = false;
        DiskSkipReason skipReason = DiskSkipReason::none;
        bool truncated = false;
    };

    // `path` is absolute; the node becomes the parent of every child.
    static DiskNodePtr make(const QString &path, const Fields &fields, std::vector<DiskNodePtr> children = {});
    // A child whose path is its parent's plus `name`; the caller appends it to the
    // parent (scanner use: the name is all a walker has).
    static DiskNodePtr makeChild(const QString &name, const Fields &fields);

    // Fresh per node; a new scan of the same folder gives new ids.
    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    // Absolute path: the parent's path and the name; the root's (or a detached
    // node's) path as it was given or last had.
    QString path() const;
    // For a file or link: the lower-case extension of the name, empty without one
    // ("README", ".bashrc"); always empty for a folder.
    QString extensionKey() const;
    // The same key from a name alone (any thread).
    static QString extensionKeyOf(const QString &name, bool isDirectory);

    bool isDirectory = false;
    bool isSymlink = false;
    bool truncated = false;
    DiskSkipReason skipReason = DiskSkipReason::none;
    qint64 size = 0;
    qint64 fileCount = 0;
    qint64 folderCount = 0;

    bool isSkipped() const { return skipReason != DiskSkipReason::none; }
    // For a file that is one more name of a file the scan met first under another name
    // (a hard link): the path of that name, which carries the blocks while this node
    // counts 0. Empty for every other node.
    QString hardLinkOf() const;
    bool isHardLinkCopy() const;
    // Scanner use: the first name as a node of the same tree (its path is worked out
    // when asked, so a tree of many links holds no path per link), or as a path where
    // it has no node.
    void setHardLinkOf(const DiskNodePtr &firstName);
    void setHardLinkOf(const QString &firstPath);
    // The user text of the skip reason; none for a folder that was entered.
    std::optional<QString> skipReasonText() const;

    const std::vector<DiskNodePtr> &children() const { return m_children; }
    // Non-owning; null for the root and after removeFromTree().
    DiskNode *parent() const { return m_parent; }
    // The owning pointer of this node (null for a node no one shares).
    DiskNodePtr shared() const { return m_self.lock(); }

    // Children largest first (stable: equal sizes keep listing order); all of them
    // without a limit, else the first `limit`.
    std::vector<DiskNodePtr> sortedChildren(std::optional<qsizetype> limit = std::nullopt) const;
    // The largest file and link nodes of the subtree (this node too when it is one),
    // largest first, ties in pre-order.
    std::vector<DiskNodePtr> collectLargestFiles(qsizetype limit) const;
    // Totals per extension key over the subtree, largest total first.
    std::vector<ExtensionAggregate> aggregateByExtension() const;
    // Both of the above in one walk of the subtree (a large tree is read once).
    struct FileSummary {
        std::vector<DiskNodePtr> largest;
        std::vector<ExtensionAggregate> extensions;
    };
    FileSummary summarizeFiles(qsizetype largestLimit) const;
    // Works out the summary of the subtree once, where a large tree is finished (the
    // scan's own thread), so that the three calls above answer from it on the GUI
    // thread for any limit up to `largestLimit`. Taking a node out of the subtree
    // (removeFromTree) drops it.
    void cacheFileSummary(qsizetype largestLimit);
    // The most files a scan's root keeps ready: the longest list a view asks for.
    static constexpr qsizetype kCachedLargestFiles = 50;
    // The count pass: every folder that is neither truncated nor skipped gets the
    // counts of its children. Iterative, so any depth is fine.
    void propagateCounts();
    // Folder sizes from their children (truncated and skipped folders keep theirs).
    void propagateSizes();
    // Detaches the node and takes its bytes and counts off every ancestor (never below
    // 0); false for a node without parent. The node keeps its fields and children.
    bool removeFromTree();
    // The nodes from the top of the tree down to this one.
    std::vector<DiskNodePtr> ancestry() const;

    // Scanner use while the tree is being built.
    void appendChild(const DiskNodePtr &child);
    void reserveChildren(std::size_t count) { m_children.reserve(count); }

    DiskNode(const QString &name, const Fields &fields);
    ~DiskNode();
    DiskNode(const DiskNode &) = delete;
    DiskNode &operator=(const DiskNode &) = delete;

private:
    struct CachedSummary;
    // What few nodes carry, kept out of line: a tree holds a million nodes.
    struct Extra;
    Extra &extra();
    const CachedSummary *cachedSummary(qsizetype largestLimit) const;

    QUuid m_id;
    QString m_name;
    DiskNode *m_parent = nullptr;
    std::weak_ptr<DiskNode> m_self;
    std::vector<DiskNodePtr> m_children;
    std::unique_ptr<Extra> m_extra;
};

// What a running scan has reached.
struct DiskScanProgress {
    qint64 scannedItems = 0;
    QString currentPath; // the scanned folder's path at the start, then the last entry's name
    qint64 bytesSeen = 0;

    bool operator==(const DiskScanProgress &) const = default;
};

// The scanner's published state.
struct DiskScanState {
    enum class Kind { idle, scanning, done, error };
    Kind kind = Kind::idle;
    DiskScanProgress progress; // scanning
    DiskNodePtr root;          // done
    QString message;           // error

    static DiskScanState idle() { return {}; }
    static DiskScanState scanning(const DiskScanProgress &progress) { return {Kind::scanning, progress, {}, {}}; }
    static DiskScanState done(DiskNodePtr root) { return {Kind::done, {}, std::move(root), {}}; }
    static DiskScanState error(const QString &message) { return {Kind::error, {}, {}, message}; }
    bool isScanning() const { return kind == Kind::scanning; }
};

} // namespace orv
