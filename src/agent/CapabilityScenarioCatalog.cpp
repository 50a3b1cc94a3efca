/*
 * Loads a JSON catalogue of capability scenarios, finds the entry that best fits a user's request,
 * and derives from it a guidance text in Portuguese and an approval decision. shared() registers
 * the resource, then load() and decode() build the catalogue once, and it stays unchanged for the
 * rest of the process. match() folds the request and scores every entry that passes its filters;
 * its overload without a catalogue argument works on the shared one. A failed load is kept apart
 * from a request that matches nothing: the first demands explicit approval for every request, the
 * second for none.
 */
#include "agent/CapabilityScenarioCatalog.h"

#include "agent/PromptText.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <mutex>

// Resources of a static library are only linked in when something references their
// initialiser, and Q_INIT_RESOURCE must be used outside any namespace.
static void initAgentResources()
{
    // The flag makes the registration run once even if several threads arrive together. It has to
    // happen before load() opens the resource path, or the file would not be found.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(agent_resources); });
}

namespace orv::CapabilityScenarioCatalog {

using namespace Qt::StringLiterals;

namespace {

// Reads one entry; the first problem ends the whole file.
class EntryReader {
public:
    // The reader keeps references, so the object and the error text must outlive it. The error
    // must be empty at the start, since ok() judges by that alone.
    EntryReader(const QJsonObject &object, QString &error, qsizetype index)
        : m_object(object), m_error(error), m_index(index)
    {
    }

    bool ok() const { return m_error.isEmpty(); }

    QString string(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        // After a failure the getters still return a harmless default, here an empty string, so
        // readEntry() can go on without a test after each field.
        if (!v.isString())
            fail(key);
        return v.toString();
    }

    QString optionalString(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        // Absent and null both mean "not given", but a value of another type, such as a number, is
        // still an error.
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isString())
            fail(key);
        return v.toString();
    }

    bool boolean(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        // There is no default for a missing flag: leaving out needsSudo, for instance, fails the
        // entry instead of reading as false.
        if (!v.isBool())
            fail(key);
        return v.toBool();
    }

    QStringList strings(const char *key, bool optional = false)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        // The optional flag forgives only an absent or null key. An empty array is accepted either
        // way, and one element that is no string discards the list and fails the entry.
        if (optional && (v.isUndefined() || v.isNull()))
            return {};
        QStringList out;
        if (!v.isArray()) {
            fail(key);
            return out;
        }
        for (const QJsonValue &element : v.toArray()) {
            if (!element.isString()) {
                fail(key);
                return {};
            }
            out.append(element.toString());
        }
        return out;
    }

    template <typename E>
    E enumeration(const char *key)
    {
        // A missing key is already recorded by string(), and the fail() below then changes
        // nothing. The E{} returned on failure is only a filler, because the entry is dropped.
        const std::optional<E> value = fromRaw<E>(string(key));
        if (!value)
            fail(key);
        return value.value_or(E{});
    }

    template <typename E>
    QList<E> enumerations(const char *key)
    {
        QList<E> out;
        for (const QString &raw : strings(key)) {
            const std::optional<E> value = fromRaw<E>(raw);
            // One unknown name fails the entry, unlike the tab modes in readEntry(), so a misspelt
            // forbidden step cannot quietly vanish from the list.
            if (!value) {
                fail(key);
                return {};
            }
            out.append(*value);
        }
        return out;
    }

private:
    void fail(const char *key)
    {
        // Only the first problem is kept, as later ones may just follow from it. The index counts
        // from zero: a bad risk in the fourth entry reads: entry 3: bad or missing "risk".
        if (m_error.isEmpty())
            m_error = u"entry "_s + QString::number(m_index) + u": bad or missing \""_s + QLatin1String(key) + u'"';
    }

    const QJsonObject &m_object;
    QString &m_error;
    qsizetype m_index;
};

