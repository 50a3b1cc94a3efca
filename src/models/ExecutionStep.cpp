/*
 * Supplies the display texts, status rules and JSON form of execution steps and of the undo and
 * verification data they carry. The tests on kinds and statuses partly compare enum positions,
 * while the JSON stores names, so reordering an enum affects the tests but not the stored form. A
 * step's toJson and fromJson hand its undo and verification to the matching functions of those
 * types. canRollback combines the kind, the status, the undo and the time of an earlier rollback
 * into one answer.
 */
#include "models/ExecutionStep.h"

#include "models/JsonFields.h"
#include "platform/DateCoding.h"
#include "platform/PathNames.h"
#include "platform/Uuid.h"

#include <QJsonArray>

namespace orv {

// These labels are also the sort key of ExecutionPlan::stepsByKind, so rewording one can move its
// group, and two equal labels would leave the order of their groups open. The switch has no
// default, which lets a compiler warn when a new kind is not handled.
QString displayName(ExecutionStepKind kind)
{
    using K = ExecutionStepKind;
    switch (kind) {
    case K::fileWrite: return QStringLiteral("Escrever Arquivo");
    case K::fileMove: return QStringLiteral("Mover Arquivo");
    case K::fileRename: return QStringLiteral("Renomear");
    case K::fileDelete: return QStringLiteral("Deletar");
    case K::fileCreateFolder: return QStringLiteral("Criar Pasta");
    case K::fileDuplicate: return QStringLiteral("Duplicar");
    case K::fileCompress: return QStringLiteral("Comprimir");
    case K::fileOpen: return QStringLiteral("Abrir");
    case K::shellCommand: return QStringLiteral("Comando Shell");
    case K::gitAction: return QStringLiteral("Git");
    case K::toolCall: return QStringLiteral("Tool");
    case K::mcpToolCall: return QStringLiteral("MCP");
    case K::skillCreation: return QStringLiteral("Skill");
    }
    // Reached only by a value that matches no enumerator; the caller then gets a null string.
    return {};
}

// Each kind has an icon of its own, so kinds can be told apart without the label.
QString iconName(ExecutionStepKind kind)
{
    using K = ExecutionStepKind;
    switch (kind) {
    case K::fileWrite: return QStringLiteral("doc.badge.plus");
    case K::fileMove: return QStringLiteral("arrow.right.doc.on.clipboard");
    case K::fileRename: return QStringLiteral("pencil");
    case K::fileDelete: return QStringLiteral("trash");
    case K::fileCreateFolder: return QStringLiteral("folder.badge.plus");
    case K::fileDuplicate: return QStringLiteral("doc.on.doc");
    case K::fileCompress: return QStringLiteral("doc.zipper");
    case K::fileOpen: return QStringLiteral("doc.text");
    case K::shellCommand: return QStringLiteral("terminal");
    case K::gitAction: return QStringLiteral("arrow.triangle.branch");
    case K::toolCall: return QStringLiteral("wrench.and.screwdriver");
    case K::mcpToolCall: return QStringLiteral("network");
    case K::skillCreation: return QStringLiteral("sparkles");
    }
    return {};
}

// The three completed statuses read differently here, which matters because their icons and
// colours do not separate all of them from other statuses.
QString displayName(ExecutionStepStatus status)
{
    using S = ExecutionStepStatus;
    switch (status) {
    case S::planned: return QStringLiteral("Planejado");
    case S::approved: return QStringLiteral("Aprovado");
    case S::running: return QStringLiteral("Agora");
    case S::completed: return QStringLiteral("Concluído");
    case S::completedVerified: return QStringLiteral("Concluído e verificado");
    case S::completedUnverified: return QStringLiteral("Executado, ainda não verificado");
    case S::failed: return QStringLiteral("Falhou");
    case S::blocked: return QStringLiteral("Bloqueado");
    case S::cancelled: return QStringLiteral("Cancelado");
    case S::skipped: return QStringLiteral("Ignorado");
    case S::rolledBack: return QStringLiteral("Revertido");
    }
    return {};
}

// Icons are not unique: completed and completedVerified share the filled check mark, and approved
// and completedUnverified share the plain one. Use the label or the status itself to tell them
// apart.
QString iconName(ExecutionStepStatus status)
{
    using S = ExecutionStepStatus;
    switch (status) {
    case S::planned: return QStringLiteral("clock");
    case S::approved: return QStringLiteral("checkmark.circle");
    case S::running: return QStringLiteral("arrow.triangle.2.circlepath");
    case S::completed: return QStringLiteral("checkmark.circle.fill");
    case S::completedVerified: return QStringLiteral("checkmark.circle.fill");
    case S::completedUnverified: return QStringLiteral("checkmark.circle");
    case S::failed: return QStringLiteral("xmark.octagon.fill");
    case S::blocked: return QStringLiteral("hand.raised.fill");
    case S::cancelled: return QStringLiteral("minus.circle");
    case S::skipped: return QStringLiteral("forward.end.circle");
    case S::rolledBack: return QStringLiteral("arrow.uturn.backward.circle.fill");
    }
    return {};
}

// Several statuses share a colour: planned, cancelled and skipped are all "secondary". approved
// and completedUnverified match in both colour and icon, so only the label tells those two apart.
QString colorName(ExecutionStepStatus status)
{
    using S = ExecutionStepStatus;
    switch (status) {
    case S::planned: return QStringLiteral("secondary");
    case S::approved: return QStringLiteral("blue");
    case S::running: return QStringLiteral("accent");
    case S::completed: return QStringLiteral("green");
    case S::completedVerified: return QStringLiteral("green");
    case S::completedUnverified: return QStringLiteral("blue");
    case S::failed: return QStringLiteral("red");
    case S::blocked: return QStringLiteral("orange");
    case S::cancelled: return QStringLiteral("secondary");
    case S::skipped: return QStringLiteral("secondary");
    case S::rolledBack: return QStringLiteral("purple");
    }
    return {};
}

bool isFileKind(ExecutionStepKind kind)
{
    // Compares positions in the enum, so the file kinds must stay together at its start.
    // fileCompress (6) is within fileOpen (7), shellCommand (8) is not; a file kind added at the
    // end would be missed.
    return kind <= ExecutionStepKind::fileOpen;
}

bool isUndoableKind(ExecutionStepKind kind)
{
    // The limit lies before fileCompress and fileOpen, so for these two isFileKind is true and
    // this is false. A new kind that can be undone has to be declared before fileDuplicate or the
    // limit moved.
    return kind <= ExecutionStepKind::fileDuplicate;
}

bool isFinished(ExecutionStepStatus status)
{
    // Finished does not mean successful: running (2) is below completed (3), while failed (6),
    // cancelled (8) and rolledBack (10) are above it and count as finished.
    return status >= ExecutionStepStatus::completed;
}

bool isSucceeded(ExecutionStepStatus status)
{
    // Named one by one instead of as a range, so a new status counts as a failure until it is
    // added here. rolledBack is not in the list, so an undone step stops counting as succeeded.
    return status == ExecutionStepStatus::completed || status == ExecutionStepStatus::completedVerified
        || status == ExecutionStepStatus::completedUnverified;
}

QJsonObject StepVerification::toJson() const
{
    // The evidence is written even when empty, because fromJson requires that key; only the detail
    // may be left out.
    QJsonObject o{{QStringLiteral("status"), toRaw(status)},
                  {QStringLiteral("evidence"), QJsonArray::fromStringList(evidence)}};
    if (detail)
        o.insert(QStringLiteral("detail"), *detail);
    return o;
}

Decoded<StepVerification> StepVerification::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(status, f->required(u"status", JsonRead::rawEnum<Status>));
    ORV_DECODE(detail, f->optional(u"detail", JsonRead::string));
    ORV_DECODE(evidence, f->required(u"evidence", JsonRead::stringList));
    return StepVerification{*status, *detail, *evidence};
}

