#pragma once
// One step of the execution timeline: what an agent run, a file action or a queued
// file operation did (or plans to do), with its status, output and, for file steps,
// how to undo it. The execution log stores these as one JSON array per run.
#include "models/JsonDecodeError.h"
#include "models/RiskLevel.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

enum class ExecutionStepKind {
    fileWrite,
    fileMove,
    fileRename,
    fileDelete,
    fileCreateFolder,
    fileDuplicate,
    fileCompress,
    fileOpen,
    shellCommand,
    gitAction,
    toolCall,
    mcpToolCall,
    skillCreation
};

template <>
struct RawEnum<ExecutionStepKind> {
    using K = ExecutionStepKind;
    static constexpr std::pair<K, std::string_view> table[] = {
        {K::fileWrite, "fileWrite"},       {K::fileMove, "fileMove"},
        {K::fileRename, "fileRename"},     {K::fileDelete, "fileDelete"},
        {K::fileCreateFolder, "fileCreateFolder"}, {K::fileDuplicate, "fileDuplicate"},
        {K::fileCompress, "fileCompress"}, {K::fileOpen, "fileOpen"},
        {K::shellCommand, "shellCommand"}, {K::gitAction, "gitAction"},
        {K::toolCall, "toolCall"},         {K::mcpToolCall, "mcpToolCall"},
        {K::skillCreation, "skillCreation"}};
};

QString displayName(ExecutionStepKind kind);
QString iconName(ExecutionStepKind kind);
// The file kinds (fileWrite to fileOpen), whose finished steps are announced to the file views.
bool isFileKind(ExecutionStepKind kind);
// The file kinds whose steps can carry an undo (fileWrite to fileDuplicate).
bool isUndoableKind(ExecutionStepKind kind);

// Declaration order matters: every status from `completed` on counts as finished.
enum class ExecutionStepStatus {
    planned,
    approved,
    running,
    completed,
    completedVerified,
    completedUnverified,
    failed,
    blocked,
    cancelled,
    skipped,
    rolledBack
};

template <>
struct RawEnum<ExecutionStepStatus> {
    using S = ExecutionStepStatus;
    static constexpr std::pair<S, std::string_view> table[] = {
        {S::planned, "planned"},     {S::approved, "approved"},
        {S::running, "running"},     {S::completed, "completed"},
        {S::completedVerified, "completedVerified"}, {S::completedUnverified, "completedUnverified"},
        {S::failed, "failed"},       {S::blocked, "blocked"},
        {S::cancelled, "cancelled"}, {S::skipped, "skipped"},
        {S::rolledBack, "rolledBack"}};
};

QString displayName(ExecutionStepStatus status);
QString iconName(ExecutionStepStatus status);
// The named colour a view draws the status with: "secondary", "blue", "accent",
// "green", "red", "orange" or "purple".
QString colorName(ExecutionStepStatus status);
bool isFinished(ExecutionStepStatus status);
bool isSucceeded(ExecutionStepStatus status);

struct StepVerification {
    enum class Status { verified, unverified, failed, skipped };
    Status status = Status::unverified;
    std::optional<QString> detail;
    QStringList evidence;

    bool operator==(const StepVerification &) const = default;
    QJsonObject toJson() const;
    static Decoded<StepVerification> fromJson(const QJsonValue &value, const QString &path = {});
};

template <>
struct RawEnum<StepVerification::Status> {
    using S = StepVerification::Status;
    static constexpr std::pair<S, std::string_view> table[] = {
        {S::verified, "verified"}, {S::unverified, "unverified"}, {S::failed, "failed"}, {S::skipped, "skipped"}};
};

// The undo of a file step. JSON: one key, the case name, holding the case's fields.
// Two optional fields go beyond the four cases' own: `createdIdentity` (deleteCreated)
// names the item the step created, so that undo never trashes something that took
// its place later; `trashedPath` (restoreFromTrash) is where the item went in the
// Trash, so that undo can put it back itself.
struct RollbackOperation {
    enum class Kind { restoreFromBackup, moveBack, deleteCreated, restoreFromTrash };
    Kind kind = Kind::deleteCreated;
    QString originalPath; // restoreFromBackup, moveBack, restoreFromTrash
    QString backupPath;   // restoreFromBackup
    QString currentPath;  // moveBack
    QString path;         // deleteCreated
    std::optional<QString> createdIdentity;
    std::optional<QString> trashedPath;

    static RollbackOperation restoreFromBackup(QString originalPath, QString backupPath);
    static RollbackOperation moveBack(QString currentPath, QString originalPath);
    static RollbackOperation deleteCreated(QString path, std::optional<QString> identity = {});
    static RollbackOperation restoreFromTrash(QString originalPath, std::optional<QString> trashedPath = {});

    // "Restaurar conteúdo de a.txt", "Voltar para a.txt", "Apagar a.txt",
    // "Restaurar a.txt da Lixeira".
    QString summary() const;

    bool operator==(const RollbackOperation &) const = default;
    QJsonObject toJson() const;
    static Decoded<RollbackOperation> fromJson(const QJsonValue &value, const QString &path = {});
};

struct ExecutionStep {
    QUuid id;
    QUuid sessionId;
    std::optional<QString> tabId;
    QDateTime timestamp;
    ExecutionStepKind kind = ExecutionStepKind::shellCommand;
    QString title;
    QString detail;
    RiskLevel risk = RiskLevel::low;
    bool dryRun = false;
    ExecutionStepStatus status = ExecutionStepStatus::planned;
    QString output;
    std::optional<QString> errorMessage;
    QStringList affectedPaths;
    std::optional<RollbackOperation> rollback;
    std::optional<QDateTime> rolledBackAt;
    std::optional<QString> userPrompt;
    std::optional<StepVerification> verification;
    QList<QUuid> dependencies;

    // A finished, succeeded file step with an undo that has not been undone yet.
    bool canRollback() const;

    bool operator==(const ExecutionStep &) const = default;
    // All eighteen keys, the six optional ones only when present; dates ISO 8601.
    QJsonObject toJson() const;
    // Lenient: only id, sessionId, timestamp, kind and title are required.
    static Decoded<ExecutionStep> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
