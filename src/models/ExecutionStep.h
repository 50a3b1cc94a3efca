#pragma once
// One executable step of an agent run: its kind, title, risk, status, captured output,
// the paths it touches and, for file steps, how to undo it. The dry-run planner builds
// steps in status planned; the executor replaces a step by another with the same id as
// the run proceeds. The JSON form is what the execution log stores and what the
// approved-plan envelope carries. Plain values; any thread.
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

// In this order.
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
    skillCreation,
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

// The name every view shows ("Escrever Arquivo", "Comando Shell", ...).
QString displayName(ExecutionStepKind kind);
// A symbol name (platform/SymbolIcons).
QString iconName(ExecutionStepKind kind);
// The file kinds, whose finished steps are announced to the file views.
bool isFileKind(ExecutionStepKind kind);
// The file kinds whose steps can carry an undo operation.
bool isUndoableKind(ExecutionStepKind kind);

// In this order; every status from completed on counts as finished.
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
    rolledBack,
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
// completed, completedVerified, completedUnverified.
bool isSucceeded(ExecutionStepStatus status);

// The result of checking a step after it ran.
struct StepVerification {
    enum class Status { verified, unverified, failed, skipped };

    Status status = Status::unverified;
    std::optional<QString> detail;
    QStringList evidence;

    bool operator==(const StepVerification &) const = default;
    // "status" and "evidence" are required; "detail" is left out when absent.
    QJsonObject toJson() const;
    static Decoded<StepVerification> fromJson(const QJsonValue &value, const QString &path = {});
};

template <>
struct RawEnum<StepVerification::Status> {
    using S = StepVerification::Status;
    static constexpr std::pair<S, std::string_view> table[] = {
        {S::verified, "verified"}, {S::unverified, "unverified"}, {S::failed, "failed"}, {S::skipped, "skipped"}};
};

// The undo of a file step. Only the fields of its kind are used.
struct RollbackOperation {
    enum class Kind {
        restoreFromBackup, // copy backupPath back to originalPath
        moveBack,          // move currentPath back to originalPath
        deleteCreated,     // delete path
        restoreFromTrash,  // put originalPath back from the Trash
    };

    Kind kind = Kind::deleteCreated;
    QString originalPath;
    QString backupPath;
    QString currentPath;
    QString path;

    static RollbackOperation restoreFromBackup(QString originalPath, QString backupPath);
    static RollbackOperation moveBack(QString currentPath, QString originalPath);
    static RollbackOperation deleteCreated(QString path);
    static RollbackOperation restoreFromTrash(QString originalPath);

    // The line shown beside the undo action ("Voltar para notas.txt").
    QString summary() const;

    bool operator==(const RollbackOperation &) const = default;
    // An object with one key, the kind, holding an object of the kind's fields.
    QJsonObject toJson() const;
    static Decoded<RollbackOperation> fromJson(const QJsonValue &value, const QString &path = {});
};

template <>
struct RawEnum<RollbackOperation::Kind> {
    using K = RollbackOperation::Kind;
    static constexpr std::pair<K, std::string_view> table[] = {{K::restoreFromBackup, "restoreFromBackup"},
                                                               {K::moveBack, "moveBack"},
                                                               {K::deleteCreated, "deleteCreated"},
                                                               {K::restoreFromTrash, "restoreFromTrash"}};
};

struct ExecutionStep {
    QUuid id; // derived by the dry-run planner from the plan's content and the step's position
    QUuid sessionId;
    std::optional<QString> tabId;
    QDateTime timestamp;
    ExecutionStepKind kind = ExecutionStepKind::shellCommand;
    QString title;  // also the key by which two versions of a plan are compared
    QString detail; // the action's reason, a command line, a description
    RiskLevel risk = RiskLevel::low;
    bool dryRun = false; // describes an action that has not run
    ExecutionStepStatus status = ExecutionStepStatus::planned;
    QString output;
    std::optional<QString> errorMessage;
    QStringList affectedPaths;
    std::optional<RollbackOperation> rollback;
    std::optional<QDateTime> rolledBackAt;
    std::optional<QString> userPrompt;
    std::optional<StepVerification> verification;
    QList<QUuid> dependencies;

    // An undoable kind, a completed status, an undo operation, not yet undone.
    bool canRollback() const;

    bool operator==(const ExecutionStep &) const = default;
    // Every key, the absent optional ones left out; dates as ISO 8601 text.
    QJsonObject toJson() const;
    // "id", "sessionId", "timestamp", "kind" and "title" are required; the others fall
    // back to their defaults when missing or null. A value of the wrong type or an
    // unknown word fails the step.
    static Decoded<ExecutionStep> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
