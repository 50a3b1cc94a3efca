#pragma once
// The hooks the application cannot run without (the run history, the typed actions of a
// run, the dry-run question, the settings opener, ...) are set once at start-up by the
// composition root and the shell. Once the window is built the check names each one left
// unset, in the log and in the notice the window keeps until the user closes it, instead
// of the feature failing silently the first time it is used.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orv {

class PanelState;

struct StartupHook {
    QString name;
    std::function<bool()> isSet;
};

// The names of the hooks that are not set, in the given order.
QStringList missingStartupHooks(const QList<StartupHook> &hooks);

// The notice's text for the missing hooks; empty when none is missing.
QString startupNotice(const QStringList &missing);

// Logs each missing hook and adds the notice to `panels`; true when none is missing.
bool runStartupCheck(const QList<StartupHook> &hooks, PanelState &panels);

} // namespace orv