std::optional<CapabilityScenario> readEntry(const QJsonObject &object, qsizetype index, QString &error)
{
    EntryReader r(object, error, index);
    CapabilityScenario s;
    s.id = r.string("id");
    s.category = r.enumeration<CapabilityCategory>("category");
    s.status = r.enumeration<CapabilityStatus>("status");
    s.keywords = r.strings("keywords");
    s.negativeKeywords = r.strings("negativeKeywords", true);
    s.requestExamples = r.strings("requestExamples");
    // Tab modes are lenient: unknown names are dropped, and no mode left means terminal.
    for (const QString &raw : r.strings("supportedTabModes")) {
        if (const std::optional<TabMode> mode = fromRaw<TabMode>(raw))
            s.supportedTabModes.append(*mode);
    }
    if (s.supportedTabModes.isEmpty())
        s.supportedTabModes = {TabMode::terminal};
    s.requiredContext = r.strings("requiredContext");
    s.readBeforeWrite = r.boolean("readBeforeWrite");
    s.expectedStepKinds = r.enumerations<ExecutionStepKind>("expectedStepKinds");
    s.forbiddenStepKinds = r.enumerations<ExecutionStepKind>("forbiddenStepKinds");
    s.risk = r.enumeration<RiskLevel>("risk");
    s.approvalExpectation = r.enumeration<CapabilityApprovalExpectation>("approvalExpectation");
    s.successCriteria = r.enumerations<SuccessCriterion::Kind>("successCriteria");
    s.rollbackOrCleanup = r.string("rollbackOrCleanup");
    s.offlineCapable = r.boolean("offlineCapable");
    s.needsNetwork = r.boolean("needsNetwork");
    s.needsSudo = r.boolean("needsSudo");
    s.needsTCC = r.boolean("needsTCC");
    s.needsMCP = r.boolean("needsMCP");
    s.fixture = r.enumeration<CapabilityFixture>("fixture");
    s.expectedLiveFeedback = r.strings("expectedLiveFeedback");
    s.compatibilityNote = r.optionalString("compatibilityNote");
    // One test at the end covers all the reads above. A half-filled scenario never leaves this
    // function, and the reason is already in the caller's error text.
    if (!r.ok())
        return std::nullopt;
    return s;
}

// Portuguese filler words that matchesAsTokens() ignores in a keyword. They are compared as whole
// tokens of folded text, so a new word must be added in the form that normalized() produces.
const QSet<QString> &connectors()
{
    static const QSet<QString> words = {u"a"_s,    u"ao"_s,   u"aos"_s,  u"as"_s,   u"com"_s,  u"da"_s,
                                        u"das"_s,  u"de"_s,   u"do"_s,   u"dos"_s,  u"e"_s,    u"em"_s,
                                        u"essa"_s, u"esse"_s, u"esta"_s, u"este"_s, u"isso"_s, u"isto"_s,
                                        u"na"_s,   u"nas"_s,  u"no"_s,   u"nos"_s,  u"o"_s,    u"os"_s,
                                        u"para"_s, u"por"_s,  u"que"_s,  u"um"_s,   u"uma"_s};
    return words;
}

// Gives the request as it stands and, if different, a copy without its all-number pieces. "apagar
// 3 arquivos" also yields "apagar arquivos", so a keyword phrase can match across the number.
// Joining also reduces repeated spaces to one.
QStringList haystacks(const QString &normalizedRequest)
{
    QStringList kept;
    for (const QString &piece : normalizedRequest.split(u' ', Qt::SkipEmptyParts)) {
        const bool numeric = std::all_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isNumber(); });
        if (!numeric)
            kept.append(piece);
    }
    const QString joined = kept.join(u' ');
    if (joined == normalizedRequest)
        return {normalizedRequest};
    return {normalizedRequest, joined};
}

QSet<QString> tokens(const QString &text)
{
    QSet<QString> out;
    QString current;
    for (QChar c : text) {
        // The hyphen counts as part of a word, so "e-mail" stays one token.
        if (c.isLetter() || c.isNumber() || c == u'-') {
            current.append(c);
        } else if (!current.isEmpty()) {
            out.insert(current);
            current.clear();
        }
    }
    // The last word has no separator after it and would be lost without this step.
    if (!current.isEmpty())
        out.insert(current);
    return out;
}