// Each factory sets the kind together with the fields that belong to it and leaves the others
// empty. Keep to that: toJson writes only the fields of the kind, while operator== compares all of
// them, so a stray value would be lost in the JSON and make the reread operation unequal.
RollbackOperation RollbackOperation::restoreFromBackup(QString originalPath, QString backupPath)
{
    RollbackOperation op;
    op.kind = Kind::restoreFromBackup;
    op.originalPath = std::move(originalPath);
    op.backupPath = std::move(backupPath);
    return op;
}

// The current path comes first here, whereas restoreFromBackup starts with the original path. Both
// parameters are strings, so swapped arguments still compile and would reverse the move.
RollbackOperation RollbackOperation::moveBack(QString currentPath, QString originalPath)
{
    RollbackOperation op;
    op.kind = Kind::moveBack;
    op.currentPath = std::move(currentPath);
    op.originalPath = std::move(originalPath);
    return op;
}

RollbackOperation RollbackOperation::deleteCreated(QString path, std::optional<QString> identity)
{
    RollbackOperation op;
    op.kind = Kind::deleteCreated;
    op.path = std::move(path);
    op.createdIdentity = std::move(identity);
    return op;
}

RollbackOperation RollbackOperation::restoreFromTrash(QString originalPath, std::optional<QString> trashedPath)
{
    RollbackOperation op;
    op.kind = Kind::restoreFromTrash;
    op.originalPath = std::move(originalPath);
    op.trashedPath = std::move(trashedPath);
    return op;
}

