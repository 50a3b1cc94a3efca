/*
 * Finds recurring problems in agent runs by looking for fixed phrases in their summaries and step
 * outputs, and by counting failed commands. buildReport reduces the history to agentPlan runs,
 * passes them through the detectors, which add insights and per-entry flags to one Builder, and
 * lets HistoryHealth::compute read the insights before they are sorted by priority. Six detectors
 * go through matching and addMatched and give at most one insight each; detectRepeatedFailures
 * groups by command and may give up to five. Detector order matters, because the health figures
 * break ties by it.
 */
#include "memory/HistoryReportBuilder.h"

#include "memory/HistoryHealth.h"
#include "models/HistoryEntry.h"
#include "platform/Graphemes.h"
#include "platform/Uuid.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace orv::HistoryReportBuilder {

namespace {

using Kind = HistoryInsight::Kind;
using Severity = HistoryInsight::Severity;

// Searched for in the lowercased summary, so every marker has to be lowercase itself; one with a
// capital letter would never match.
const QStringList kPromiseMarkers = {
    QStringLiteral("vou fazer"),     QStringLiteral("vou extrair"),       QStringLiteral("vou analisar"),
    QStringLiteral("vou listar"),    QStringLiteral("vou processar"),     QStringLiteral("vou gerar"),
    QStringLiteral("vou criar"),     QStringLiteral("vou rodar"),         QStringLiteral("vou executar"),
    QStringLiteral("vou ler"),       QStringLiteral("vou te entregar"),   QStringLiteral("vou te mostrar"),
    QStringLiteral("vou retornar"),  QStringLiteral("vou abrir"),         QStringLiteral("farei"),
    QStringLiteral("em seguida"),    QStringLiteral("assim que terminar"), QStringLiteral("aguarde enquanto"),
    QStringLiteral("em breve"),      QStringLiteral("em instantes"),      QStringLiteral("vou continuar")};

// Regular expression fragments, unlike the other lists, so a special character meant literally
// needs escaping. The stems leave the ending open: "truncad" finds both "truncado" and "truncada".
const QStringList kTruncationPatterns = {
    QStringLiteral("truncad"),         QStringLiteral("cortad"),
    QStringLiteral("limite atingido"), QStringLiteral("sem conexão"),
    QStringLiteral("limite de \\d+ passos"), QStringLiteral("máximo de \\d+ rounds")};

const QStringList kMissingContextPhrases = {
    QStringLiteral("não tenho a lista"),        QStringLiteral("não tenho acesso"),
    QStringLiteral("não consigo identificar"),  QStringLiteral("preciso que você confirme"),
    QStringLiteral("cole a lista novamente"),   QStringLiteral("não tenho contexto"),
    QStringLiteral("não sei a qual")};

// Looked for in what the commands printed, not in the summary.
const QStringList kMissingToolPhrases = {QStringLiteral("command not found"), QStringLiteral("not installed")};

const QStringList kFollowupGapPhrases = {QStringLiteral("ainda não foi"), QStringLiteral("não foi gerado"),
                                         QStringLiteral("não foi executado"), QStringLiteral("não foi possível"),
                                         QStringLiteral("ainda não dá")};

// Qualifying groups beyond this number are left out of the report, not merged into another
// insight.
constexpr int kMaxFailureGroups = 5;
// An exclusive bound: an input of 29 characters is short, one of 30 is not.
constexpr qsizetype kShortInput = 30;
constexpr qsizetype kExampleLength = 60;
constexpr qsizetype kCommandKeyLength = 60;

// Compares case-sensitively anywhere in the text, so the caller must pass text that is already
// lowercase.
bool containsPhrase(const QString &lowered, const QStringList &phrases)
{
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString &p) { return lowered.contains(p); });
}

// Compiled once per report: the builder shares nothing between calls, so no expression
// is ever matched from two threads. Unicode \d, as the platform's expressions have it.
struct Patterns {
    // The bar binds weakest in an expression, so each fragment stays a whole alternative without
    // being put in a group.
    QRegularExpression truncation{kTruncationPatterns.join(QLatin1Char('|')),
                                  QRegularExpression::UseUnicodePropertiesOption};
    QRegularExpression rounds{QStringLiteral("após (\\d+) rounds"), QRegularExpression::UseUnicodePropertiesOption};
};

