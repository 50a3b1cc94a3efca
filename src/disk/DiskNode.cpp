#include "disk/DiskNode.h"

#include "platform/Uuid.h"

#include <QHash>

#include <algorithm>

namespace orv {

QString skipReasonText(DiskSkipReason reason)
{
    switch (reason) {
    case DiskSkipReason::none: return {};
    case DiskSkipReason::skipList: return QStringLiteral("Pasta ignorada");
    case DiskSkipReason::unreadable: return QStringLiteral("Sem permissão de leitura");
    case DiskSkipReason::otherFileSystem: return QStringLiteral("Outro sistema de arquivos");
    }
    return {};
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
    std::vector<DiskNodePtr> pending;
    for (DiskNodePtr &child : m_children) {
        if (child && child->m_parent == this)
            child->m_parent = nullptr;
        if (child.use_count() == 1)
            pending.push_back(std::move(child));
    }
    m_children.clear();
    while (!pending.empty()) {
        DiskNodePtr node = std::move(pending.back());
        pending.pop_back();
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
    QString name = path;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(u'/');
    auto node = std::make_shared<DiskNode>(slash >= 0 && name.size() > 1 ? name.mid(slash + 1) : name, fields);
    node->m_self = node;
    node->m_basePath = path;
    node->m_children = std::move(children);
    for (const DiskNodePtr &child : node->m_children)
        child->m_parent = node.get();
    return node;
}

DiskNodePtr DiskNode::makeChild(const QString &name, const Fields &fields)
{
    auto node = std::make_shared<DiskNode>(name, fields);
    node->m_self = node;
    return node;
}

void DiskNode::appendChild(const DiskNodePtr &child)
{
    child->m_parent = this;
    m_children.push_back(child);
}

QString DiskNode::path() const
{
    if (!m_parent)
        return m_basePath.isEmpty() ? m_name : m_basePath;
    std::vector<const DiskNode *> chain;
    const DiskNode *top = this;
    while (top->m_parent) {
        chain.push_back(top);
        top = top->m_parent;
    }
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
    if (isDirectory)
        return {};
    const qsizetype dot = m_name.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0 || dot == m_name.size() - 1)
        return {};
    return m_name.mid(dot + 1).toLower();
}

std::optional<QString> DiskNode::skipReasonText() const
{
    if (skipReason == DiskSkipReason::none)
        return std::nullopt;
    return orv::skipReasonText(skipReason);
}

namespace {

void sortLargestFirst(std::vector<DiskNodePtr> &nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const DiskNodePtr &a, const DiskNodePtr &b) { return a->size > b->size; });
}

// Pre-order over the subtree without recursion.
template <typename Visit>
void preOrder(const DiskNode &root, Visit visit)
{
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
    std::vector<DiskNodePtr> sorted = m_children;
    sortLargestFirst(sorted);
    if (limit && qsizetype(sorted.size()) > std::max<qsizetype>(0, *limit))
        sorted.resize(std::size_t(std::max<qsizetype>(0, *limit)));
    return sorted;
}

std::vector<DiskNodePtr> DiskNode::collectLargestFiles(qsizetype limit) const
{
    std::vector<DiskNodePtr> files;
    preOrder(*this, [&files](const DiskNode &node) {
        if (!node.isDirectory) {
            if (DiskNodePtr self = node.shared())
                files.push_back(std::move(self));
        }
    });
    limit = std::max<qsizetype>(0, limit);
    // Only the first `limit` matter: a partial sort keeps this cheap on a large tree,
    // and the stable order among equal sizes is kept by sorting the chosen few again.
    if (qsizetype(files.size()) > limit) {
        std::vector<std::pair<qint64, std::size_t>> keys;
        keys.reserve(files.size());
        for (std::size_t i = 0; i < files.size(); ++i)
            keys.emplace_back(files[i]->size, i);
        const auto before = [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        };
        std::partial_sort(keys.begin(), keys.begin() + limit, keys.end(), before);
        std::vector<DiskNodePtr> top;
        top.reserve(std::size_t(limit));
        for (qsizetype i = 0; i < limit; ++i)
            top.push_back(files[keys[std::size_t(i)].second]);
        return top;
    }
    sortLargestFirst(files);
    return files;
}

std::vector<ExtensionAggregate> DiskNode::aggregateByExtension() const
{
    QHash<QString, std::pair<qint64, qint64>> totals;
    preOrder(*this, [&totals](const DiskNode &node) {
        if (node.isDirectory)
            return;
        const QString key = node.extensionKey();
        if (key.isEmpty())
            return;
        auto &entry = totals[key];
        entry.first += node.size;
        entry.second += 1;
    });
    std::vector<ExtensionAggregate> result;
    result.reserve(std::size_t(totals.size()));
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        result.push_back({it.key(), it.value().first, it.value().second});
    std::stable_sort(result.begin(), result.end(),
                     [](const ExtensionAggregate &a, const ExtensionAggregate &b) { return a.totalSize > b.totalSize; });
    return result;
}

namespace {

// Post-order over the folders that take their totals from their children.
template <typename Visit>
void foldersBottomUp(DiskNode &root, Visit visit)
{
    std::vector<std::pair<DiskNode *, bool>> stack{{&root, false}};
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        stack.pop_back();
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
            folders += child->folderCount + (child->isDirectory ? 1 : 0);
        }
        node.fileCount = files;
        node.folderCount = folders;
    });
}

void DiskNode::propagateSizes()
{
    foldersBottomUp(*this, [](DiskNode &node) {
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
    const qint64 folders = isDirectory ? folderCount + 1 : 0;
    const QString fullPath = path();
    DiskNode *parent = m_parent;
    auto &siblings = parent->m_children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const DiskNodePtr &child) { return child.get() == this; }),
                   siblings.end());
    for (DiskNode *ancestor = parent; ancestor; ancestor = ancestor->m_parent) {
        ancestor->size = std::max<qint64>(0, ancestor->size - bytes);
        if (ancestor->isDirectory) {
            ancestor->fileCount = std::max<qint64>(0, ancestor->fileCount - files);
            ancestor->folderCount = std::max<qint64>(0, ancestor->folderCount - folders);
        }
    }
    m_basePath = fullPath;
    m_parent = nullptr;
    return true;
}

std::vector<DiskNodePtr> DiskNode::ancestry() const
{
    std::vector<DiskNodePtr> chain;
    for (const DiskNode *node = this; node; node = node->m_parent) {
        if (DiskNodePtr self = node->shared())
            chain.push_back(std::move(self));
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

} // namespace orv