// Fallback for phrases whose words occur in another order or with others between them. "limpar
// cache do brew" becomes {limpar, cache, brew} and matches "cache brew limpar agora". All the
// words must be in the same haystack as whole tokens. A phrase with fewer than two words left
// after the fillers is refused, since a single common word would match too easily.
bool matchesAsTokens(const QStringList &hay, const QString &keyword)
{
    if (!keyword.contains(u' '))
        return false;
    QSet<QString> wanted = tokens(keyword);
    wanted.subtract(connectors());
    if (wanted.size() < 2)
        return false;
    return std::any_of(hay.cbegin(), hay.cend(), [&](const QString &h) { return tokens(h).contains(wanted); });
}

// A phrase may match anywhere, but a single word must not touch a letter on either side: "nota" is
// found in "nota2" and not in "notas". The keyword must not be empty, or the search position could
// stop advancing; match() passes only keywords of four graphemes or more.
bool matchesDirectly(const QString &haystack, const QString &keyword)
{
    if (keyword.contains(u' '))
        return haystack.contains(keyword);
    for (qsizetype from = 0;;) {
        const qsizetype at = haystack.indexOf(keyword, from);
        if (at < 0)
            return false;
        const qsizetype end = at + keyword.size();
        const bool before = at == 0 || !haystack.at(at - 1).isLetter();
        const bool after = end >= haystack.size() || !haystack.at(end).isLetter();
        if (before && after)
            return true;
        // This occurrence sat inside a longer word, but a later one may stand alone, so the search
        // goes on behind it.
        from = end;
    }
}