// One agent run with its summary lowercased once for all detectors.
struct Run {
    // Points into the list passed to buildReport, so a Run is valid only while that list lives
    // unchanged.
    const HistoryEntry *entry;
    // Unset when the entry has no summary; the detectors that read it then treat the run as no
    // match.
    std::optional<QString> lowered;
};

// Gathers the results of one report. The insights stay in the order the detectors ran until
// buildReport has computed the health figures.
struct Builder {
    QList<HistoryInsight> insights;
    QMap<QString, QStringList> flags;

    // Appends without checking what is there: an entry caught by several detectors lists their
    // kinds in running order, and one in two failure groups lists repeatedFailure twice.
    void flag(const QUuid &id, Kind kind) { flags[uuidText(id)].append(toRaw(kind)); }

    // The common form: one insight over every matched run, or none.
    void addMatched(const std::vector<const HistoryEntry *> &matched, Kind kind, Severity severity,
                    const QString &titleEnding, const QString &detail)
    {
        // Besides avoiding an insight about nothing, this guards the front() calls below, which
        // need at least one element.
        if (matched.empty())
            return;
        HistoryInsight i;
        i.id = QUuid::createUuid();
        i.kind = kind;
        i.severity = severity;
        i.title = QString::number(matched.size()) + titleEnding;
        i.detail = detail;
        i.occurrences = int(matched.size());
        // Both bounds start from a real timestamp and the loop widens them, so the range is right
        // even if the matched entries are not in time order.
        i.firstSeen = matched.front()->timestamp;
        i.lastSeen = matched.front()->timestamp;
        for (const HistoryEntry *e : matched) {
            i.evidenceIds.append(e->id);
            i.firstSeen = std::min(i.firstSeen, e->timestamp);
            i.lastSeen = std::max(i.lastSeen, e->timestamp);
            flag(e->id, kind);
        }
        insights.append(std::move(i));
    }
};

// Keeps the order of the runs, so with a history given oldest first the last element is the latest
// match; the promise detector takes its example from there.
template <typename Match>
std::vector<const HistoryEntry *> matching(const std::vector<Run> &runs, Match match)
{
    std::vector<const HistoryEntry *> out;
    for (const Run &r : runs) {
        if (match(r))
            out.push_back(r.entry);
    }
    return out;
}

// The word before the first blank or line break, at most 60 characters.
QString commandKey(const QString &command)
{
    // "git push origin" and "git status" both give "git", so failures of different subcommands
    // share a group. An empty command, or one that begins with a blank, gives an empty key.
    const auto space = std::find_if(command.begin(), command.end(), [](QChar c) { return c.isSpace(); });
    return Graphemes::prefix(command.first(space - command.begin()), kCommandKeyLength);
}

