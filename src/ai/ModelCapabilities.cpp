/*
 * Looks up what a model can do in a hash filled once from a constant table, and lists the model
 * names to offer per provider. A lookup tries the whole identifier, then the part before the first
 * colon, then picks one of two fallback rows; table rows and fallbacks alike pass through one
 * converter. The catalogue is a separate hand-kept list that is not checked against the table, so
 * a name added only there would be given a fallback's capabilities.
 */
#include "ai/ModelCapabilities.h"

#include <QHash>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// One row of the table; the flags read in column order:
// tools, file access, reasoning, reasoning with tools, streaming, JSON mode, vision,
// Responses interface.
struct Row {
    // Becomes the hash key, so it has to be unique: a second row with the same name would silently
    // replace the first.
    const char *model;
    ModelTier tier;
    bool tools, files, reasoning, reasoningWithTools, streaming, json, vision, responses;
    // Rows without tool support hold 0 here, which the public field reads as "no cap", so the
    // number means something only when `tools` is set.
    int maxTools;
    int contextWindow;
    const char *effort; // nullptr: none sent
    const char *description;
};

// One-letter names keep the eight flag columns narrow enough to read down. The flags are filled by
// position and share one type, so two swapped flags still compile.
constexpr bool Y = true;
constexpr bool N = false;

// Descriptions shared by several rows. They hold accented text, which is why the converter decodes
// them as UTF-8.
const char kGen56[] = "Geração 5.6 — raciocínio avançado, visão e ferramentas completas";
const char kProResponses[] = "Versão Pro (Responses API) — raciocínio estendido, sem streaming";

