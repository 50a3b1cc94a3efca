/*
 * Joins a command's two output streams into one text and shortens it when it is long.
 */
#include "models/CommandOutput.h"

#include "platform/Graphemes.h"

namespace orv {

QString CommandOutput::combinedOutput() const
{
    if (stderrText.isEmpty())
        return stdoutText;
    if (stdoutText.isEmpty())
        return stderrText;
    return stdoutText + u'\n' + stderrText;
}

QString CommandOutput::truncatedOutput() const
{
    const QString all = combinedOutput();
    const qsizetype n = Graphemes::count(all);
    // At 3001 characters only one is lost, and the mark makes the result longer than the input.
    if (n <= 3000)
        return all;
    return Graphemes::prefix(all, 1500) + QStringLiteral("\n... [truncated ") + QString::number(n) +
           QStringLiteral(" chars total] ...\n") + Graphemes::suffix(all, 1500);
}

} // namespace orv
