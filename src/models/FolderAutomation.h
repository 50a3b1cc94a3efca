#pragma once
// A folder rule (when a new entry whose name meets the conditions arrives in the
// folder, suggest where to file it, or only tell) and one suggestion that was made.
// A rule never moves anything. Plain values, any thread.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

struct FolderAutomation {
    enum class Suggestion { proposeFiling, notify };
    static constexpr char kDefaultName[] = "Automação";

    QUuid id;
    QString name;
    QString folderPath;
    QStringList extensions; // without dots, any case; empty: any
    QString nameContains;   // empty: no name condition
    Suggestion suggestion = Suggestion::proposeFiling;
    QString destinationHint;
    bool isEnabled = true;
    QDateTime createdAt;

    // `fileName` is a bare entry name; no disk access.
    bool matches(const QString &fileName) const;
    // ".pdf, .png com "x" no nome", "qualquer arquivo", ...
    QString conditionSummary() const;

    static QString rawValue(Suggestion s);
    static std::optional<Suggestion> suggestionFrom(const QString &raw);

    QJsonObject toJson() const;
    static std::optional<FolderAutomation> fromJson(const QJsonValue &value, const QDateTime &now);

    bool operator==(const FolderAutomation &) const = default;
};

struct AutomationEvent {
    QUuid id;
    QUuid automationId;
    QString path;
    QDateTime detectedAt;
    QString suggestion; // the sentence that was shown

    // Rule id (upper-case text), "|", path: one suggestion per rule and entry.
    QString dedupeKey() const;

    QJsonObject toJson() const;
    static std::optional<AutomationEvent> fromJson(const QJsonValue &value, const QDateTime &now);

    bool operator==(const AutomationEvent &) const = default;
};

} // namespace orv
