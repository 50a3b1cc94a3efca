/*
 * Builds the strings and yes-or-no answers the history rows show from entry and group values
 * alone, keeping no state between calls.
 */
#include "ui/history/HistoryRowLogic.h"

#include "models/HistoryGrouper.h"

using namespace Qt::StringLiterals;

namespace orv {

QString HistoryRowLogic::copyText(const HistoryEntry &entry)
{
    QString text = entry.userInput;
    // Input "x" with commands "a" and "b" gives "x", an empty line, "Comandos:", "a", "b", with no
    // newline at the end.
    if (!entry.commands.isEmpty())
        text += u"\n\nComandos:\n"_s + entry.commands.join(u'\n');
    // A summary that is present but empty still adds its heading.
    if (entry.summary)
        text += u"\n\nResultado:\n"_s + *entry.summary;
    return text;
}

bool HistoryRowLogic::isErrorSummary(const QString &summary)
{
    return summary.startsWith(u"Erro"_s);
}

QString HistoryRowLogic::timeText(const QDateTime &timestamp)
{
    return timestamp.toLocalTime().toString(u"HH:mm"_s);
}

bool HistoryRowLogic::showsTabName(const HistoryGroup &group)
{
    return group.titleFromLLM && group.tabName != group.title;
}

QString HistoryRowLogic::copyAllTooltip(const HistoryGroup &group, bool copied)
{
    if (copied)
        return u"Copiado!"_s;
    return u"Copiar toda a conversa ("_s + QString::number(group.entries.size()) +
           u" turnos) para a área de transferência"_s;
}

} // namespace orv
