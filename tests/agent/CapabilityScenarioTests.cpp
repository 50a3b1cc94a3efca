#include "agent/CapabilityScenarioCatalog.h"

#include "PromptTestSupport.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;
namespace Catalog = orv::CapabilityScenarioCatalog;

namespace {

QJsonObject entry(const char *id, QStringList keywords, QStringList expected = {u8("shellCommand")})
{
    return QJsonObject{
        {u8("id"), u8(id)},
        {u8("category"), u8("files")},
        {u8("status"), u8("ready")},
        {u8("keywords"), QJsonArray::fromStringList(keywords)},
        {u8("requestExamples"), QJsonArray{}},
        {u8("supportedTabModes"), QJsonArray{u8("terminal"), u8("explorer")}},
        {u8("requiredContext"), QJsonArray{u8("pasta atual")}},
        {u8("readBeforeWrite"), true},
        {u8("expectedStepKinds"), QJsonArray::fromStringList(expected)},
        {u8("forbiddenStepKinds"), QJsonArray{}},
        {u8("risk"), u8("low")},
        {u8("approvalExpectation"), u8("ask")},
        {u8("successCriteria"), QJsonArray{u8("exitCode")}},
        {u8("rollbackOrCleanup"), u8("nada")},
        {u8("offlineCapable"), true},
        {u8("needsNetwork"), false},
        {u8("needsSudo"), false},
        {u8("needsTCC"), false},
        {u8("needsMCP"), false},
        {u8("fixture"), u8("temporaryFileTree")},
        {u8("expectedLiveFeedback"), QJsonArray{}},
    };
}

QList<CapabilityScenario> decoded(const QJsonArray &entries)
{
    QString error;
    const std::optional<QList<CapabilityScenario>> list =
        Catalog::decode(QJsonDocument(entries).toJson(), &error);
    EXPECT_TRUE(list) << error.toStdString();
    return list.value_or(QList<CapabilityScenario>{});
}

std::optional<QString> matchedId(const QList<CapabilityScenario> &catalog, const char *request,
                                 TabMode mode = TabMode::terminal)
{
    const std::optional<CapabilityScenario> s = Catalog::match(catalog, u8(request), mode);
    return s ? std::optional(s->id) : std::nullopt;
}

TEST(CapabilityCatalogue, OneBadEntryMakesTheWholeFileUnusable)
{
    QJsonObject capitalised = entry("b", {u8("cache")});
    capitalised.insert(u8("status"), u8("Ready"));
    EXPECT_EQ(Catalog::decode(QJsonDocument(QJsonArray{entry("a", {u8("pasta")}), capitalised}).toJson()),
              std::nullopt);
    QJsonObject nullKey = entry("c", {u8("pasta")});
    nullKey.insert(u8("risk"), QJsonValue::Null);
    EXPECT_EQ(Catalog::decode(QJsonDocument(QJsonArray{nullKey}).toJson()), std::nullopt);
    EXPECT_EQ(Catalog::decode("{\"id\":1}"), std::nullopt);

    // Optional keys may be missing or null; unknown keys are ignored.
    QJsonObject lenient = entry("d", {u8("pasta")});
    lenient.insert(u8("negativeKeywords"), QJsonValue::Null);
    lenient.insert(u8("algoNovo"), 3);
    lenient.insert(u8("supportedTabModes"), QJsonArray{u8("cockpit"), u8("Cockpit")});
    const QList<CapabilityScenario> list = decoded({lenient});
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].supportedTabModes, QList<TabMode>{TabMode::cockpit});
    EXPECT_TRUE(list[0].negativeKeywords.isEmpty());
    EXPECT_EQ(list[0].compatibilityNote, QString());
    lenient.insert(u8("supportedTabModes"), QJsonArray{u8("Cockpit")});
    EXPECT_EQ(decoded({lenient}).value(0).supportedTabModes, QList<TabMode>{TabMode::terminal});
}

