/*
 * Builds, stores and renders routines. A Routine comes from seeds(), fresh() or fromJson(), and
 * prompt() turns it into the text of an agent request, using slug() for the heading and
 * completionCriteria() for the closing list. Reading is all or nothing: helpers return an empty
 * optional for a key of the wrong type, and one such failure, in the routine or in a step, rejects
 * the routine. Ids are made when a value is created or when the JSON has none.
 */
#include "models/Routine.h"

#include "models/JsonFields.h"

#include "platform/DateCoding.h"
#include "platform/TextFolding.h"
#include "platform/Uuid.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// A present, non-null key of the wrong type fails; missing or null gives `fallback`.
std::optional<QString> stringOr(const QJsonObject &o, QStringView key, const QString &fallback)
{
    // Three outcomes are kept apart: the fallback for no value, an empty optional for a wrong
    // type, and the text itself. An empty text counts as a value, so "name": "" stays empty and
    // does not become the default name.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// The literals of one starter step, read as UTF-8 by seed(). An empty precondition or doneWhen
// means the step has none.
struct StepText {
    const char *instruction;
    const char *precondition;
    const char *doneWhen;
};

// Makes one starter routine from literals. The routine and each step get a new id, and both dates
// are set to `now`, so a starter looks as if never edited.
Routine seed(const char *name, const char *icon, const char *goal, std::initializer_list<StepText> steps,
             const QDateTime &now)
{
    Routine r{QUuid::createUuid(), QString::fromUtf8(name), QString::fromUtf8(icon), QString::fromUtf8(goal), {},
              now, now};
    for (const StepText &s : steps)
        r.steps.append({QUuid::createUuid(), QString::fromUtf8(s.instruction), QString::fromUtf8(s.precondition),
                        QString::fromUtf8(s.doneWhen)});
    return r;
}

} // namespace

RoutineStep RoutineStep::blank()
{
    // The empty instruction is still a string, so a blank step survives toJson() and fromJson().
    return RoutineStep{QUuid::createUuid(), {}, {}, {}};
}

QJsonObject RoutineStep::toJson() const
{
    return QJsonObject{{u"id"_s, uuidText(id)},
                       {u"instruction"_s, instruction},
                       {u"precondition"_s, precondition},
                       {u"doneWhen"_s, doneWhen}};
}

std::optional<RoutineStep> RoutineStep::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // Not read through stringOr(), because here a missing or null key has to fail instead of
    // falling back.
    const QJsonValue instruction = o.value(u"instruction");
    if (!instruction.isString())
        return std::nullopt;
    // A step without an id gets a new one on every read, so reading the same JSON twice gives
    // steps that do not compare equal.
    const auto id = JsonRead::uuidOrFresh(o, u"id");
    const auto precondition = stringOr(o, u"precondition", {});
    const auto doneWhen = stringOr(o, u"doneWhen", {});
    if (!id || !precondition || !doneWhen)
        return std::nullopt;
    return RoutineStep{*id, instruction.toString(), *precondition, *doneWhen};
}

// Walks the folded name once and keeps only a-z and 0-9. "Preparar entrega para revisão" gives
// "preparar-entrega-para-revisao"; a name without such characters gives an empty slug.
QString Routine::slugOf(const QString &name)
{
    const QString folded = TextFolding::fold(name);
    QString out;
    out.reserve(folded.size());
    // A dash is only remembered here and written when the next kept character arrives. In "  Go &
    // run!" the leading spaces write nothing because `out` is empty, " & " becomes one dash before
    // "r", and the final "!" is never followed by a character, which gives "go-run".
    bool pendingDash = false;
    for (const QChar c : folded) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            if (pendingDash && !out.isEmpty())
                out.append(u'-');
            pendingDash = false;
            out.append(c);
        } else {
            pendingDash = true;
        }
    }
    return out;
}

QStringList Routine::completionCriteria() const
{
    QStringList criteria;
    for (const RoutineStep &step : steps) {
        // Only a truly empty text is skipped: one made of spaces counts as a criterion, and equal
        // texts from two steps are both kept.
        if (!step.doneWhen.isEmpty())
            criteria.append(step.doneWhen);
    }
    return criteria;
}

// Builds the request line by line: heading, goal and folder, numbered steps, criteria, closing
// rule. The wording is Portuguese because it is the request itself, so an edit here changes what
// the agent is told.
QString Routine::prompt(const QString &directory) const
{
    // The slug is computed from the current name, so a renamed routine gets a new heading. An
    // empty goal still gets its line.
    QStringList lines{u"[ROTINA: "_s + slug() + u"] "_s + name, u"Objetivo: "_s + goal,
                      u"Pasta de trabalho: "_s + directory, QString(), u"Passos, nesta ordem:"_s};
    int n = 0;
    for (const RoutineStep &step : steps) {
        lines.append(QString::number(++n) + u". "_s + step.instruction);
        // The condition lines are indented under their step and left out when empty, so the agent
        // is not asked to confirm nothing.
        if (!step.precondition.isEmpty())
            lines.append(u"   Antes de agir, confirme: "_s + step.precondition);
        if (!step.doneWhen.isEmpty())
            lines.append(u"   Terminou quando: "_s + step.doneWhen);
    }
    // Each criterion appears twice on purpose: under its step and again in this list, word for
    // word, to be copied into the plan. Without criteria the whole block is dropped.
    const QStringList criteria = completionCriteria();
    if (!criteria.isEmpty()) {
        lines.append(QString());
        lines.append(u"Use exatamente estes critérios como successCriteria do plano:"_s);
        for (const QString &criterion : criteria)
            lines.append(u"- "_s + criterion);
    }
    lines.append(QString());
    // Added to every request, even for a routine without steps: an earlier approval does not cover
    // a state that has changed since.
    lines.append(u"Observe antes de mudar. Se o estado real divergir do que a rotina espera, proponha um plano novo e "
                 u"peça aprovação — aprovação anterior não vale para estado novo."_s);
    return lines.join(u'\n');
}

