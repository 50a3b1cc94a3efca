#include "models/ExecutionStep.h"

#include "models/JsonFields.h"
#include "platform/DateCoding.h"
#include "platform/PathNames.h"
#include "platform/Uuid.h"

#include <QJsonArray>

namespace orv {

namespace {

struct KindFacts {
    const char16_t *displayName;
    const char *icon;
};

// Indexed by ExecutionStepKind.
constexpr KindFacts kKindFacts[] = {
    {u"Escrever Arquivo", "doc.badge.plus"},
    {u"Mover Arquivo", "arrow.right.doc.on.clipboard"},
    {u"Renomear", "pencil"},
    {u"Deletar", "trash"},
    {u"Criar Pasta", "folder.badge.plus"},
    {u"Duplicar", "doc.on.doc"},
    {u"Comprimir", "doc.zipper"},
    {u"Abrir", "doc.text"},
    {u"Comando Shell", "terminal"},
    {u"Git", "arrow.triangle.branch"},
    {u"Tool", "wrench.and.screwdriver"},
    {u"MCP", "network"},
    {u"Skill", "sparkles"},
};

struct StatusFacts {
    const char16_t *displayName;
    const char *icon;
    const char *color;
};

// Indexed by ExecutionStepStatus.
constexpr StatusFacts kStatusFacts[] = {
    {u"Planejado", "clock", "secondary"},
    {u"Aprovado", "checkmark.circle", "blue"},
    {u"Agora", "arrow.triangle.2.circlepath", "accent"},
    {u"Concluído", "checkmark.circle.fill", "green"},
    {u"Concluído e verificado", "checkmark.circle.fill", "green"},
    {u"Executado, ainda não verificado", "checkmark.circle", "blue"},
    {u"Falhou", "xmark.octagon.fill", "red"},
    {u"Bloqueado", "hand.raised.fill", "orange"},
    {u"Cancelado", "minus.circle", "secondary"},
    {u"Ignorado", "forward.end.circle", "secondary"},
    {u"Revertido", "arrow.uturn.backward.circle.fill", "purple"},
};

const StatusFacts &facts(ExecutionStepStatus status)
{
    return kStatusFacts[static_cast<int>(status)];
}

const KindFacts &facts(ExecutionStepKind kind)
{
    return kKindFacts[static_cast<int>(kind)];
}

QJsonArray uuidArray(const QList<QUuid> &ids)
{
    QJsonArray out;
    for (const QUuid &id : ids)
        out.append(uuidText(id));
    return out;
}

// A required string field of a rollback case.
Decoded<QString> field(const JsonFields &fields, QStringView key)
{
    return fields.required(key, JsonRead::string);
}

} // namespace

QString displayName(ExecutionStepKind kind)
{
    return QString::fromUtf16(facts(kind).displayName);
}

QString iconName(ExecutionStepKind kind)
{
    return QString::fromLatin1(facts(kind).icon);
}

bool isFileKind(ExecutionStepKind kind)
{
    return kind <= ExecutionStepKind::fileOpen;
}

bool isUndoableKind(ExecutionStepKind kind)
{
    return kind <= ExecutionStepKind::fileDuplicate;
}

QString displayName(ExecutionStepStatus status)
{
    return QString::fromUtf16(facts(status).displayName);
}

QString iconName(ExecutionStepStatus status)
{
    return QString::fromLatin1(facts(status).icon);
}

QString colorName(ExecutionStepStatus status)
{
    return QString::fromLatin1(facts(status).color);
}

bool isFinished(ExecutionStepStatus status)
{
    return status >= ExecutionStepStatus::completed;
}

bool isSucceeded(ExecutionStepStatus status)
{
    return status == ExecutionStepStatus::completed || status == ExecutionStepStatus::completedVerified ||
           status == ExecutionStepStatus::completedUnverified;
}

QJsonObject StepVerification::toJson() const
{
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

RollbackOperation RollbackOperation::restoreFromBackup(QString originalPath, QString backupPath)
{
    RollbackOperation op;
    op.kind = Kind::restoreFromBackup;
    op.originalPath = std::move(originalPath);
    op.backupPath = std::move(backupPath);
    return op;
}

RollbackOperation RollbackOperation::moveBack(QString currentPath, QString originalPath)
{
    RollbackOperation op;
    op.kind = Kind::moveBack;
    op.currentPath = std::move(currentPath);
    op.originalPath = std::move(originalPath);
    return op;
}

RollbackOperation RollbackOperation::deleteCreated(QString path)
{
    RollbackOperation op;
    op.kind = Kind::deleteCreated;
    op.path = std::move(path);
    return op;
}

RollbackOperation RollbackOperation::restoreFromTrash(QString originalPath)
{
    RollbackOperation op;
    op.kind = Kind::restoreFromTrash;
    op.originalPath = std::move(originalPath);
    return op;
}

QString RollbackOperation::summary() const
{
    switch (kind) {
    case Kind::restoreFromBackup:
        return QStringLiteral("Restaurar conteúdo de ") + lastPathComponent(originalPath);
    case Kind::moveBack:
        return QStringLiteral("Voltar para ") + lastPathComponent(originalPath);
    case Kind::deleteCreated:
        return QStringLiteral("Apagar ") + lastPathComponent(path);
    case Kind::restoreFromTrash:
        return QStringLiteral("Restaurar ") + lastPathComponent(originalPath) + QStringLiteral(" da Lixeira");
    }
    return {};
}

QJsonObject RollbackOperation::toJson() const
{
    QJsonObject fields;
    switch (kind) {
    case Kind::restoreFromBackup:
        fields = {{QStringLiteral("originalPath"), originalPath}, {QStringLiteral("backupPath"), backupPath}};
        break;
    case Kind::moveBack:
        fields = {{QStringLiteral("currentPath"), currentPath}, {QStringLiteral("originalPath"), originalPath}};
        break;
    case Kind::deleteCreated:
        fields = {{QStringLiteral("path"), path}};
        break;
    case Kind::restoreFromTrash:
        fields = {{QStringLiteral("originalPath"), originalPath}};
        break;
    }
    return QJsonObject{{toRaw(kind), fields}};
}

Decoded<RollbackOperation> RollbackOperation::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(outer, JsonFields::open(value, path));
    if (outer->object().size() != 1) {
        return std::unexpected(
            JsonDecodeError::dataCorrupted(path, QStringLiteral("Invalid number of keys found, expected one.")));
    }
    const QString caseName = outer->object().begin().key();
    ORV_DECODE(kind, JsonRead::rawEnum<Kind>(QJsonValue(caseName), path));
    ORV_DECODE(f, JsonFields::open(outer->object().begin().value(), outer->pathOf(caseName)));
    switch (*kind) {
    case Kind::restoreFromBackup: {
        ORV_DECODE(original, field(*f, u"originalPath"));
        ORV_DECODE(backup, field(*f, u"backupPath"));
        return restoreFromBackup(*original, *backup);
    }
    case Kind::moveBack: {
        ORV_DECODE(current, field(*f, u"currentPath"));
        ORV_DECODE(original, field(*f, u"originalPath"));
        return moveBack(*current, *original);
    }
    case Kind::deleteCreated: {
        ORV_DECODE(created, field(*f, u"path"));
        return deleteCreated(*created);
    }
    case Kind::restoreFromTrash: {
        ORV_DECODE(original, field(*f, u"originalPath"));
        return restoreFromTrash(*original);
    }
    }
    return std::unexpected(JsonDecodeError::dataCorrupted(path, QStringLiteral("Unknown rollback operation")));
}

bool ExecutionStep::canRollback() const
{
    return isUndoableKind(kind) && isSucceeded(status) && rollback.has_value() && !rolledBackAt.has_value();
}

QJsonObject ExecutionStep::toJson() const
{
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
                  {QStringLiteral("dependencies"), uuidArray(dependencies)}};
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
    ORV_DECODE(f, JsonFields::open(value, path));
    ExecutionStep s;
    ORV_DECODE(id, f->required(u"id", JsonRead::uuid));
    ORV_DECODE(sessionId, f->required(u"sessionId", JsonRead::uuid));
    ORV_DECODE(tabId, f->optional(u"tabId", JsonRead::string));
    ORV_DECODE(timestamp, f->required(u"timestamp", JsonRead::iso8601Date));
    ORV_DECODE(kind, f->required(u"kind", JsonRead::rawEnum<ExecutionStepKind>));
    ORV_DECODE(title, f->required(u"title", JsonRead::string));
    ORV_DECODE(detail, f->optional(u"detail", JsonRead::string));
    ORV_DECODE(risk, f->optional(u"risk", JsonRead::rawEnum<RiskLevel>));
    ORV_DECODE(dryRun, f->optional(u"dryRun", JsonRead::boolean));
    ORV_DECODE(status, f->optional(u"status", JsonRead::rawEnum<ExecutionStepStatus>));
    ORV_DECODE(output, f->optional(u"output", JsonRead::string));
    ORV_DECODE(errorMessage, f->optional(u"errorMessage", JsonRead::string));
    ORV_DECODE(affectedPaths, f->optional(u"affectedPaths", JsonRead::stringList));
    ORV_DECODE(rollback, f->optional(u"rollback", &RollbackOperation::fromJson));
    ORV_DECODE(rolledBackAt, f->optional(u"rolledBackAt", JsonRead::iso8601Date));
    ORV_DECODE(userPrompt, f->optional(u"userPrompt", JsonRead::string));
    ORV_DECODE(verification, f->optional(u"verification", &StepVerification::fromJson));
    ORV_DECODE(dependencies, f->optional(u"dependencies", JsonRead::listOf(JsonRead::uuid)));
    s.id = *id;
    s.sessionId = *sessionId;
    s.tabId = std::move(*tabId);
    s.timestamp = *timestamp;
    s.kind = *kind;
    s.title = *title;
    s.detail = detail->value_or(QString{});
    s.risk = risk->value_or(RiskLevel::low);
    s.dryRun = dryRun->value_or(false);
    s.status = status->value_or(ExecutionStepStatus::planned);
    s.output = output->value_or(QString{});
    s.errorMessage = std::move(*errorMessage);
    s.affectedPaths = affectedPaths->value_or(QStringList{});
    s.rollback = std::move(*rollback);
    s.rolledBackAt = std::move(*rolledBackAt);
    s.userPrompt = std::move(*userPrompt);
    s.verification = std::move(*verification);
    s.dependencies = dependencies->value_or(QList<QUuid>{});
    return s;
}

} // namespace orv
