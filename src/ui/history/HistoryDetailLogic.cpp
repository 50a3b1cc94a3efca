/*
 * Formats one history entry as plain text with Portuguese headings, leaving out absent parts
 * instead of showing them empty.
 */
#include "ui/history/HistoryDetailLogic.h"

using namespace Qt::StringLiterals;

namespace orv {

QString HistoryDetailLogic::timestampText(const QDateTime &timestamp)
{
    return timestamp.toLocalTime().toString(u"dd/MM/yyyy HH:mm:ss"_s);
}

QString HistoryDetailLogic::copyText(const HistoryEntry &entry)
{
    QString text = u"Solicitação: "_s + entry.userInput + u'\n';
    text += u"Data: "_s + timestampText(entry.timestamp) + u'\n';
    text += u'\n';
    // A list that is present but empty adds nothing.
    if (entry.stepOutputs) {
        int number = 0;
        for (const HistoryStepOutput &step : *entry.stepOutputs) {
            // Steps are numbered from 1. A first step `ls` with exit code 0 and no output gives
            // "--- Passo 1 ---", "$ ls", "Exit code: 0" and a blank line, without the stdout and
            // stderr headings.
            ++number;
            text += u"--- Passo "_s + QString::number(number) + u" ---\n"_s;
            text += u"$ "_s + step.command + u'\n';
            text += u"Exit code: "_s + QString::number(step.exitCode) + u'\n';
            if (!step.stdoutText.isEmpty())
                text += u"stdout:\n"_s + step.stdoutText + u'\n';
            if (!step.stderrText.isEmpty())
                text += u"stderr:\n"_s + step.stderrText + u'\n';
            text += u'\n';
        }
    }
    if (entry.summary)
        text += u"--- Resultado ---\n"_s + *entry.summary + u'\n';
    return text;
}

QString HistoryDetailLogic::stepsTitle(qsizetype count)
{
    return u"Passos Executados ("_s + QString::number(count) + u')';
}

} // namespace orv
