/*
 * Builds the compact record of one exchange from the full results of a run. make() takes the user
 * message, plan title and outcome as they are and cuts commands, outputs, explanation and summary
 * to fixed lengths, counted in user-perceived characters. digest() turns the structured output
 * into plain text lines with Portuguese labels, limits the entries of each section and then the
 * whole text.
 */
#include "models/ConversationTurn.h"

#include "models/AgentPlan.h"
#include "models/AnyCodableValue.h"
#include "platform/Graphemes.h"

#include <QRegularExpression>

#include <algorithm>

namespace orv {

ConversationTurn ConversationTurn::make(const QString &userMessage, const AgentPlan *plan,
                                        const QList<StepResult> &results, const QString &summary, bool succeeded,
                                        const std::optional<RichOutput> &richOutput,
                                        std::optional<LeveledVerdict::Outcome> objectiveOutcome)
{
    ConversationTurn turn;
    // first() needs a length within the list, hence the min(). A 13th result is left out without a
    // mark.
    for (const StepResult &r : results.first(std::min<qsizetype>(results.size(), 12))) {
        turn.stepBriefs.append({Graphemes::prefix(r.command, 280), r.output.exitCode,
                                Graphemes::prefix(r.output.stdoutText, 4000),
                                Graphemes::prefix(r.output.stderrText, 1200)});
    }
    // A null plan leaves the title and explanation at the defaults of a new turn.
    if (plan) {
        turn.planTitle = plan->title;
        turn.planExplanation = Graphemes::prefix(plan->explanation, 600);
    }
    turn.summary = Graphemes::prefix(summary, 2000);
    turn.richOutputDigest = digest(richOutput);
    turn.id = QUuid::createUuid();
    turn.timestamp = QDateTime::currentDateTimeUtc();
    turn.userMessage = userMessage;
    turn.succeeded = succeeded;
    turn.objectiveOutcome = objectiveOutcome;
    return turn;
}

QString ConversationTurn::digest(const std::optional<RichOutput> &richOutput)
{
    if (!richOutput)
        return {};
    QString out;

    if (richOutput->metrics && !richOutput->metrics->isEmpty()) {
        QStringList parts;
        for (const RichMetric &m : richOutput->metrics->first(std::min<qsizetype>(richOutput->metrics->size(), 10)))
            parts.append(m.label + QLatin1Char('=') + m.value);
        out += QStringLiteral("Métricas: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }

    // A table without rows is skipped whole, its title and headers too.
    if (const auto &table = richOutput->table; table && !table->rows.isEmpty()) {
        if (table->title)
            out += QStringLiteral("Tabela: ") + *table->title + QLatin1Char('\n');
        if (!table->headers.isEmpty())
            out += QStringLiteral("Colunas: ") + table->headers.join(QStringLiteral(" | ")) + QLatin1Char('\n');
        const qsizetype shown = std::min<qsizetype>(table->rows.size(), 40);
        for (qsizetype i = 0; i < shown; ++i)
            out += QString::number(i + 1) + QStringLiteral(". ") + table->rows.at(i).join(QStringLiteral(" | ")) +
                   QLatin1Char('\n');
        // With 45 rows, 40 are listed and this line reads "(+ 5 linha(s) omitida(s))".
        if (table->rows.size() > 40)
            out += QStringLiteral("(+ ") + QString::number(table->rows.size() - 40) +
                   QStringLiteral(" linha(s) omitida(s))\n");
    }

    if (const auto &chart = richOutput->chart; chart && !chart->items.isEmpty()) {
        out += QStringLiteral("Gráfico (") + chart->type + QLatin1Char(')');
        if (chart->title)
            out += QStringLiteral(": ") + *chart->title;
        out += QLatin1Char('\n');
        const qsizetype shown = std::min<qsizetype>(chart->items.size(), 20);
        for (qsizetype i = 0; i < shown; ++i) {
            const RichChartItem &item = chart->items.at(i);
            out += QString::number(i + 1) + QStringLiteral(". ") + item.label + QLatin1Char('=') +
                   AnyCodableValue::decimalText(item.value) + QLatin1Char('\n');
        }
    }

    if (richOutput->html && !richOutput->html->isEmpty()) {
        static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
        // The Unicode option lets the pattern match blanks beyond ASCII too, such as the no-break
        // space.
        static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
        QString text = *richOutput->html;
        // A tag becomes a space, not nothing, so that neighbouring cells stay apart: two cells
        // holding a and b give "a b" once blanks are collapsed and trimmed, not "ab".
        text.replace(tags, QStringLiteral(" "));
        text.replace(blanks, QStringLiteral(" "));
        out += QStringLiteral("Conteúdo: ") + Graphemes::prefix(text.trimmed(), 800) + QLatin1Char('\n');
    }

    if (richOutput->openUrl && !richOutput->openUrl->isEmpty())
        out += QStringLiteral("URL aberta: ") + *richOutput->openUrl + QLatin1Char('\n');

    // This last cut takes from the end, so the order of the sections is a priority: metrics
    // survive longest and the opened URL is lost first.
    return Graphemes::prefix(out, 2500);
}

} // namespace orv