// For moveBack the name comes from the original path: a file moved from /x/a.txt to /y/b.txt reads
// "Voltar para a.txt", not b.txt.
QString RollbackOperation::summary() const
{
    switch (kind) {
    case Kind::restoreFromBackup: return QStringLiteral("Restaurar conteúdo de ") + lastPathComponent(originalPath);
    case Kind::moveBack: return QStringLiteral("Voltar para ") + lastPathComponent(originalPath);
    case Kind::deleteCreated: return QStringLiteral("Apagar ") + lastPathComponent(path);
    case Kind::restoreFromTrash:
        return QStringLiteral("Restaurar ") + lastPathComponent(originalPath) + QStringLiteral(" da Lixeira");
    }
    return {};
}

namespace {
// Used for both writing and reading, so the two directions cannot drift apart. Changing a text
// makes JSON stored under the former name unreadable, since fromJson rejects names it does not
// know.
const QString kRestoreFromBackup = QStringLiteral("restoreFromBackup");
const QString kMoveBack = QStringLiteral("moveBack");
const QString kDeleteCreated = QStringLiteral("deleteCreated");
const QString kRestoreFromTrash = QStringLiteral("restoreFromTrash");
} // namespace

QJsonObject RollbackOperation::toJson() const
{
    QJsonObject fields;
    QString name;
    switch (kind) {
    case Kind::restoreFromBackup:
        name = kRestoreFromBackup;
        fields = {{QStringLiteral("originalPath"), originalPath}, {QStringLiteral("backupPath"), backupPath}};
        break;
    case Kind::moveBack:
        name = kMoveBack;
        fields = {{QStringLiteral("currentPath"), currentPath}, {QStringLiteral("originalPath"), originalPath}};
        break;
    case Kind::deleteCreated:
        name = kDeleteCreated;
        fields = {{QStringLiteral("path"), path}};
        // Without an identity the key is left out instead of being written as null or empty, so
        // the reader can tell that none was recorded.
        if (createdIdentity)
            fields.insert(QStringLiteral("createdIdentity"), *createdIdentity);
        break;
    case Kind::restoreFromTrash:
        name = kRestoreFromTrash;
        fields = {{QStringLiteral("originalPath"), originalPath}};
        if (trashedPath)
            fields.insert(QStringLiteral("trashedPath"), *trashedPath);
        break;
    }
    return QJsonObject{{name, fields}};
}

Decoded<RollbackOperation> RollbackOperation::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(outer, JsonFields::open(value, path));
    const QJsonObject object = outer->object();
    // An empty object names no case and two keys would leave the choice open. The check also
    // guarantees that begin() below points at an element.
    if (object.size() != 1)
        return std::unexpected(
            JsonDecodeError::dataCorrupted(path, QStringLiteral("Invalid number of keys found, expected one.")));
    const QString name = object.begin().key();
    // Field errors are reported under a path that includes the case name, while the errors about
    // the case itself use the outer path.
    const QString inner = JsonRead::childPath(path, name);
    ORV_DECODE(f, JsonFields::open(object.begin().value(), inner));
    if (name == kRestoreFromBackup) {
        ORV_DECODE(original, f->required(u"originalPath", JsonRead::string));
        ORV_DECODE(backup, f->required(u"backupPath", JsonRead::string));
        return restoreFromBackup(*original, *backup);
    }
    if (name == kMoveBack) {
        ORV_DECODE(current, f->required(u"currentPath", JsonRead::string));
        ORV_DECODE(original, f->required(u"originalPath", JsonRead::string));
        return moveBack(*current, *original);
    }
    if (name == kDeleteCreated) {
        ORV_DECODE(p, f->required(u"path", JsonRead::string));
        ORV_DECODE(identity, f->optional(u"createdIdentity", JsonRead::string));
        // *identity is still an optional, so an operation stored without an identity is read back
        // without one.
        return deleteCreated(*p, *identity);
    }
    if (name == kRestoreFromTrash) {
        ORV_DECODE(original, f->required(u"originalPath", JsonRead::string));
        ORV_DECODE(trashed, f->optional(u"trashedPath", JsonRead::string));
        return restoreFromTrash(*original, *trashed);
    }
    // An unknown name has to fail: a default operation has the kind deleteCreated, so falling back
    // to it would turn an unreadable undo into a deletion.
    return std::unexpected(JsonDecodeError::dataCorrupted(path, QStringLiteral("Unknown undo '") + name + u'\''));
}

// All conditions must hold. A completed fileMove with an undo and no rolledBackAt gives true; once
// rolledBackAt is set, or the status becomes rolledBack, it gives false. A fileCompress step gives
// false even if it carries an undo.
bool ExecutionStep::canRollback() const
{
    // A native tool that wrote a file carries the undo of that write.
    return (isUndoableKind(kind) || kind == ExecutionStepKind::toolCall) && isSucceeded(status) && rollback &&
           !rolledBackAt;
}

