/*
 * Models a mosaic tab as a binary tree whose leaves are terminal or explorer panes and whose inner
 * nodes are splits with an axis and a ratio. Nodes are not changed in place: the methods that edit
 * return a new tree, which the caller must keep for the edit to have any effect. The ready-made
 * layouts build such trees with new ids. Reading JSON takes two steps: decodeNode() checks the
 * structure, then uniqueSessions() gives repeated terminal sessions new ids.
 */
#include "models/MosaicNode.h"

#include "platform/Uuid.h"

#include <QJsonValue>
#include <QSet>

using namespace Qt::StringLiterals;

namespace orv {

// `pane` tells which members count: content for a pane; axis, ratio and both children for a split.
// `id` serves both kinds.
struct MosaicNode::Data {
    bool pane = true;
    QUuid id;
    PaneContent content;
    MosaicAxis axis = MosaicAxis::horizontal;
    double ratio = 0.5;
    std::optional<MosaicNode> first;
    std::optional<MosaicNode> second;
};

MosaicNode::MosaicNode(std::shared_ptr<const Data> data) : d(std::move(data)) {}

MosaicNode MosaicNode::pane(const QUuid &id, const PaneContent &content)
{
    auto data = std::make_shared<Data>();
    data->pane = true;
    data->id = id;
    data->content = content;
    return MosaicNode(std::move(data));
}

MosaicNode MosaicNode::split(const QUuid &id, MosaicAxis axis, double ratio, const MosaicNode &first,
                             const MosaicNode &second)
{
    auto data = std::make_shared<Data>();
    data->pane = false;
    data->id = id;
    data->axis = axis;
    data->ratio = ratio;
    data->first = first;
    data->second = second;
    return MosaicNode(std::move(data));
}

bool MosaicNode::isPane() const { return d->pane; }
QUuid MosaicNode::id() const { return d->id; }
const PaneContent &MosaicNode::content() const { return d->content; }
MosaicAxis MosaicNode::axis() const { return d->axis; }
double MosaicNode::ratio() const { return d->ratio; }
// Valid on a split only; a pane's optional is empty, and dereferencing it is undefined behaviour.
const MosaicNode &MosaicNode::first() const { return *d->first; }
const MosaicNode &MosaicNode::second() const { return *d->second; }

// Panes in depth-first order, the first subtree before the second, the same order in which the
// prompt text numbers them. Split ids are not included.
QList<QUuid> MosaicNode::allPaneIds() const
{
    if (isPane())
        return {id()};
    return first().allPaneIds() + second().allPaneIds();
}

// Same order as allPaneIds(), but explorers add nothing, so positions in the two lists need not
// match.
QList<QUuid> MosaicNode::allTerminalSessionIds() const
{
    if (isPane())
        return content().isTerminal() ? QList<QUuid>{content().sessionId} : QList<QUuid>{};
    return first().allTerminalSessionIds() + second().allTerminalSessionIds();
}

int MosaicNode::paneCount() const
{
    return isPane() ? 1 : first().paneCount() + second().paneCount();
}

// The first match in depth-first order. The id of a split finds nothing, since only panes are
// compared.
std::optional<MosaicNode> MosaicNode::findPane(const QUuid &paneId) const
{
    if (isPane())
        return id() == paneId ? std::optional<MosaicNode>(*this) : std::nullopt;
    if (auto found = first().findPane(paneId))
        return found;
    return second().findPane(paneId);
}

// Rebuilds the splits around the pane and keeps their ids, axes and ratios. The replacement goes
// in whole and is not searched, so it may be a split that contains the old pane again. An unknown
// id gives an equal tree.
MosaicNode MosaicNode::replacingPane(const QUuid &paneId, const MosaicNode &replacement) const
{
    if (isPane())
        return id() == paneId ? replacement : *this;
    return split(id(), axis(), ratio(), first().replacingPane(paneId, replacement),
                 second().replacingPane(paneId, replacement));
}

// Nothing is left when the tree is just that pane. Otherwise a split that loses one child is
// replaced by the other: removing B from A | (B / C) gives A | C, and the inner split's id and
// ratio go with it.
std::optional<MosaicNode> MosaicNode::removingPane(const QUuid &paneId) const
{
    if (isPane())
        return id() == paneId ? std::nullopt : std::optional<MosaicNode>(*this);
    auto a = first().removingPane(paneId);
    auto b = second().removingPane(paneId);
    // Covers the loss of both children too, as `b` is then empty as well.
    if (!a)
        return b;
    if (!b)
        return a;
    return split(id(), axis(), ratio(), *a, *b);
}

MosaicNode MosaicNode::updatingRatio(const QUuid &splitId, double newRatio) const
{
    if (isPane())
        return *this;
    // Only the split with this id takes the new ratio, stored as given without clamping; the id of
    // a pane changes nothing.
    return split(id(), axis(), id() == splitId ? newRatio : ratio(), first().updatingRatio(splitId, newRatio),
                 second().updatingRatio(splitId, newRatio));
}

// Copies the shape and explorer folders under new ids. Terminals also get a new session id, so the
// copy does not point at the sessions of the source.
MosaicNode MosaicNode::withFreshIds() const
{
    if (isPane()) {
        PaneContent c = content();
        if (c.isTerminal())
            c.sessionId = QUuid::createUuid();
        return pane(QUuid::createUuid(), c);
    }
    return split(QUuid::createUuid(), axis(), ratio(), first().withFreshIds(), second().withFreshIds());
}

namespace {
MosaicNode terminalPane()
{
    // Drawn in its own statement so that the pane id is made before the session id; as two
    // arguments of one call their order would be open.
    const QUuid paneId = QUuid::createUuid();
    return MosaicNode::pane(paneId, PaneContent::terminal(QUuid::createUuid()));
}

MosaicNode explorerPane(const QString &directory)
{
    return MosaicNode::pane(QUuid::createUuid(), PaneContent::explorer(directory));
}
} // namespace

// The directory goes unused because both panes are terminals; the explorer layouts below take the
// same parameter.
MosaicNode MosaicNode::twoColumns(const QString &)
{
    const QUuid root = QUuid::createUuid();
    // Made before the call so that only one id-making argument is left in it. That fixes the
    // order: root, first pane, second pane.
    const MosaicNode a = terminalPane();
    return split(root, MosaicAxis::horizontal, 0.5, a, terminalPane());
}

// The terminal comes first and takes 0.6 of the split, the explorer the remaining 0.4.
MosaicNode MosaicNode::terminalAndExplorer(const QString &directory)
{
    const QUuid root = QUuid::createUuid();
    const MosaicNode a = terminalPane();
    return split(root, MosaicAxis::horizontal, 0.6, a, explorerPane(directory));
}

MosaicNode MosaicNode::threePane(const QString &directory)
{
    const QUuid root = QUuid::createUuid();
    const MosaicNode a = terminalPane();
    // Drawn after the first pane and before the inner split's own panes, so ids follow the tree
    // from the top down.
    const QUuid inner = QUuid::createUuid();
    const MosaicNode b = terminalPane();
    return split(root, MosaicAxis::horizontal, 0.5, a,
                 split(inner, MosaicAxis::vertical, 0.5, b, explorerPane(directory)));
}

// Two vertical splits inside a horizontal one: three terminals, with the explorer as the last
// pane. The left half is finished before the right one draws its first id.
MosaicNode MosaicNode::grid2x2(const QString &directory)
{
    const QUuid root = QUuid::createUuid();
    const QUuid left = QUuid::createUuid();
    const MosaicNode a = terminalPane();
    const MosaicNode b = terminalPane();
    const MosaicNode leftSplit = split(left, MosaicAxis::vertical, 0.5, a, b);
    const QUuid right = QUuid::createUuid();
    const MosaicNode c = terminalPane();
    return split(root, MosaicAxis::horizontal, 0.5, leftSplit,
                 split(right, MosaicAxis::vertical, 0.5, c, explorerPane(directory)));
}

// Writes only the member that belongs to the kind, and fromJson() requires that same one.
QJsonObject PaneContent::toJson() const
{
    QJsonObject o;
    if (isTerminal()) {
        o.insert(u"type", u"terminal"_s);
        o.insert(u"sessionId", uuidText(sessionId));
    } else {
        o.insert(u"type", u"explorer"_s);
        o.insert(u"directory", directory);
    }
    return o;
}

std::optional<PaneContent> PaneContent::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue type = o.value(u"type");
    if (type == u"explorer"_s) {
        const QJsonValue dir = o.value(u"directory");
        if (!dir.isString())
            return std::nullopt;
        return explorer(dir.toString());
    }
    if (type == u"terminal"_s) {
        const QJsonValue sid = o.value(u"sessionId");
        if (!sid.isString())
            return std::nullopt;
        // Text that is not a UUID refuses the content, and with it the whole tree that
        // decodeNode() is reading.
        auto id = parseUuid(sid.toString());
        if (!id)
            return std::nullopt;
        return terminal(*id);
    }
    return std::nullopt;
}