// Groups the failed steps of all runs by commandKey and reports each group with at least two
// failures. Steps and runs are counted apart: if `npm` fails twice in one run and once in another,
// records is 3 and entries holds two ids, so the title says "falhou 3x". Two failures within a
// single run are enough.
void detectRepeatedFailures(const std::vector<Run> &runs, Builder &b)
{
    struct Group {
        QString key;
        int records = 0;
        QList<QUuid> entries; // distinct, in the order they first failed
    };
    // Groups keep the order of their first failure, so the same history always gives the
    // same five when more qualify.
    std::vector<Group> groups;
    // Maps a key to its position in groups. A position stays valid when push_back moves the
    // vector's elements, which a pointer would not; for the same reason the reference g is taken
    // only after the insertion.
    QHash<QString, std::size_t> index;
    for (const Run &r : runs) {
        if (!r.entry->stepOutputs)
            continue;
        for (const HistoryStepOutput &step : *r.entry->stepOutputs) {
            if (step.exitCode == 0)
                continue;
            const QString key = commandKey(step.command);
            auto it = index.find(key);
            if (it == index.end()) {
                it = index.insert(key, groups.size());
                groups.push_back(Group{key, 0, {}});
            }
            Group &g = groups[*it];
            ++g.records;
            if (!g.entries.contains(r.entry->id))
                g.entries.append(r.entry->id);
        }
    }
    int taken = 0;
    for (const Group &g : groups) {
        if (g.records < 2)
            continue;
        // The comparison sees the value before the increment: five groups pass with 0 to 4, and
        // the sixth ends the loop. Groups with a single failure were skipped above and use up no
        // place.
        if (taken++ == kMaxFailureGroups)
            break;
        HistoryInsight i;
        i.id = QUuid::createUuid();
        i.kind = Kind::repeatedFailure;
        i.severity = Severity::warning;
        i.title = QStringLiteral("Comando `") + g.key + QStringLiteral("` falhou ") + QString::number(g.records)
                  + QLatin1Char('x');
        i.detail = QStringLiteral("Esse comando vem falhando em múltiplos turnos. Provavelmente vale uma alternativa, "
                                  "instalar dependência, ou ensinar isso como aprendizado.");
        i.evidenceIds = g.entries;
        i.occurrences = g.records;
        const auto inGroup = [&](const Run &r) { return g.entries.contains(r.entry->id); };
        // Unlike addMatched, this takes the times of the first and last run in list order and
        // compares no timestamps, so it relies on the history being oldest first. The ids in a
        // group all come from these runs, so both searches succeed and the current time is only a
        // fallback.
        const auto first = std::find_if(runs.begin(), runs.end(), inGroup);
        const auto last = std::find_if(runs.rbegin(), runs.rend(), inGroup);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        i.firstSeen = first != runs.end() ? first->entry->timestamp : now;
        i.lastSeen = last != runs.rend() ? last->entry->timestamp : now;
        for (const QUuid &id : g.entries)
            b.flag(id, Kind::repeatedFailure);
        b.insights.append(std::move(i));
    }
}

// The number the first "após N rounds" of the summary captures; case-sensitive.
bool manyRounds(const QString &summary, const QRegularExpression &rounds)
{
    const QRegularExpressionMatch m = rounds.match(summary);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const qint64 n = m.capturedView(1).toLongLong(&ok);
    // "após 4 rounds" qualifies, "após 3 rounds" does not. A number too large for 64 bits leaves
    // ok false and counts as no match.
    return ok && n >= 4;
}

bool mentionsMissingTool(const HistoryEntry &e)
{
    // The exit code plays no part: a step that ended with 0 but printed "not installed" matches
    // too. Both output streams are searched as one lowercased text.
    if (!e.stepOutputs)
        return false;
    return std::any_of(e.stepOutputs->begin(), e.stepOutputs->end(), [](const HistoryStepOutput &s) {
        return containsPhrase((s.stderrText + QLatin1Char(' ') + s.stdoutText).toLower(), kMissingToolPhrases);
    });
}

// The advice names this system's package installer, since the text reaches the model.
QString toolMissingDetail(const QString &installVia)
{
    const QString via = installVia.isEmpty() ? QStringLiteral("o gerenciador de pacotes do sistema") : installVia;
    return QStringLiteral("Comandos retornaram \"command not found\". Vale instalar via ") + via
           + QStringLiteral(", ou registrar como aprendizado para o agente já propor a alternativa.");
}

} // namespace