QJsonObject ExecutionStep::toJson() const
{
    QJsonArray deps;
    for (const QUuid &d : dependencies)
        deps.append(uuidText(d));
    // These twelve keys are written for every step, empty strings and lists included; the six
    // optional ones follow only if set.
    QJsonObject o{{QStringLiteral("id"), uuidText(id)},
                  {QStringLiteral("sessionId"), uuidText(sessionId)},
                  {QStringLiteral("timestamp"), iso8601(timestamp)},
                  {QStringLiteral("kind"), toRaw(kind)},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("detail"), detail},
                  {QStringLiteral("risk"), toRaw(risk)},
                  {QStringLiteral("dryRun"), dryRun},
                  {QStringLiteral("status"), toRaw(status)},
                  {QStringLiteral("output"), output},
                  {QStringLiteral("affectedPaths"), QJsonArray::fromStringList(affectedPaths)},
                  {QStringLiteral("dependencies"), deps}};
    // The test asks whether a value is present, not whether it is empty, so an empty tab id is
    // still written.
    if (tabId)
        o.insert(QStringLiteral("tabId"), *tabId);
    if (errorMessage)
        o.insert(QStringLiteral("errorMessage"), *errorMessage);
    if (rollback)
        o.insert(QStringLiteral("rollback"), rollback->toJson());
    if (rolledBackAt)
        o.insert(QStringLiteral("rolledBackAt"), iso8601(*rolledBackAt));
    if (userPrompt)
        o.insert(QStringLiteral("userPrompt"), *userPrompt);
    if (verification)
        o.insert(QStringLiteral("verification"), verification->toJson());
    return o;
}

Decoded<ExecutionStep> ExecutionStep::fromJson(const QJsonValue &value, const QString &path)
{
    // The values are all decoded before the step is filled and are then dereferenced unchecked.
    // This relies on ORV_DECODE leaving the function at the first error, so no half-filled step is
    // returned.
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(id, f->required(u"id", JsonRead::uuid));
    ORV_DECODE(sessionId, f->required(u"sessionId", JsonRead::uuid));
    ORV_DECODE(timestamp, f->required(u"timestamp", JsonRead::iso8601Date));
    ORV_DECODE(kind, f->required(u"kind", JsonRead::rawEnum<ExecutionStepKind>));
    ORV_DECODE(title, f->required(u"title", JsonRead::string));
    ORV_DECODE(tabId, f->optional(u"tabId", JsonRead::string));
    ORV_DECODE(detail, f->optional(u"detail", JsonRead::string));
    ORV_DECODE(risk, f->optional(u"risk", JsonRead::rawEnum<RiskLevel>));
    ORV_DECODE(dryRun, f->optional(u"dryRun", JsonRead::boolean));
    ORV_DECODE(status, f->optional(u"status", JsonRead::rawEnum<ExecutionStepStatus>));
    ORV_DECODE(output, f->optional(u"output", JsonRead::string));
    ORV_DECODE(errorMessage, f->optional(u"errorMessage", JsonRead::string));
    ORV_DECODE(affected, f->optional(u"affectedPaths", JsonRead::stringList));
    ORV_DECODE(rollback, f->optional(u"rollback", &RollbackOperation::fromJson));
    ORV_DECODE(rolledBackAt, f->optional(u"rolledBackAt", JsonRead::iso8601Date));
    ORV_DECODE(userPrompt, f->optional(u"userPrompt", JsonRead::string));
    ORV_DECODE(verification, f->optional(u"verification", &StepVerification::fromJson));
    ORV_DECODE(deps, f->optional(u"dependencies", JsonRead::listOf(JsonRead::uuid)));

    // Filled by field name, so reordering the struct does not shift values here, unlike the
    // positional ExecutionPlan::fromJson.
    ExecutionStep step;
    step.id = *id;
    step.sessionId = *sessionId;
    // The star opens the decode result and leaves the inner optional, so a missing key stays
    // distinct from an empty text. The other optional fields below work alike.
    step.tabId = *tabId;
    step.timestamp = *timestamp;
    step.kind = *kind;
    step.title = *title;
    step.detail = detail->value_or(QString());
    // The fallbacks for risk, dryRun and status repeat the member defaults of the struct; change
    // both together. A step stored without a status reads as planned and so is neither finished
    // nor open to rollback.
    step.risk = risk->value_or(RiskLevel::low);
    step.dryRun = dryRun->value_or(false);
    step.status = status->value_or(ExecutionStepStatus::planned);
    step.output = output->value_or(QString());
    step.errorMessage = *errorMessage;
    step.affectedPaths = affected->value_or(QStringList());
    step.rollback = *rollback;
    step.rolledBackAt = *rolledBackAt;
    step.userPrompt = *userPrompt;
    step.verification = *verification;
    step.dependencies = deps->value_or(QList<QUuid>());
    return step;
}

} // namespace orv
