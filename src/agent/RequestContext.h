#pragma once
// The context text of one agent request: the tab's mode context, the other tabs and
// editors, the capability scenario the request matches and at most two recent failed
// commands, as context items packed to 6000 characters (1500 estimated tokens) and
// rendered as prompt blocks. Pure apart from the capability catalogue; any thread.
#include "agent/ContextItem.h"
#include "models/TabMode.h"

#include <QList>
#include <QString>

namespace orv {

class SessionSecretValues;
struct TerminalBlock;

namespace RequestContext {

struct Sources {
    QString userMessage;
    TabMode tabMode = TabMode::terminal;
    QString modeContext;   // the tab's own context (git state, listing, editor, ...)
    QString globalContext; // GlobalContextBuilder::globalContext
    QList<TerminalBlock> failedBlocks; // newest last; the last two are used
    // The values this run gave secret-named shell variables, masked in the whole text;
    // none: nothing more than each source masked itself.
    const SessionSecretValues *secrets = nullptr;
};

// The items in their order: mode context, global context, capability scenario, failed commands.
QList<ContextItem> items(const Sources &sources);
// items() fitted to ContextBudget::kRequestContextLimit and rendered, the session's
// secret values masked.
QString assemble(const Sources &sources);

} // namespace RequestContext

} // namespace orv
