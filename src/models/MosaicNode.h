#pragma once
// The split-pane tree of a mosaic tab: panes at the leaves, two-child splits inside.
// An immutable value; every edit returns a new tree and leaves the receiver as it was.
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

// horizontal: first on the left, second on the right; vertical: first on top.
enum class MosaicAxis { horizontal, vertical };

template <>
struct RawEnum<MosaicAxis> {
    static constexpr std::pair<MosaicAxis, std::string_view> table[] = {{MosaicAxis::horizontal, "horizontal"},
                                                                        {MosaicAxis::vertical, "vertical"}};
};

// What one pane shows: a terminal session or an explorer folder.
struct PaneContent {
    enum class Kind { terminal, explorer };
    Kind kind = Kind::terminal;
    QUuid sessionId;   // terminal only
    QString directory; // explorer only

    static PaneContent terminal(const QUuid &sessionId) { return {Kind::terminal, sessionId, {}}; }
    static PaneContent explorer(const QString &directory) { return {Kind::explorer, {}, directory}; }
    bool isTerminal() const { return kind == Kind::terminal; }

    bool operator==(const PaneContent &o) const
    {
        return kind == o.kind && (kind == Kind::terminal ? sessionId == o.sessionId : directory == o.directory);
    }

    QJsonObject toJson() const;
    static std::optional<PaneContent> fromJson(const QJsonValue &value);
};

class MosaicNode {
public:
    static MosaicNode pane(const QUuid &id, const PaneContent &content);
    static MosaicNode split(const QUuid &id, MosaicAxis axis, double ratio, const MosaicNode &first,
                            const MosaicNode &second);

    bool isPane() const;
    bool isSplit() const { return !isPane(); }
    QUuid id() const;
    // Pane fields (meaningful only for a pane).
    const PaneContent &content() const;
    // Split fields (meaningful only for a split).
    MosaicAxis axis() const;
    double ratio() const;
    const MosaicNode &first() const;
    const MosaicNode &second() const;

    // Depth first, the first child before the second.
    QList<QUuid> allPaneIds() const;
    QList<QUuid> allTerminalSessionIds() const;
    int paneCount() const;
    // The pane with this id, when there is one.
    std::optional<MosaicNode> findPane(const QUuid &paneId) const;

    MosaicNode replacingPane(const QUuid &paneId, const MosaicNode &replacement) const;
    std::optional<MosaicNode> removingPane(const QUuid &paneId) const;
    MosaicNode updatingRatio(const QUuid &splitId, double newRatio) const;

    // A copy with fresh pane, split and session ids: two tabs must never share a shell.
    MosaicNode withFreshIds() const;

    static MosaicNode twoColumns(const QString &directory);
    static MosaicNode terminalAndExplorer(const QString &directory);
    static MosaicNode threePane(const QString &directory);
    static MosaicNode grid2x2(const QString &directory);

    QJsonObject toJson() const;
    // Fails on a missing key, an unknown "type" or "axis", a bad UUID or a non-number
    // ratio. Terminal panes that repeat a session id get fresh ones, so one shell is
    // never shown by two panes.
    static std::optional<MosaicNode> fromJson(const QJsonValue &value);

    // Structural: ids, content, axes, ratios and children all take part, so an edit
    // is always seen as a change. Use id() for identity.
    bool operator==(const MosaicNode &o) const;

private:
    struct Data;
    explicit MosaicNode(std::shared_ptr<const Data> d);
    std::shared_ptr<const Data> d;
};

} // namespace orv