bool hasExplicitDestructiveIntent(const QString &normalizedRequest)
{
    // Mostly stems, so that one marker covers several verb forms: "delet" fits "deletar" and
    // "delete". A hit only lets match() consider deleting scenarios; it adds nothing to their
    // score.
    for (const char *marker : {"delet", "apag", "exclu", "esvazi", "lixeira", "remov"}) {
        if (normalizedRequest.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

QString joined(const QStringList &items)
{
    return items.join(u", "_s);
}

template <typename E>
QString joinedRaw(const QList<E> &items)
{
    QStringList raws;
    for (E item : items)
        raws.append(toRaw(item));
    return raws.join(u", "_s);
}

} // namespace

// match() puts the request, the keywords and the negative keywords through this same folding.
// Folding only one side would make equal words differ.
QString normalized(const QString &text)
{
    return PromptText::folded(text);
}

// All or nothing: one bad entry rejects the whole text, and the reason goes to error unless that
// is null. An empty array decodes to an empty list, which load() then refuses.
std::optional<QList<CapabilityScenario>> decode(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    QString problem;
    if (parseError.error != QJsonParseError::NoError)
        problem = parseError.errorString();
    else if (!doc.isArray())
        problem = u"the top level is not an array"_s;
    QList<CapabilityScenario> out;
    if (problem.isEmpty()) {
        const QJsonArray entries = doc.array();
        for (qsizetype i = 0; i < entries.size() && problem.isEmpty(); ++i) {
            if (!entries[i].isObject()) {
                problem = u"entry "_s + QString::number(i) + u" is not an object"_s;
                break;
            }
            // readEntry() writes its reason into problem, and the loop condition sees it and
            // stops, so the message names the first bad entry.
            if (std::optional<CapabilityScenario> scenario = readEntry(entries[i].toObject(), i, problem))
                out.append(std::move(*scenario));
        }
    }
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return out;
}

Catalog load(const QStringList &candidatePaths)
{
    // Paths are tried in order and the first that opens, decodes and holds at least one scenario
    // wins; catalogues are never merged. Each rejected path leaves a warning with its cause.
    for (const QString &path : candidatePaths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(OrvLog::ai, "Capability catalogue %s unreadable: %s", qUtf8Printable(path),
                      qUtf8Printable(file.errorString()));
            continue;
        }
        QString error;
        std::optional<QList<CapabilityScenario>> scenarios = decode(file.readAll(), &error);
        if (!scenarios) {
            qCWarning(OrvLog::ai, "Capability catalogue %s undecodable: %s", qUtf8Printable(path),
                      qUtf8Printable(error));
            continue;
        }
        if (scenarios->isEmpty()) {
            qCWarning(OrvLog::ai, "Capability catalogue %s holds no scenario", qUtf8Printable(path));
            continue;
        }
        return Catalog{std::move(*scenarios), false};
    }
    qCWarning(OrvLog::ai, "No capability catalogue could be loaded; every plan waits for approval");
    // Also reached with an empty path list. The flag lets requiresExplicitApproval() tell a failed
    // load from a request without a match.
    return Catalog{{}, true};
}

const Catalog &shared()
{
    // A function-local static is initialised once, even with concurrent first calls. A failed load
    // is kept as well and not retried.
    static const Catalog catalog = [] {
        initAgentResources();
        return load({QString::fromLatin1(kResourcePath)});
    }();
    return catalog;
}

const QList<CapabilityScenario> &scenarios()
{
    return shared().scenarios;
}

std::optional<CapabilityScenario> match(const QString &request, TabMode tabMode)
{
    return match(scenarios(), request, tabMode);
}

// Filters the entries by tab mode, deletion intent and negative keywords, then adds up keyword
// scores and returns a copy of the best candidate, or nothing. An entry's status is not looked at,
// so a gap can win too, and guidance() then explains that the capability is missing.
std::optional<CapabilityScenario> match(const QList<CapabilityScenario> &catalog, const QString &request,
                                        TabMode tabMode)
{
    const QString normalizedRequest = normalized(request);
    const QStringList hay = haystacks(normalizedRequest);
    const bool destructiveIntent = hasExplicitDestructiveIntent(normalizedRequest);

    const CapabilityScenario *best = nullptr;
    int bestScore = 0;
    for (const CapabilityScenario &scenario : catalog) {
        if (!scenario.supportedTabModes.contains(tabMode))
            continue;
        // An entry counts as destructive by its expected file deletion step, not by its category.
        // Without a deletion word in the request it is skipped, however well its keywords fit.
        const bool destructive = scenario.expectedStepKinds.contains(ExecutionStepKind::fileDelete);
        if (destructive && !destructiveIntent)
            continue;
        const bool excluded = std::any_of(
            scenario.negativeKeywords.cbegin(), scenario.negativeKeywords.cend(), [&](const QString &negative) {
                const QString n = normalized(negative);
                // Negative keywords shorter than four graphemes are ignored. The rest match as
                // plain substrings, so "foto" also excludes a request with "fotos"; this is looser
                // than the whole-word rule for positive keywords.
                return Graphemes::count(n) >= 4 &&
                       std::any_of(hay.cbegin(), hay.cend(), [&](const QString &h) { return h.contains(n); });
            });
        if (excluded || scenario.keywords.isEmpty())
            continue;

        int hits = 0;
        int score = 0;
        bool longDirectHit = false;
        for (const QString &raw : scenario.keywords) {
            const QString keyword = normalized(raw);
            const int length = int(Graphemes::count(keyword));
            // Short keywords are skipped because they would hit too often; an entry that has no
            // longer ones can never match.
            if (length < 4)
                continue;
            const bool direct =
                std::any_of(hay.cbegin(), hay.cend(), [&](const QString &h) { return matchesDirectly(h, keyword); });
            if (direct) {
                ++hits;
                // Longer keywords weigh more, and a phrase found word for word gets 8 extra.
                // "limpar cache" scores 12 + 8 = 20 and sets longDirectHit; found only as loose
                // tokens it scores 12 and does not set it.
                score += length + (keyword.contains(u' ') ? 8 : 0);
                longDirectHit = longDirectHit || length >= 12;
            } else if (matchesAsTokens(hay, keyword)) {
                ++hits;
                score += length;
            }
        }
        if (hits == 0)
            continue;
        // One weak hit is not enough: "planilha" alone scores 8 and fails, but with "excel" there
        // are two hits and 13 points, which passes. A destructive entry needs just one hit,
        // because the request has already shown deletion intent.
        const bool candidate = longDirectHit || destructive || hits >= 2 || score >= 14;
        // The strict comparison lets the earlier entry win a tie, so catalogue order matters.
        if (candidate && score > bestScore) {
            best = &scenario;
            bestScore = score;
        }
    }
    return best ? std::optional(*best) : std::nullopt;
}

bool requiresExplicitApproval(const Catalog &catalog, const QString &request, TabMode tabMode)
{
    // Without a catalogue there is no way to tell which requests are risky, so each one needs
    // approval.
    if (catalog.loadFailed)
        return true;
    const std::optional<CapabilityScenario> scenario = match(catalog.scenarios, request, tabMode);
    // Only explicit_ gives true here; ask, automatic and a request without a match all give false.
    return scenario && scenario->approvalExpectation == CapabilityApprovalExpectation::explicit_;
}

bool requiresExplicitApproval(const QString &request, TabMode tabMode)
{
    return requiresExplicitApproval(shared(), request, tabMode);
}

QString offeredGuidance(const CapabilityScenario &s)
{
    // Only a partial entry shows its compatibilityNote, behind a warning that the result is
    // approximate. A ready entry gets the fixed sentence even if it has a note.
    const QString note =
        s.status == CapabilityStatus::partial
            ? u"BETA (parcial): sem engine nativo, só por composição/shell. Avise o usuário que o resultado é "
              u"aproximado e não invente evidência. "_s +
                  s.compatibilityNote
            : u"Compatível: caminho nativo no app."_s;
    // One line per item, in this order. An empty list leaves its label with nothing after it, and
    // toRaw() prints the same spellings that the JSON uses.
    return QStringList{
        u"=== CENÁRIO DO COCKPIT: "_s + s.id + u" ==="_s,
        u"Categoria: "_s + toRaw(s.category) + u"; status: "_s + toRaw(s.status),
        u"Risco base: "_s + toRaw(s.risk) + u"; aprovação: "_s + toRaw(s.approvalExpectation),
        u"Contexto obrigatório: "_s + joined(s.requiredContext),
        u"Regra: "_s + (s.readBeforeWrite ? u"leitura antes de escrita"_s : u"somente leitura"_s),
        u"Steps esperados: "_s + joinedRaw(s.expectedStepKinds),
        u"Steps proibidos: "_s + joinedRaw(s.forbiddenStepKinds),
        u"Verificadores permitidos: "_s + joinedRaw(s.successCriteria),
        u"Rollback/cleanup: "_s + s.rollbackOrCleanup,
        note,
        u"Nunca invente evidência. Se faltar contexto, retorne apenas leitura."_s,
    }
        .join(u'\n');
}

// Risk, approval and expected steps are left out, since there is no native path to plan for. The
// forbidden steps stay, because the turn may still inspect things to support its answer.
QString unavailableGuidance(const CapabilityScenario &s)
{
    return QStringList{
        u"=== CAPACIDADE INDISPONÍVEL: "_s + s.id + u" ==="_s,
        u"Categoria: "_s + toRaw(s.category),
        u"Este pedido NÃO tem caminho nativo neste app. "_s +
            (s.compatibilityNote.isEmpty() ? u"Não há engine nativo para isto."_s : s.compatibilityNote),
        u"Diga ao usuário, na primeira frase, que o app não faz isto hoje e o que falta."_s,
        u"Se houver caminho manual ou aproximação, ofereça como alternativa explícita — nomeada como alternativa, "
        u"nunca como se fosse a capacidade pedida."_s,
        u"Permitido neste turno: apenas leitura/inspeção para embasar a resposta."_s,
        u"Steps proibidos: "_s + joinedRaw(s.forbiddenStepKinds),
        u"Proibido: alegar conclusão, inventar evidência, ou mutar como se houvesse engine."_s,
    }
        .join(u'\n');
}

QString guidance(const CapabilityScenario &scenario)
{
    // Ready and partial share one text builder, which tells them apart itself; only gap takes the
    // other.
    return scenario.status == CapabilityStatus::gap ? unavailableGuidance(scenario) : offeredGuidance(scenario);
}

} // namespace orv::CapabilityScenarioCatalog
