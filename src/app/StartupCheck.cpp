/*
 * Asks each hook whether it is set, logs the missing ones one by one and puts all their names into
 * a single notice on the panel state.
 */
#include "app/StartupCheck.h"

#include "app/PanelState.h"
#include "platform/OrvLog.h"

using namespace Qt::StringLiterals;

namespace orv {

QStringList missingStartupHooks(const QList<StartupHook> &hooks)
{
    QStringList missing;
    for (const StartupHook &hook : hooks) {
        // A hook without a check counts as missing; calling an empty std::function would throw.
        if (!hook.isSet || !hook.isSet())
            missing.append(hook.name);
    }
    return missing;
}

QString startupNotice(const QStringList &missing)
{
    if (missing.isEmpty())
        return {};
    // Missing hooks "a" and "b" appear in the text as "a, b".
    return u"O OrvaneTerm iniciou sem partes de que precisa (%1); o que depende delas não vai funcionar. "
           u"Detalhes no log."_s.arg(missing.join(u", "_s));
}

bool runStartupCheck(const QList<StartupHook> &hooks, PanelState &panels)
{
    const QStringList missing = missingStartupHooks(hooks);
    for (const QString &name : missing)
        qCCritical(OrvLog::general, "Start-up hook not set: %s", qPrintable(name));
    if (missing.isEmpty())
        return true;
    panels.addStoreNotice(startupNotice(missing));
    return false;
}

} // namespace orv