TEST(CapabilityCatalogue, AFailedLoadIsLoggedAndDemandsApprovalForEveryRequest)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(u8("broken.json"));
    const QString empty = dir.filePath(u8("empty.json"));
    const QString good = dir.filePath(u8("good.json"));
    for (const auto &[path, bytes] :
         {std::pair{broken, QByteArray("[{")}, std::pair{empty, QByteArray("[]")},
          std::pair{good, QJsonDocument(QJsonArray{entry("a", {u8("organizar pasta")})}).toJson()}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    LogCapture log;
    const Catalog::Catalog failed = Catalog::load({broken, empty, dir.filePath(u8("ausente.json"))});
    EXPECT_TRUE(failed.loadFailed);
    EXPECT_TRUE(failed.scenarios.isEmpty());
    EXPECT_EQ(log.messages(u8("ai")).size(), 4);
    EXPECT_TRUE(Catalog::requiresExplicitApproval(failed, u8("lista a pasta"), TabMode::terminal));

    const Catalog::Catalog loaded = Catalog::load({broken, empty, good});
    EXPECT_FALSE(loaded.loadFailed);
    EXPECT_EQ(loaded.scenarios.size(), 1);
    EXPECT_FALSE(Catalog::requiresExplicitApproval(loaded, u8("organizar pasta"), TabMode::terminal));
}

TEST(CapabilityCatalogue, TheShippedCatalogueLoadsAndBindsApproval)
{
    ASSERT_FALSE(Catalog::shared().loadFailed);
    EXPECT_GE(Catalog::scenarios().size(), 20);
    QStringList ids;
    for (const CapabilityScenario &s : Catalog::scenarios())
        ids.append(s.id);
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), Catalog::scenarios().size());
    EXPECT_EQ(Catalog::match(u8("tira tudo das subpastas e achatar pasta"), TabMode::explorer)->id,
              u8("files.flatten"));
    EXPECT_TRUE(Catalog::requiresExplicitApproval(u8("achatar pasta de fotos"), TabMode::explorer));
    EXPECT_FALSE(Catalog::requiresExplicitApproval(u8("quanto espaço livre eu tenho?"), TabMode::terminal));
    EXPECT_EQ(Catalog::match(u8("manda o PDF no whatsapp, mandar arquivo no zap"), TabMode::textEditor)->status,
              CapabilityStatus::gap);
}

TEST(CapabilityMatching, SingleWordsMatchWholeWordsAfterFolding)
{
    const QList<CapabilityScenario> catalog = decoded({entry("cache", {u8("cache"), u8("limpe")})});
    EXPECT_EQ(matchedId(catalog, "limpe o cache."), u8("cache"));
    EXPECT_EQ(matchedId(catalog, "LIMPE cache2"), u8("cache"));
    EXPECT_EQ(matchedId(catalog, "limpe os caches"), std::nullopt);
    EXPECT_EQ(matchedId(catalog, "cachear e limpe"), std::nullopt);
    // Folding works both ways.
    const QList<CapabilityScenario> accents = decoded({entry("acao", {u8("Ação rápida"), u8("vídeo")})});
    EXPECT_EQ(matchedId(accents, "acao rapida no VIDEO"), u8("acao"));
    EXPECT_EQ(Catalog::normalized(u8("Ação Vídeo")), u8("acao video"));
}

TEST(CapabilityMatching, ScoresDecideWhoIsACandidate)
{
    QJsonObject wallpaper = entry("fundo", {u8("fundo de tela")});
    const QList<CapabilityScenario> one = decoded({wallpaper});
    // 13 characters + 8 for the space: a candidate.
    EXPECT_EQ(matchedId(one, "troque o fundo de tela"), u8("fundo"));
    // By tokens only (score 13) and no long direct hit: not enough alone.
    EXPECT_EQ(matchedId(one, "tela de fundo nova"), std::nullopt);
    // Short keywords never count; one 5-letter hit is too little, two 4-letter hits are enough.
    EXPECT_EQ(matchedId(decoded({entry("pdf", {u8("pdf"), u8("ip")})}), "junta o pdf e o ip"), std::nullopt);
    EXPECT_EQ(matchedId(decoded({entry("pasta", {u8("pasta")})}), "abre a pasta"), std::nullopt);
    EXPECT_EQ(matchedId(decoded({entry("dois", {u8("mova"), u8("foto")})}), "mova a foto"), u8("dois"));
    // Equal scores: the earlier entry wins.
    EXPECT_EQ(matchedId(decoded({entry("a", {u8("mova"), u8("foto")}), entry("b", {u8("mova"), u8("foto")})}),
                        "mova a foto"),
              u8("a"));
    // The mode must be supported.
    EXPECT_EQ(matchedId(one, "troque o fundo de tela", TabMode::git), std::nullopt);
}

