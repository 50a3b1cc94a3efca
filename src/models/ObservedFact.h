#pragma once
// One piece of evidence that an analysis, a criterion result or a verdict rests on.
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct ObservedFact {
    enum class Source { explorerContext, editorBuffer, toolResult, shellOutput, userSelection };

    Source source = Source::shellOutput;
    QString summary;
    std::optional<QStringList> paths;
    std::optional<QString> contentHash;

    bool operator==(const ObservedFact &) const = default;
    // "source" (a known word) and "summary" are required; the others are left out when absent.
    QJsonObject toJson() const;
    static Decoded<ObservedFact> fromJson(const QJsonValue &value, const QString &path = {});
};

template <>
struct RawEnum<ObservedFact::Source> {
    using S = ObservedFact::Source;
    static constexpr std::pair<S, std::string_view> table[] = {{S::explorerContext, "explorerContext"},
                                                               {S::editorBuffer, "editorBuffer"},
                                                               {S::toolResult, "toolResult"},
                                                               {S::shellOutput, "shellOutput"},
                                                               {S::userSelection, "userSelection"}};
};

} // namespace orv
