#pragma once
// What a model can do, from the built-in table of known models. Model identifiers
// are free strings; the identifier alone decides, whatever the provider.
#include "models/ProviderType.h"
#include "platform/RawEnum.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

// Declared from the highest class to the lowest; comparisons rank the other way
// round, so `pro` is the greatest.
enum class ModelTier { pro, standard, lite, local };

template <>
struct RawEnum<ModelTier> {
    static constexpr std::pair<ModelTier, std::string_view> table[] = {
        {ModelTier::pro, "pro"}, {ModelTier::standard, "standard"}, {ModelTier::lite, "lite"}, {ModelTier::local, "local"}};
};

// Spelled out one by one: the built-in comparisons of an enumeration would
// otherwise win over a user-declared <=>.
constexpr int rank(ModelTier t) { return 3 - int(t); }
constexpr bool operator<(ModelTier a, ModelTier b) { return rank(a) < rank(b); }
constexpr bool operator>(ModelTier a, ModelTier b) { return rank(a) > rank(b); }
constexpr bool operator<=(ModelTier a, ModelTier b) { return rank(a) <= rank(b); }
constexpr bool operator>=(ModelTier a, ModelTier b) { return rank(a) >= rank(b); }

struct ModelCapabilities {
    ModelTier tier = ModelTier::standard;
    bool supportsToolCalling = false;
    bool supportsFileAccess = false;
    bool supportsReasoning = false;
    bool supportsReasoningWithTools = false;
    bool supportsStreaming = false;
    bool supportsJsonMode = false;
    bool supportsVision = false;
    bool requiresResponsesAPI = false;
    int maxToolCount = 0; // 0: no cap
    int contextWindow = 0; // tokens
    QString description;
    std::optional<QString> toolCallReasoningEffort; // "none" or "low"; absent: none sent

    bool operator==(const ModelCapabilities &) const = default;

    // The two rows used for identifiers the table does not know.
    static ModelCapabilities localModelFallback();
    static ModelCapabilities unknownModelFallback();
};

// Never fails: an exact hit, else the part before the first ":" (an Ollama tag),
// else the local-model row for any other tagged name, else the unknown-model row.
// Thread-safe; the table is built once, on first use.
[[nodiscard]] ModelCapabilities capabilities(const QString &modelIdentifier);

// The models offered for a provider, in menu order; for Ollama the list used while
// the server reports none installed.
QStringList modelCatalogue(ProviderType provider);

} // namespace orv
