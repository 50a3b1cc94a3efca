#pragma once
// The shape of a mosaic layout without its identities: split axes and ratios, and
// whether each pane is a terminal or an explorer. Saved in presets; instantiating one
// builds a new tree whose panes, splits and terminal sessions are all new.
#include "models/MosaicNode.h"
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>

namespace orv {

enum class PaneTemplate { terminal, explorer };

template <> struct RawEnum<PaneTemplate> {
    static constexpr std::pair<PaneTemplate, std::string_view> table[] = {
        {PaneTemplate::terminal, "terminal"}, {PaneTemplate::explorer, "explorer"}};
};

class LayoutTemplate {
public:
    // A single terminal pane.
    LayoutTemplate();
    static LayoutTemplate pane(PaneTemplate kind);
    static LayoutTemplate split(MosaicAxis axis, double ratio, const LayoutTemplate &first,
                                const LayoutTemplate &second);

    bool isPane() const;
    PaneTemplate paneType() const; // pane only
    MosaicAxis axis() const;       // split only
    double ratio() const;
    const LayoutTemplate &first() const;
    const LayoutTemplate &second() const;

    // Drops pane and split ids, session ids and explorer folders.
    static LayoutTemplate from(const MosaicNode &node);
    // Fresh ids for every node and a fresh session for every terminal, so two tabs
    // opened from one preset never share a shell; every explorer opens at `directory`.
    MosaicNode instantiate(const QString &directory) const;

    QJsonObject toJson() const;
    // Fails on a missing key, an unknown "type", "paneType" or "axis", or a ratio
    // that is not a number.
    static std::optional<LayoutTemplate> fromJson(const QJsonValue &value);

    bool operator==(const LayoutTemplate &o) const;

private:
    struct Data;
    explicit LayoutTemplate(std::shared_ptr<const Data> d);
    std::shared_ptr<const Data> d;
};

} // namespace orv
