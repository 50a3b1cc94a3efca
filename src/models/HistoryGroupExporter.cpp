/*
 * Renders one history group as a Markdown document with Portuguese headings: a header with the
 * title, the number of turns and the time span, then one section per entry. exportGroup appends
 * everything to a single string and leaves out the parts an entry does not have. Commands and
 * outputs pass through helpers that size their delimiters by the backticks in the content, so that
 * such text cannot end its own block early.
 */
#include "models/HistoryGroupExporter.h"

#include "models/AgentPlan.h"
#include "models/HistoryGrouper.h"

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Uses the machine's time zone, so the same group can show other times when exported elsewhere.
QString stamp(const QDateTime &time)
{
    return time.toLocalTime().toString(u"dd/MM/yyyy HH:mm:ss"_s);
}

qsizetype longestBacktickRun(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        // Any other character resets the run, so two backticks, a letter and one backtick give 2,
        // not 3.
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A fence that no line of `content` can close: CommonMark ends a block only at a run
// of at least the opening fence's length.
QString fenceFor(const QString &content)
{
    // Text without backticks gets the minimum fence of three; text holding a run of three gets
    // four.
    return QString(std::max<qsizetype>(3, longestBacktickRun(content) + 1), u'`');
}

// An inline code span holding `code` exactly: its delimiter is longer than any run
// inside, and a blank pads both ends (which the reader strips) when the code begins
// or ends with a backtick.
QString codeSpan(const QString &code)
{
    // A command that ends in a single backtick gets a delimiter of two and a blank at both ends;
    // without the blank, its backtick would merge with the delimiter.
    const QString delimiter(longestBacktickRun(code) + 1, u'`');
    const bool pad = code.startsWith(u'`') || code.endsWith(u'`');
    const QString inner = pad ? u" "_s + code + u" "_s : code;
    return delimiter + inner + delimiter;
}

void appendBlock(QString &out, const QString &text, const QString &info = {})
{
    const QString fence = fenceFor(text);
    // The line feed after the text puts the closing fence on a line of its own, without which it
    // would not close the block.
    out += fence + info + u'\n' + text + u'\n' + fence + u'\n';
}

} // namespace

QString HistoryGroupExporter::exportGroup(const HistoryGroup &group)
{
    QString out;
    out += u"# "_s + group.title + u'\n';
    // The tab name is added when a generated title has replaced it, and skipped when both read the
    // same.
    if (group.titleFromLLM && group.tabName != group.title)
        out += u"_Aba: "_s + group.tabName + u"_\n"_s;
    const qsizetype total = group.entries.size();
    out += u"_Turnos: "_s + QString::number(total) + u" · Início: "_s + stamp(group.firstActivity()) +
           u" · Fim: "_s + stamp(group.lastActivity()) + u"_\n\n"_s;
    out += u"---\n\n"_s;

    qsizetype turn = 0;
    // Walks the list backwards, so its last element becomes turn 1; the numbering relies on the
    // entries being ordered newest first.
    for (auto it = group.entries.crbegin(); it != group.entries.crend(); ++it) {
        const HistoryEntry &entry = *it;
        ++turn;
        out += u"## Turno "_s + QString::number(turn) + u'/' + QString::number(total) + u" — "_s +
               stamp(entry.timestamp) + u"\n\n"_s;
        out += u"### Pedido do usuário\n"_s + entry.userInput.trimmed() + u"\n\n"_s;

        if (entry.plan) {
            const QString title = entry.plan->title.trimmed();
            const QString explanation = entry.plan->explanation.trimmed();
            // The heading appears if either text is present: with the title in bold when there is
            // one, alone when there is just an explanation.
            if (!title.isEmpty())
                out += u"### Plano do agente\n**"_s + title + u"**\n\n"_s;
            else if (!explanation.isEmpty())
                out += u"### Plano do agente\n"_s;
            if (!explanation.isEmpty())
                out += explanation + u"\n\n"_s;
        }

        if (!entry.commands.isEmpty()) {
            out += u"### Comandos\n"_s;
            appendBlock(out, entry.commands.join(u'\n'), u"bash"_s);
            out += u'\n';
        }

        // Also false for an empty list, so the heading never stands without steps, and it makes
        // the dereference below valid.
        if (entry.hasStepOutputs()) {
            out += u"### Execução\n"_s;
            qsizetype number = 0;
            for (const HistoryStepOutput &step : *entry.stepOutputs) {
                ++number;
                out += u"**Passo "_s + QString::number(number) + u"** · "_s + codeSpan(u"$ "_s + step.command) +
                       u" · exit "_s + QString::number(step.exitCode) + u'\n';
                if (!step.stdoutText.isEmpty())
                    appendBlock(out, step.stdoutText.trimmed());
                if (!step.stderrText.isEmpty()) {
                    out += u"_stderr:_\n"_s;
                    appendBlock(out, step.stderrText.trimmed());
                }
                out += u'\n';
            }
        }

        // An agent run sets its summary even when the text is empty, so being present is not
        // enough to print the heading.
        if (entry.summary && !entry.summary->trimmed().isEmpty())
            out += u"### Resultado\n"_s + entry.summary->trimmed() + u"\n\n"_s;
        out += u"---\n\n"_s;
    }
    return out;
}

} // namespace orv