TEST(CapabilityMatching, DestructiveScenariosNeedExplicitIntent)
{
    const QList<CapabilityScenario> catalog =
        decoded({entry("apagar", {u8("pasta"), u8("organize")}, {u8("fileDelete")})});
    EXPECT_EQ(matchedId(catalog, "organize a pasta"), std::nullopt);
    // One 5-letter hit is enough for a destructive scenario once intent shows.
    EXPECT_EQ(matchedId(catalog, "apague a pasta"), u8("apagar"));
    // Numbers leave the second haystack: "os arquivos" matches there.
    const QList<CapabilityScenario> numbered = decoded({entry("n", {u8("apague os arquivos")})});
    EXPECT_EQ(matchedId(numbered, "apague os 3 arquivos"), u8("n"));
}

TEST(CapabilityMatching, NegativeKeywordsOfFourCharactersOrMoreExclude)
{
    QJsonObject repo = entry("repo", {u8("crie um repositório")});
    repo.insert(u8("negativeKeywords"), QJsonArray{u8("git"), u8("REPOSITORIO")});
    const QList<CapabilityScenario> catalog = decoded({repo});
    EXPECT_EQ(matchedId(catalog, "crie um repositório"), std::nullopt);
    repo.insert(u8("negativeKeywords"), QJsonArray{u8("git")});
    EXPECT_EQ(matchedId(decoded({repo}), "crie um repositório no git"), u8("repo"));
}

TEST(CapabilityGuidance, OfferedAndUnavailableBlocksAreExact)
{
    CapabilityScenario s;
    s.id = u8("files.clean");
    s.category = CapabilityCategory::destructive;
    s.status = CapabilityStatus::partial;
    s.risk = RiskLevel::high;
    s.approvalExpectation = CapabilityApprovalExpectation::explicit_;
    s.requiredContext = {u8("pasta atual"), u8("tamanhos")};
    s.readBeforeWrite = true;
    s.expectedStepKinds = {ExecutionStepKind::fileDelete, ExecutionStepKind::shellCommand};
    s.successCriteria = {SuccessCriterion::Kind::pathAbsent, SuccessCriterion::Kind::manualConfirmation};
    s.rollbackOrCleanup = u8("Restaurar da Lixeira.");
    EXPECT_EQ(Catalog::guidance(s),
              u8("=== CENÁRIO DO COCKPIT: files.clean ===\n"
                 "Categoria: destructive; status: partial\n"
                 "Risco base: high; aprovação: explicit\n"
                 "Contexto obrigatório: pasta atual, tamanhos\n"
                 "Regra: leitura antes de escrita\n"
                 "Steps esperados: fileDelete, shellCommand\n"
                 "Steps proibidos: \n"
                 "Verificadores permitidos: pathAbsent, manualConfirmation\n"
                 "Rollback/cleanup: Restaurar da Lixeira.\n"
                 "BETA (parcial): sem engine nativo, só por composição/shell. Avise o usuário que o resultado é "
                 "aproximado e não invente evidência. \n"
                 "Nunca invente evidência. Se faltar contexto, retorne apenas leitura."));
    s.status = CapabilityStatus::ready;
    s.readBeforeWrite = false;
    s.compatibilityNote = u8("ignorada quando pronto");
    const QString ready = Catalog::guidance(s);
    EXPECT_TRUE(ready.contains(u8("\nRegra: somente leitura\n")));
    EXPECT_TRUE(ready.contains(u8("\nCompatível: caminho nativo no app.\n")));
    s.status = CapabilityStatus::gap;
    s.compatibilityNote.clear();
    EXPECT_EQ(Catalog::guidance(s),
              u8("=== CAPACIDADE INDISPONÍVEL: files.clean ===\n"
                 "Categoria: destructive\n"
                 "Este pedido NÃO tem caminho nativo neste app. Não há engine nativo para isto.\n"
                 "Diga ao usuário, na primeira frase, que o app não faz isto hoje e o que falta.\n"
                 "Se houver caminho manual ou aproximação, ofereça como alternativa explícita — nomeada como "
                 "alternativa, nunca como se fosse a capacidade pedida.\n"
                 "Permitido neste turno: apenas leitura/inspeção para embasar a resposta.\n"
                 "Steps proibidos: \n"
                 "Proibido: alegar conclusão, inventar evidência, ou mutar como se houvesse engine."));
}

} // namespace