HistoryAnalysisReport buildReport(const QList<HistoryEntry> &entries, const QString &installVia)
{
    std::vector<Run> runs;
    // Entries of other types count towards totalEntries only; no detector sees them. Ten entries
    // with six agent plans give a total of 10 and 6 analyzed.
    for (const HistoryEntry &e : entries) {
        if (e.type == HistoryEntryType::agentPlan)
            runs.push_back(Run{&e, e.summary ? std::optional<QString>(e.summary->toLower()) : std::nullopt});
    }
    HistoryAnalysisReport report;
    report.totalEntries = int(entries.size());
    // Without agent runs the report carries just the total and the time; insights, flags and
    // health figures keep their defaults.
    if (runs.empty()) {
        report.generatedAt = QDateTime::currentDateTimeUtc();
        return report;
    }

    const Patterns patterns;
    Builder b;
    const auto summaryHas = [](const Run &r, const QStringList &phrases) {
        return r.lowered && containsPhrase(*r.lowered, phrases);
    };

    {
        const auto matched = matching(runs, [&](const Run &r) {
            return r.entry->commands.isEmpty() && summaryHas(r, kPromiseMarkers);
        });
        // back() needs a non-empty vector. With no match the example stays empty and goes unused,
        // since addMatched then adds nothing.
        QString example;
        if (!matched.empty())
            example = Graphemes::prefix(matched.back()->userInput, kExampleLength);
        // Two matches are a warning, three are critical. Turning critical also lowers the success
        // rate, because compute() counts the runs cited by a critical insight as unsuccessful.
        b.addMatched(matched, Kind::promiseWithoutCommand, matched.size() > 2 ? Severity::critical : Severity::warning,
                     QStringLiteral(" resposta(s) prometendo sem executar"),
                     QStringLiteral("O agente disse \"vou fazer X\" sem incluir comando. Exemplo: \"") + example
                         + QStringLiteral("\"."));
    }
    // Works on the lowercased summary, so "Limite de 20 passos" matches the lowercase fragment as
    // well.
    b.addMatched(matching(runs, [&](const Run &r) { return r.lowered && patterns.truncation.match(*r.lowered).hasMatch(); }),
                 Kind::truncatedReply, Severity::warning, QStringLiteral(" turno(s) com saída truncada"),
                 QStringLiteral("O resumo menciona truncamento ou limite atingido. Considere aumentar "
                                "`maxSteps`/`maxRounds` ou pedir paginação."));
    {
        // The phrases first: measuring the input in characters costs more.
        const auto matched = matching(runs, [&](const Run &r) {
            return r.entry->commands.isEmpty() && summaryHas(r, kMissingContextPhrases)
                   && Graphemes::count(r.entry->userInput) < kShortInput;
        });
        // Critical from two matches on, one fewer than for promises.
        b.addMatched(matched, Kind::missingContext, matched.size() >= 2 ? Severity::critical : Severity::warning,
                     QStringLiteral(" turno(s) com perda de contexto"),
                     QStringLiteral("Mensagens curtas (\"1\", \"esse\", \"continue\") em que o agente disse não ter "
                                    "contexto. Esse padrão indica histórico de aba não está chegando ao prompt."));
    }
    detectRepeatedFailures(runs, b);
    // Passes the summary as written, because manyRounds does its own case-sensitive match.
    b.addMatched(matching(runs, [&](const Run &r) { return r.entry->summary && manyRounds(*r.entry->summary, patterns.rounds); }),
                 Kind::longConversation, Severity::info, QStringLiteral(" tarefa(s) com 4+ rounds"),
                 QStringLiteral("Tarefas que demoraram muitos rounds para fechar. Geralmente há informação que poderia "
                                "estar no perfil do sistema ou em aprendizados, evitando o ping-pong."));
    b.addMatched(matching(runs, [&](const Run &r) { return mentionsMissingTool(*r.entry); }), Kind::toolMissing,
                 Severity::warning, QStringLiteral(" turno(s) com ferramenta ausente"), toolMissingDetail(installVia));
    // Requires commands where the promise and missing-context detectors require none, so a run
    // matched here can never be matched by those two.
    b.addMatched(matching(runs, [&](const Run &r) {
                     return !r.entry->commands.isEmpty() && summaryHas(r, kFollowupGapPhrases);
                 }),
                 Kind::planFollowupGap, Severity::warning,
                 QStringLiteral(" plano(s) executado(s) mas summary negou conclusão"),
                 QStringLiteral("Comandos rodaram mas o resumo final disse \"ainda não foi feito\". Provavelmente o "
                                "follow-up perdeu o contexto dos resultados anteriores."));

    QList<HistoryEntry> agentEntries;
    agentEntries.reserve(qsizetype(runs.size()));
    for (const Run &r : runs)
        agentEntries.append(*r.entry);
    // Has to come before the insights are moved out of the builder and before the sort: compute()
    // gives a tie to the insight that comes first, which should be the earlier detector's.
    report.summary = HistoryHealth::compute(agentEntries, b.insights);
    report.generatedAt = QDateTime::currentDateTimeUtc();
    report.analyzedEntries = int(runs.size());
    report.flaggedEntries = std::move(b.flags);
    report.insights = std::move(b.insights);
    sortByPriority(report.insights);
    return report;
}

} // namespace orv::HistoryReportBuilder
