/*
 * Holds the shape of a layout as a binary tree and converts it between a live MosaicNode tree,
 * this template and JSON. from() strips a live tree to its shape, toJson() and fromJson() store
 * and reload that shape, and instantiate() grows a new live tree from it. Each node points to
 * shared const data, so copies are cheap and a finished node cannot change. The recursive methods
 * test isPane() first, because a pane has no children to descend into.
 */
#include "models/LayoutTemplate.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace orv {

// `pane` decides which members count: paneType for a pane, the others for a split. Only split()
// fills the two children.
struct LayoutTemplate::Data {
    bool pane = true;
    PaneTemplate paneType = PaneTemplate::terminal;
    MosaicAxis axis = MosaicAxis::horizontal;
    double ratio = 0.5;
    std::optional<LayoutTemplate> first;
    std::optional<LayoutTemplate> second;
};

LayoutTemplate::LayoutTemplate() : d(std::make_shared<const Data>()) {}

LayoutTemplate::LayoutTemplate(std::shared_ptr<const Data> data) : d(std::move(data)) {}

LayoutTemplate LayoutTemplate::pane(PaneTemplate kind)
{
    auto data = std::make_shared<Data>();
    data->paneType = kind;
    return LayoutTemplate(std::move(data));
}

LayoutTemplate LayoutTemplate::split(MosaicAxis axis, double ratio, const LayoutTemplate &first,
                                     const LayoutTemplate &second)
{
    auto data = std::make_shared<Data>();
    data->pane = false;
    data->axis = axis;
    data->ratio = ratio;
    data->first = first;
    data->second = second;
    return LayoutTemplate(std::move(data));
}

bool LayoutTemplate::isPane() const
{
    return d->pane;
}
PaneTemplate LayoutTemplate::paneType() const
{
    return d->paneType;
}
MosaicAxis LayoutTemplate::axis() const
{
    return d->axis;
}
double LayoutTemplate::ratio() const
{
    return d->ratio;
}
const LayoutTemplate &LayoutTemplate::first() const
{
    // Needs a split. On a pane the optional is empty, and dereferencing it is undefined behaviour.
    return *d->first;
}
const LayoutTemplate &LayoutTemplate::second() const
{
    return *d->second;
}

// Recurses down to the panes; content that is not a terminal counts as an explorer.
LayoutTemplate LayoutTemplate::from(const MosaicNode &node)
{
    if (node.isPane())
        return pane(node.content().isTerminal() ? PaneTemplate::terminal : PaneTemplate::explorer);
    return split(node.axis(), node.ratio(), from(node.first()), from(node.second()));
}

MosaicNode LayoutTemplate::instantiate(const QString &directory) const
{
    if (isPane()) {
        const QUuid paneId = QUuid::createUuid();
        if (paneType() == PaneTemplate::terminal)
            return MosaicNode::pane(paneId, PaneContent::terminal(QUuid::createUuid()));
        return MosaicNode::pane(paneId, PaneContent::explorer(directory));
    }
    // Root first, then the first subtree, then the second: the order the ids are made in.
    const QUuid splitId = QUuid::createUuid();
    // Two statements, because C++ leaves the evaluation order of function arguments open. Calling
    // both inside split() could make the second subtree's ids first.
    const MosaicNode a = first().instantiate(directory);
    const MosaicNode b = second().instantiate(directory);
    return MosaicNode::split(splitId, axis(), ratio(), a, b);
}

QJsonObject LayoutTemplate::toJson() const
{
    if (isPane())
        return QJsonObject{{u"type"_s, u"pane"_s}, {u"paneType"_s, toRaw(paneType())}};
    return QJsonObject{{u"type"_s, u"split"_s},
                       {u"axis"_s, toRaw(axis())},
                       {u"ratio"_s, ratio()},
                       {u"first"_s, first().toJson()},
                       {u"second"_s, second().toJson()}};
}

std::optional<LayoutTemplate> LayoutTemplate::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    // A missing key reads as an undefined value, so the type checks below refuse it just like a
    // value of the wrong type.
    const QJsonObject o = value.toObject();
    const QJsonValue type = o.value(u"type");
    if (type == u"pane"_s) {
        const QJsonValue kind = o.value(u"paneType");
        if (!kind.isString())
            return std::nullopt;
        const auto paneType = fromRaw<PaneTemplate>(kind.toString());
        if (!paneType)
            return std::nullopt;
        return pane(*paneType);
    }
    if (type == u"split"_s) {
        const QJsonValue axisValue = o.value(u"axis");
        const QJsonValue ratio = o.value(u"ratio");
        if (!axisValue.isString() || !ratio.isDouble())
            return std::nullopt;
        const auto axis = fromRaw<MosaicAxis>(axisValue.toString());
        if (!axis)
            return std::nullopt;
        auto a = fromJson(o.value(u"first"));
        if (!a)
            return std::nullopt;
        auto b = fromJson(o.value(u"second"));
        if (!b)
            return std::nullopt;
        // The ratio is taken as read: no range is imposed here or in split().
        return split(*axis, ratio.toDouble(), *a, *b);
    }
    return std::nullopt;
}

bool LayoutTemplate::operator==(const LayoutTemplate &o) const
{
    // Copies share one data object, so this settles them, and any shared subtree, without a walk.
    if (d == o.d)
        return true;
    if (isPane() != o.isPane())
        return false;
    if (isPane())
        return paneType() == o.paneType();
    // Ratios must match exactly, and swapped children make a different layout.
    return axis() == o.axis() && ratio() == o.ratio() && first() == o.first() && second() == o.second();
}

} // namespace orv