// Row order has no effect, since the rows end up in a hash. Example: "gpt-5-nano" reads Y, N, Y,
// Y, Y, Y, Y, N, so it has tools, no file access, reasoning with and without tools, streaming,
// JSON mode and vision, and does not need the Responses interface; it takes at most 16 tools. The
// rows that need the Responses interface also have streaming and reasoning with tools switched
// off.
constexpr Row kRows[] = {
    {"gpt-5.6-terra", ModelTier::pro, Y, Y, Y, Y, Y, Y, Y, N, 128, 400000, "none", kGen56},
    {"gpt-5.6-sol", ModelTier::pro, Y, Y, Y, Y, Y, Y, Y, N, 128, 400000, "none", kGen56},
    {"gpt-5.6-luna", ModelTier::pro, Y, Y, Y, Y, Y, Y, Y, N, 128, 400000, "none", kGen56},
    {"gpt-5.5", ModelTier::pro, Y, Y, Y, Y, Y, Y, Y, N, 128, 400000, nullptr,
     "Modelo flagship com raciocínio avançado e acesso completo a ferramentas"},
    {"gpt-5.5-pro", ModelTier::pro, Y, Y, Y, N, N, Y, Y, Y, 128, 400000, nullptr, kProResponses},
    {"gpt-5.4", ModelTier::pro, Y, Y, Y, Y, Y, Y, Y, N, 128, 400000, nullptr,
     "Alta capacidade com raciocínio e ferramentas completas"},
    {"gpt-5.4-pro", ModelTier::pro, Y, Y, Y, N, N, Y, Y, Y, 128, 400000, nullptr, kProResponses},
    {"gpt-5.4-mini", ModelTier::standard, Y, Y, Y, Y, Y, Y, Y, N, 64, 272000, nullptr,
     "Modelo eficiente com ferramentas, visão e raciocínio"},
    {"gpt-4o", ModelTier::standard, Y, Y, N, N, Y, Y, Y, N, 128, 128000, nullptr,
     "Modelo multimodal rápido com ferramentas completas"},
    {"gpt-4.1", ModelTier::standard, Y, Y, N, N, Y, Y, Y, N, 128, 400000, nullptr,
     "Modelo otimizado para código e instruções longas"},
    {"gpt-4.1-mini", ModelTier::standard, Y, Y, N, N, Y, Y, Y, N, 64, 400000, nullptr,
     "Versão econômica do 4.1, com visão e ferramentas"},
    {"gpt-5.3-codex", ModelTier::pro, Y, Y, Y, N, N, Y, Y, Y, 128, 400000, nullptr,
     "Especialista em código (Responses API) — sem streaming"},
    {"gpt-5.2", ModelTier::pro, Y, Y, Y, Y, Y, Y, Y, N, 128, 400000, "low",
     "Geração 5.2 com raciocínio e ferramentas completas"},
    {"gpt-5.2-pro", ModelTier::pro, Y, Y, Y, N, N, Y, Y, Y, 128, 400000, nullptr, kProResponses},
    {"gpt-5.1", ModelTier::pro, Y, Y, Y, Y, Y, Y, Y, N, 128, 400000, "low",
     "Geração 5.1 com raciocínio e ferramentas completas"},
    {"gpt-5-mini", ModelTier::standard, Y, Y, Y, Y, Y, Y, Y, N, 64, 272000, "low",
     "Equilíbrio entre custo e capacidade, com visão"},
    {"gpt-5-nano", ModelTier::lite, Y, N, Y, Y, Y, Y, Y, N, 16, 272000, "low",
     "Mais econômico da geração 5, ferramentas limitadas"},
    {"o3", ModelTier::pro, Y, Y, Y, Y, Y, Y, Y, N, 128, 200000, "low", "Raciocínio profundo para problemas difíceis"},
    {"o4-mini", ModelTier::standard, Y, Y, Y, Y, Y, Y, Y, N, 64, 200000, "low", "Raciocínio rápido e econômico"},
    {"gpt-5.4-nano", ModelTier::lite, Y, N, Y, Y, Y, Y, Y, N, 16, 272000, nullptr,
     "Ultra-rápido para tarefas simples, ferramentas limitadas"},
    {"gpt-4o-mini", ModelTier::lite, Y, N, N, N, Y, Y, Y, N, 16, 128000, nullptr,
     "Rápido e econômico, sem acesso a arquivos"},
    {"gemini-2.5-pro", ModelTier::pro, N, N, N, N, Y, Y, Y, N, 0, 1000000, nullptr,
     "Contexto massivo, ideal para análise de grandes volumes"},
    {"gemini-2.5-flash", ModelTier::standard, N, N, N, N, Y, Y, Y, N, 0, 1000000, nullptr, "Rápido com grande contexto"},
    {"gemini-2.0-flash", ModelTier::lite, N, N, N, N, Y, Y, Y, N, 0, 1000000, nullptr,
     "Ultra-rápido para tarefas simples"},
    {"qwen2.5-coder", ModelTier::local, N, N, N, N, Y, Y, N, N, 0, 32768, nullptr,
     "Modelo local especializado em código"},
    {"llama3.1", ModelTier::local, N, N, N, N, Y, Y, N, N, 0, 128000, nullptr, "Modelo local versátil"},
    {"llama3", ModelTier::local, N, N, N, N, Y, Y, N, N, 0, 8000, nullptr, "Modelo local rápido"},
    {"mistral", ModelTier::local, N, N, N, N, Y, Y, N, N, 0, 32000, nullptr, "Modelo local eficiente"},
    {"codellama", ModelTier::local, N, N, N, N, Y, Y, N, N, 0, 16000, nullptr, "Especializado em código"},
    {"gemma2", ModelTier::local, N, N, N, N, Y, Y, N, N, 0, 8000, nullptr, "Modelo leve do Google"},
};

// A capability added to Row must be copied here too, or it keeps its default from
// ModelCapabilities for every model.
ModelCapabilities fromRow(const Row &r)
{
    ModelCapabilities c;
    c.tier = r.tier;
    c.supportsToolCalling = r.tools;
    c.supportsFileAccess = r.files;
    c.supportsReasoning = r.reasoning;
    c.supportsReasoningWithTools = r.reasoningWithTools;
    c.supportsStreaming = r.streaming;
    c.supportsJsonMode = r.json;
    c.supportsVision = r.vision;
    c.requiresResponsesAPI = r.responses;
    c.maxToolCount = r.maxTools;
    c.contextWindow = r.contextWindow;
    c.description = QString::fromUtf8(r.description);
    // A null effort leaves the optional absent, while "none" is stored as a real value; the two
    // must stay distinct.
    if (r.effort)
        c.toolCallReasoningEffort = QString::fromUtf8(r.effort);
    return c;
}

