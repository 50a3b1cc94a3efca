// Routines as request texts and skills as placeholders: the rules both records carry.
#include "models/Routine.h"
#include "models/Skill.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Text that does not parse gives an empty object, which Routine accepts with its defaults. A typo
// in one of the refused cases below would therefore show up as a failing test.
QJsonObject routineJson(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(Routine, SlugsFoldAccentsAndJoinWordsWithOneDash)
{
    // Each run of blanks and punctuation becomes one dash, and none is left at either end: in
    // "Build 2.0 (CI)" the dot gives one dash and " (" gives one, while ")" gives nothing. A name
    // with no letters or digits has an empty slug.
    const std::pair<QString, QString> cases[] = {
        {u"Preparar projeto para trabalhar"_s, u"preparar-projeto-para-trabalhar"_s},
        {u"Diagnosticar projeto que não sobe"_s, u"diagnosticar-projeto-que-nao-sobe"_s},
        {u"Preparar entrega para revisão"_s, u"preparar-entrega-para-revisao"_s},
        {u"  Olá, mundo!  "_s, u"ola-mundo"_s},
        {u"Build 2.0 (CI)"_s, u"build-2-0-ci"_s},
        {u"Configuração Ágil"_s, u"configuracao-agil"_s},
        {u"!!!"_s, QString()},
    };
    for (const auto &[name, slug] : cases)
        EXPECT_EQ(Routine::slugOf(name), slug) << name.toStdString();
}

TEST(Routine, TheStarterRequestCarriesStepsCriteriaAndTheClosingRule)
{
    // The second starter routine is compared as a whole text, so spacing and line order count.
    // Each step's finishing condition appears twice, under its step and again in the criteria
    // list, with the same words.
    const Routine diagnose = Routine::seeds().at(1);
    EXPECT_EQ(diagnose.prompt(u"/tmp/app"_s),
              u"[ROTINA: diagnosticar-projeto-que-nao-sobe] Diagnosticar projeto que não sobe\n"
              "Objetivo: Descobrir por que este projeto não funciona nesta máquina\n"
              "Pasta de trabalho: /tmp/app\n"
              "\n"
              "Passos, nesta ordem:\n"
              "1. Colete os sintomas: último erro no terminal, log relevante e o que foi tentado.\n"
              "   Terminou quando: A mensagem de erro real está citada, não parafraseada\n"
              "2. Compare o ambiente esperado com o encontrado: versões de runtime, variáveis necessárias, serviços e portas.\n"
              "   Terminou quando: As diferenças estão listadas, com o valor esperado e o encontrado\n"
              "3. Aponte a causa mais provável e diga qual evidência sustenta essa conclusão.\n"
              "   Terminou quando: Existe uma causa apontada com a evidência que a sustenta\n"
              "4. Proponha a correção como plano explícito, sem aplicar nada antes de aprovação.\n"
              "   Terminou quando: A correção está descrita e aguardando decisão\n"
              "\n"
              "Use exatamente estes critérios como successCriteria do plano:\n"
              "- A mensagem de erro real está citada, não parafraseada\n"
              "- As diferenças estão listadas, com o valor esperado e o encontrado\n"
              "- Existe uma causa apontada com a evidência que a sustenta\n"
              "- A correção está descrita e aguardando decisão\n"
              "\n"
              "Observe antes de mudar. Se o estado real divergir do que a rotina espera, proponha um plano novo e peça "
              "aprovação — aprovação anterior não vale para estado novo."_s);
    const QList<Routine> seeds = Routine::seeds();
    ASSERT_EQ(seeds.size(), 3);
    EXPECT_EQ(seeds[0].completionCriteria().size(), 5);
    // The second routine has no precondition line in its text, so this line is looked for in the
    // first one. It is indented by three blanks, as the finishing condition is.
    EXPECT_TRUE(seeds[0].prompt({}).contains(u"\n   Antes de agir, confirme: A pasta é um projeto"_s));
    // The list is built anew on each call, so a seed has to be held in a variable if its id is to
    // be compared later.
    EXPECT_NE(Routine::seeds()[0], seeds[0]) << "every call makes fresh ids";
}

TEST(Routine, EmptyPartsLeaveTheirLinesOut)
{
    Routine bare = Routine::fresh();
    bare.name = u"!!!"_s;
    bare.steps.clear();
    const QString closing = u"Observe antes de mudar. Se o estado real divergir do que a rotina espera, proponha um "
                            u"plano novo e peça aprovação — aprovação anterior não vale para estado novo."_s;
    // The labels for goal and folder stay even with nothing after them, and the slug is empty
    // because the name is only punctuation. With no criteria the whole criteria section goes,
    // heading included.
    EXPECT_EQ(bare.prompt({}),
              u"[ROTINA: ] !!!\nObjetivo: \nPasta de trabalho: \n\nPassos, nesta ordem:\n\n"_s + closing);

    // The first step has neither precondition nor finishing condition and prints one line. The
    // second one's three blanks are not empty, so they print after "Terminou quando: " and again
    // after the dash in the list.
    bare.steps = {RoutineStep{QUuid::createUuid(), u"Liste"_s, {}, {}},
                  RoutineStep{QUuid::createUuid(), u"Confira"_s, {}, u"   "_s}};
    EXPECT_EQ(bare.completionCriteria(), QStringList{u"   "_s}) << "blank criteria are kept untrimmed";
    EXPECT_TRUE(bare.prompt({}).endsWith(u"1. Liste\n2. Confira\n   Terminou quando:    \n\nUse exatamente estes "
                                         u"critérios como successCriteria do plano:\n-    \n\n"_s + closing));
}

TEST(Routine, DecodingFillsMissingKeysAndRefusesBrokenSteps)
{
    // An empty object is a valid routine: it gets a default name and icon, a fresh id and valid
    // dates.
    const auto empty = Routine::fromJson(QJsonObject{});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, u"Rotina"_s);
    EXPECT_EQ(empty->icon, u"list.bullet.clipboard"_s);
    EXPECT_TRUE(empty->goal.isEmpty() && empty->steps.isEmpty() && !empty->id.isNull());
    EXPECT_TRUE(empty->createdAt.isValid() && empty->updatedAt.isValid());

    // A null counts as a missing key for the name and the finishing condition. An instruction has
    // no default, so there a null refuses the whole routine.
    const auto nulls = Routine::fromJson(routineJson(R"({"name": null, "steps": [{"instruction": "a", "doneWhen": null}]})"));
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->name, u"Rotina"_s);
    EXPECT_EQ(nulls->steps.at(0).doneWhen, QString());

    // One bad value anywhere refuses the routine as a whole; a broken step is not skipped to save
    // the rest.
    const char *refused[] = {
        R"({"steps": [{"precondition": "x"}]})",           // a step without its instruction
        R"({"steps": [{"instruction": null}]})",           // a null instruction
        R"({"name": 3})",                                  // a wrong type
        R"({"createdAt": "17/12/2026"})",                  // a date in another form
        R"({"id": "not-a-uuid"})",
    };
    for (const char *json : refused)
        EXPECT_FALSE(Routine::fromJson(routineJson(json))) << json;

    const Routine seed = Routine::seeds().at(2);
    Routine roundTrip = *Routine::fromJson(seed.toJson());
    // Steps are compared with their ids, so those must be written out and read back too.
    EXPECT_EQ(roundTrip.steps, seed.steps);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and says nothing
    // about the order in which toJson sets them.
    EXPECT_EQ(roundTrip.toJson().keys(),
              (QStringList{u"createdAt"_s, u"goal"_s, u"icon"_s, u"id"_s, u"name"_s, u"steps"_s, u"updatedAt"_s}));
}