// Each call builds new values with new ids, so storing the result of two calls gives six routines
// that ids cannot match up. In the rows below, the second text of a step is its precondition and
// the third its completion criterion.
QList<Routine> Routine::seeds(const QDateTime &now)
{
    return {
        seed("Preparar projeto para trabalhar", "play.square", "Deixar o projeto desta pasta pronto para desenvolver",
             {{"Inspecione o repositório: linguagem, gerenciador de pacotes, scripts disponíveis e branch atual.",
               "A pasta é um projeto (tem package.json, Package.swift, pyproject.toml, go.mod ou equivalente)",
               "O tipo de projeto e os comandos disponíveis estão identificados"},
              {"Verifique dependências instaladas, versões de runtime esperadas e serviços/portas que o projeto usa.",
               "", "A diferença entre o que o projeto pede e o que a máquina tem está listada"},
              {"Mostre o que precisa mudar antes de mudar qualquer coisa.", "",
               "O plano de ajuste está explícito e aprovado"},
              {"Execute o plano aprovado.", "", "Os comandos do plano terminaram com sucesso"},
              {"Confirme que o ambiente responde: rode o comando de verificação do projeto (build, testes rápidos ou "
               "health check).",
               "", "A verificação escolhida terminou com êxito e a saída está no relatório"}},
             now),
        seed("Diagnosticar projeto que não sobe", "stethoscope",
             "Descobrir por que este projeto não funciona nesta máquina",
             {{"Colete os sintomas: último erro no terminal, log relevante e o que foi tentado.", "",
               "A mensagem de erro real está citada, não parafraseada"},
              {"Compare o ambiente esperado com o encontrado: versões de runtime, variáveis necessárias, serviços e "
               "portas.",
               "", "As diferenças estão listadas, com o valor esperado e o encontrado"},
              {"Aponte a causa mais provável e diga qual evidência sustenta essa conclusão.", "",
               "Existe uma causa apontada com a evidência que a sustenta"},
              {"Proponha a correção como plano explícito, sem aplicar nada antes de aprovação.", "",
               "A correção está descrita e aguardando decisão"}},
             now),
        seed("Preparar entrega para revisão", "checkmark.seal",
             "Deixar o trabalho desta branch pronto para alguém revisar",
             {{"Liste o que mudou: arquivos alterados, diff resumido e o objetivo da mudança.",
               "A pasta é um repositório Git com alterações", "A lista de mudanças e o objetivo estão escritos"},
              {"Rode a verificação do projeto (build ou testes) e traga o resultado real.", "",
               "A saída da verificação está no relatório, tenha passado ou não"},
              {"Aponte pendências: TODO, arquivo esquecido, segredo em texto claro, teste faltando.", "",
               "As pendências estão listadas ou está dito que não há"},
              {"Escreva o resumo da entrega para quem vai revisar: o que muda, por quê e como testar.", "",
               "O resumo está pronto para copiar"}},
             now),
    };
}

Routine Routine::fresh(const QDateTime &now)
{
    // The name differs from kDefaultName, which fromJson() uses for a routine without a name. The
    // goal starts empty.
    return Routine{QUuid::createUuid(), u"Nova rotina"_s, QString::fromLatin1(kDefaultIcon), {},
                   {RoutineStep::blank()}, now, now};
}

QJsonObject Routine::toJson() const
{
    QJsonArray stepArray;
    for (const RoutineStep &step : steps)
        stepArray.append(step.toJson());
    // The dates lose their fraction of a second here, so a routine made with milliseconds does not
    // compare equal to itself after being written and read back.
    return QJsonObject{{u"id"_s, uuidText(id)},       {u"name"_s, name},
                       {u"icon"_s, icon},             {u"goal"_s, goal},
                       {u"steps"_s, stepArray},       {u"createdAt"_s, iso8601(createdAt)},
                       {u"updatedAt"_s, iso8601(updatedAt)}};
}

std::optional<Routine> Routine::fromJson(const QJsonValue &value, const QDateTime &now)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = JsonRead::uuidOrFresh(o, u"id");
    const auto name = stringOr(o, u"name", QString::fromLatin1(kDefaultName));
    const auto icon = stringOr(o, u"icon", QString::fromLatin1(kDefaultIcon));
    const auto goal = stringOr(o, u"goal", {});
    const auto createdAt = JsonRead::dateOr(o, u"createdAt", now);
    const auto updatedAt = JsonRead::dateOr(o, u"updatedAt", QDateTime::currentDateTimeUtc());
    // One check covers all the keys, and it must come before the optionals are dereferenced below.
    if (!id || !name || !icon || !goal || !createdAt || !updatedAt)
        return std::nullopt;
    QList<RoutineStep> steps;
    const QJsonValue stepsValue = o.value(u"steps");
    // No steps is valid and gives an empty list; any other value that is not an array fails.
    if (!stepsValue.isUndefined() && !stepsValue.isNull()) {
        if (!stepsValue.isArray())
            return std::nullopt;
        for (const QJsonValue &s : stepsValue.toArray()) {
            auto step = RoutineStep::fromJson(s);
            // Failing here, not skipping the step, keeps a procedure from being loaded with a step
            // silently gone.
            if (!step)
                return std::nullopt;
            steps.append(*step);
        }
    }
    return Routine{*id, *name, *icon, *goal, steps, *createdAt, *updatedAt};
}

} // namespace orv