// A function-local static: C++ guarantees one thread builds it while the others wait.
const QHash<QString, ModelCapabilities> &table()
{
    // Const after it is built, so later lookups from several threads need no lock.
    static const QHash<QString, ModelCapabilities> rows = [] {
        QHash<QString, ModelCapabilities> h;
        h.reserve(std::size(kRows));
        for (const Row &r : kRows)
            h.insert(QString::fromUtf8(r.model), fromRow(r));
        return h;
    }();
    return rows;
}

} // namespace

// The name is empty because the row never enters the table. It grants streaming and JSON mode but
// no tools, files or vision.
ModelCapabilities ModelCapabilities::localModelFallback()
{
    return fromRow({"", ModelTier::local, N, N, N, N, Y, Y, N, N, 0, 32768, nullptr, "Modelo local Ollama"});
}

// Streaming is the only feature granted, and the 8000-token window equals the smallest in the
// table, so little is assumed about the model.
ModelCapabilities ModelCapabilities::unknownModelFallback()
{
    return fromRow({"", ModelTier::standard, N, N, N, N, Y, N, N, N, 0, 8000, nullptr,
                    "Modelo desconhecido — modo conservador"});
}

// Matching is case-sensitive. "gpt-4o" hits at once; "qwen2.5-coder:7b" misses, then hits as
// "qwen2.5-coder"; "foo:7b" misses twice and gets the local row; "foo" gets the unknown-model row.
ModelCapabilities capabilities(const QString &modelIdentifier)
{
    const auto &rows = table();
    if (auto it = rows.constFind(modelIdentifier); it != rows.cend())
        return *it;
    // An Ollama tag ("qwen2.5-coder:7b") names its model before the first colon.
    const QStringList pieces = modelIdentifier.split(u':', Qt::SkipEmptyParts);
    // Skipping empty parts can leave no piece at all, for "" or ":", and first() on an empty list
    // is not allowed. The identifier then stands for itself: "" ends at the unknown-model row, ":"
    // at the local one.
    const QString base = pieces.isEmpty() ? modelIdentifier : pieces.first();
    if (auto it = rows.constFind(base); it != rows.cend())
        return *it;
    if (modelIdentifier.contains(u':'))
        return ModelCapabilities::localModelFallback();
    return ModelCapabilities::unknownModelFallback();
}

} // namespace orv

namespace orv {

// The first Ollama entry carries a tag that its table row lacks; it finds its capabilities through
// the part before the colon.
QStringList modelCatalogue(ProviderType provider)
{
    switch (provider) {
    case ProviderType::ollama:
        return {u"qwen2.5-coder:7b"_s, u"llama3.1"_s, u"llama3"_s, u"mistral"_s, u"codellama"_s, u"gemma2"_s};
    case ProviderType::openAI:
        return {u"gpt-5.6-terra"_s, u"gpt-5.6-sol"_s,  u"gpt-5.6-luna"_s, u"gpt-5.5"_s,      u"gpt-5.5-pro"_s,
                u"gpt-5.4"_s,       u"gpt-5.4-pro"_s,  u"gpt-5.4-mini"_s, u"gpt-5.4-nano"_s, u"gpt-5.3-codex"_s,
                u"gpt-5.2"_s,       u"gpt-5.2-pro"_s,  u"gpt-5.1"_s,      u"gpt-5-mini"_s,   u"gpt-5-nano"_s,
                u"o3"_s,            u"o4-mini"_s,      u"gpt-4.1"_s,      u"gpt-4.1-mini"_s, u"gpt-4o"_s,
                u"gpt-4o-mini"_s};
    case ProviderType::gemini:
        return {u"gemini-2.5-pro"_s, u"gemini-2.5-flash"_s, u"gemini-2.0-flash"_s};
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new provider is not handled.
    return {};
}

} // namespace orv
