#pragma once
// What choosing a palette row does: the palette closes first, then the item is
// performed by its kind through the tab operations, the panels, the agent sessions
// and the palette's sources. A malformed id (no UUID after the prefix, a symbol id
// without a path) does nothing.
// A command typed again (a block or a history line) goes through the recorded-command
// gate, as a search result does: a blocked line is not typed and its reason shows in
// the window's status line, and one above read-only is typed only once the user said
// yes. GUI thread.
#include "models/CommandPaletteItem.h"
#include "ui/palette/CommandPaletteServices.h"
#include "ui/palette/CommandPaletteSources.h"

#include <functional>
#include <optional>

namespace orv {

class CommandPaletteRunner {
public:
    CommandPaletteRunner(PaletteRunServices services, CommandPaletteSources sources);

    // Calls `dismiss` first. Safe when `dismiss` destroys whatever holds this runner:
    // the work goes on with a copy.
    void run(const CommandPaletteItem &item, const std::function<void()> &dismiss) const;
    // One of the sixteen fixed actions by its id; any other id does nothing.
    void runAction(const QString &id) const;

    // The file path of a symbol id, "symbol:" + path + ":" + line + ":" + name, read
    // from the right so that a path keeps every colon it has; none when malformed.
    static std::optional<QString> symbolPath(const QString &id);

private:
    void perform(const CommandPaletteItem &item) const;
    void typeCommand(const QString &command) const;

    PaletteRunServices m_services;
    CommandPaletteSources m_sources;
};

} // namespace orv