QJsonObject MosaicNode::toJson() const
{
    QJsonObject o;
    o.insert(u"id", uuidText(id()));
    if (isPane()) {
        o.insert(u"type", u"pane"_s);
        o.insert(u"content", content().toJson());
    } else {
        o.insert(u"type", u"split"_s);
        o.insert(u"axis", toRaw(axis()));
        o.insert(u"ratio", ratio());
        o.insert(u"first", first().toJson());
        o.insert(u"second", second().toJson());
    }
    return o;
}

namespace {
// Checks the id before the type, since panes and splits both need one. A failure at any depth
// travels up through the recursion, so there is no partial tree.
std::optional<MosaicNode> decodeNode(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue type = o.value(u"type");
    const QJsonValue idValue = o.value(u"id");
    if (!idValue.isString())
        return std::nullopt;
    const auto id = parseUuid(idValue.toString());
    if (!id)
        return std::nullopt;
    if (type == u"split"_s) {
        const QJsonValue axisValue = o.value(u"axis");
        if (!axisValue.isString())
            return std::nullopt;
        const auto axis = fromRaw<MosaicAxis>(axisValue.toString());
        const QJsonValue ratio = o.value(u"ratio");
        if (!axis || !ratio.isDouble())
            return std::nullopt;
        auto first = decodeNode(o.value(u"first"));
        if (!first)
            return std::nullopt;
        auto second = decodeNode(o.value(u"second"));
        if (!second)
            return std::nullopt;
        return MosaicNode::split(*id, *axis, ratio.toDouble(), *first, *second);
    }
    if (type == u"pane"_s) {
        auto content = PaneContent::fromJson(o.value(u"content"));
        if (!content)
            return std::nullopt;
        return MosaicNode::pane(*id, *content);
    }
    return std::nullopt;
}

// Gives each terminal of a tree its own session id. The first pane to use an id keeps it and later
// ones get a new one: sessions S, S, T become S, a fresh id, T. Pane and split ids stay as read.
MosaicNode uniqueSessions(const MosaicNode &node, QSet<QUuid> &seen)
{
    if (node.isPane()) {
        if (!node.content().isTerminal())
            return node;
        const QUuid sid = node.content().sessionId;
        if (!seen.contains(sid)) {
            seen.insert(sid);
            return node;
        }
        const QUuid fresh = QUuid::createUuid();
        seen.insert(fresh);
        return MosaicNode::pane(node.id(), PaneContent::terminal(fresh));
    }
    // Both calls share `seen`, so they must run one after the other: the first subtree has the
    // prior claim to a repeated session id.
    const MosaicNode a = uniqueSessions(node.first(), seen);
    const MosaicNode b = uniqueSessions(node.second(), seen);
    return MosaicNode::split(node.id(), node.axis(), node.ratio(), a, b);
}
} // namespace

std::optional<MosaicNode> MosaicNode::fromJson(const QJsonValue &value)
{
    auto node = decodeNode(value);
    if (!node)
        return std::nullopt;
    // Lives for one call, so sessions are told apart within this tree, not against other trees.
    QSet<QUuid> seen;
    return uniqueSessions(*node, seen);
}

// Ids count here, unlike in LayoutTemplate, so a tree and its withFreshIds() copy are not equal.
bool MosaicNode::operator==(const MosaicNode &o) const
{
    // Nodes with the same data object need no walk through their subtrees.
    if (d == o.d)
        return true;
    if (isPane() != o.isPane() || id() != o.id())
        return false;
    if (isPane())
        return content() == o.content();
    return axis() == o.axis() && ratio() == o.ratio() && first() == o.first() && second() == o.second();
}

} // namespace orv