TEST(Skill, PlaceholdersAreWordNamesEachOnceInOrder)
{
    // Blanks and line breaks around a name are dropped, but one inside it, or a dash, means it is
    // no placeholder. Case matters, so "Nome" and "nome" are two parameters, while a repeat with
    // other spacing counts once. Accented letters, digits and underscores are allowed.
    const std::pair<QString, QStringList> cases[] = {
        {u"Resuma {{ arquivo }} em {{formato}}"_s, {u"arquivo"_s, u"formato"_s}},
        {u"{{a}} e {{ a }} e {{a}}"_s, {u"a"_s}},
        {u"{{Nome}} {{nome}}"_s, {u"Nome"_s, u"nome"_s}},
        {u"{{nome completo}} {{}} {{data-inicio}} {single}"_s, {}},
        {u"{{descrição}} {{x_1}}"_s, {u"descrição"_s, u"x_1"_s}},
        {u"{{{x}}}"_s, {u"x"_s}},
        {u"{{\ncliente\n}}"_s, {u"cliente"_s}},
        {QString(), {}},
    };
    for (const auto &[instruction, names] : cases)
        EXPECT_EQ(Skill::extractParameters(instruction), names) << instruction.toStdString();
}

TEST(Skill, CreationNormalisesTheNameAndReadingNeedsEveryKey)
{
    // Trimming and lower case apply to the name alone. The blank at the end of the instruction has
    // to survive, and the parameters are taken from that same text.
    const Skill deploy = Skill::create(u"  Deploy\n"_s, u"Suba {{ambiente}} "_s, u"bolt.fill"_s);
    EXPECT_EQ(deploy.name, u"deploy"_s);
    EXPECT_EQ(deploy.instruction, u"Suba {{ambiente}} "_s) << "the instruction is kept as typed";
    EXPECT_EQ(deploy.parameters, QStringList{u"ambiente"_s});
    EXPECT_EQ(deploy.createdAt, deploy.updatedAt);
    EXPECT_EQ(Skill::create(u"Meu Deploy"_s, {}, {}).name, u"meu deploy"_s);

    const QJsonObject json = deploy.toJson();
    EXPECT_TRUE(json.value(u"createdAt").isDouble()) << "seconds since 2001, not text";
    const auto back = Skill::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, deploy.id);
    // The date travels as a fraction of seconds in a double, so up to one millisecond may be lost
    // to rounding.
    EXPECT_NEAR(double(back->createdAt.msecsTo(deploy.createdAt)), 0.0, 1.0);
    // The keys come from the written record itself, so a key added to toJson is tested here
    // without a change. Unlike Routine, a skill has no defaults: a missing key and a null are both
    // refused.
    for (const QString &key : json.keys()) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(Skill::fromJson(missing)) << "without " << key.toStdString();
        missing.insert(key, QJsonValue::Null);
        EXPECT_FALSE(Skill::fromJson(missing)) << "null " << key.toStdString();
    }
}

TEST(Skill, PreviewsCountCharactersAsTheUserSeesThem)
{
    const QString sixty(60, u'a');
    EXPECT_EQ(Skill::preview(sixty, 60), sixty);
    // The limit covers the kept text alone: 61 characters become 60 plus three dots, 63 in all.
    EXPECT_EQ(Skill::preview(sixty + u'b', 60), sixty + u"..."_s);
    // "é" as e + combining accent is one character on screen.
    const QString accented = QString(59, u'a') + u"e\u0301"_s;
    // The string holds 61 UTF-16 units but 60 visible characters, so it fits the limit and gets no
    // dots.
    EXPECT_EQ(Skill::preview(accented, 60), accented);
    EXPECT_EQ(Skill::preview(accented + u'x', 60), accented + u"..."_s);
}

} // namespace
