/*
 * Turns file operation batches and their items into JSON and back, and condenses a batch into a
 * report with Portuguese text for the user. A batch writes and reads its list through the items'
 * own toJson and fromJson, so the key names in each pair must stay in step. The outcome stored in
 * each item drives the rest: it decides what still counts as unfinished and which counter of the
 * report the item raises. The functions here keep no shared state and touch no files on disk.
 */
#include "files/FileOperationRecords.h"

#include "models/JsonFields.h"
#include "platform/DateCoding.h"
#include "platform/PathNames.h"
#include "platform/Uuid.h"

#include <QJsonArray>

#include <algorithm>

namespace orv {

// An optional that is unset leaves its key out instead of writing null, while one holding an empty
// string is still written, because the test is for presence and not for content.
QJsonObject FileOperationItem::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), uuidText(id)},
                  {QStringLiteral("sourcePath"), sourcePath},
                  {QStringLiteral("outcome"), toRaw(outcome)},
                  {QStringLiteral("renamedForCollision"), renamedForCollision}};
    if (requestedDestinationPath)
        o.insert(QStringLiteral("requestedDestinationPath"), *requestedDestinationPath);
    if (destinationPath)
        o.insert(QStringLiteral("destinationPath"), *destinationPath);
    if (failureReason)
        o.insert(QStringLiteral("failureReason"), *failureReason);
    return o;
}

// Only sourcePath is read as required; the other keys are optional, and those that need a value
// get a default below.
Decoded<FileOperationItem> FileOperationItem::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(id, f->optional(u"id", JsonRead::uuid));
    ORV_DECODE(source, f->required(u"sourcePath", JsonRead::string));
    ORV_DECODE(requested, f->optional(u"requestedDestinationPath", JsonRead::string));
    ORV_DECODE(destination, f->optional(u"destinationPath", JsonRead::string));
    ORV_DECODE(outcome, f->optional(u"outcome", JsonRead::rawEnum<Outcome>));
    ORV_DECODE(reason, f->optional(u"failureReason", JsonRead::string));
    ORV_DECODE(renamed, f->optional(u"renamedForCollision", JsonRead::boolean));
    FileOperationItem item;
    // The substitute id is random, so a record stored without one gets a different id each time it
    // is decoded.
    item.id = id->value_or(QUuid::createUuid());
    item.sourcePath = *source;
    item.requestedDestinationPath = *requested;
    item.destinationPath = *destination;
    // A record without an outcome counts as not yet run, which makes its batch unfinished.
    item.outcome = outcome->value_or(Outcome::pending);
    item.failureReason = *reason;
    item.renamedForCollision = renamed->value_or(false);
    return item;
}

// Cancelled items are included with the pending ones, in list order; failed ones are not.
// isUnfinished() tests the same two outcomes, so a change to one belongs in the other too.
QList<FileOperationItem> FileOperationBatch::pendingItems() const
{
    QList<FileOperationItem> out;
    for (const FileOperationItem &item : items) {
        if (item.outcome == FileOperationItem::Outcome::pending || item.outcome == FileOperationItem::Outcome::cancelled)
            out.append(item);
    }
    return out;
}

// False for a batch without items, since any_of finds nothing in an empty range. A batch whose
// items are all done or failed is finished as well.
bool FileOperationBatch::isUnfinished() const
{
    return std::any_of(items.begin(), items.end(), [](const FileOperationItem &item) {
        return item.outcome == FileOperationItem::Outcome::pending
            || item.outcome == FileOperationItem::Outcome::cancelled;
    });
}

QString FileOperationBatch::title() const
{
    const QString n = QString::number(items.size());
    // The question mark can only show up in copy and move titles, as the other two kinds ignore
    // the destination.
    const QString destination = destinationDirectory ? lastPathComponent(*destinationDirectory) : QStringLiteral("?");
    switch (kind) {
    case FileOperationKind::copy: return QStringLiteral("Copiar ") + n + QStringLiteral(" item(ns) para ") + destination;
    case FileOperationKind::move: return QStringLiteral("Mover ") + n + QStringLiteral(" item(ns) para ") + destination;
    case FileOperationKind::rename: return QStringLiteral("Renomear: ") + n + QStringLiteral(" item(ns)");
    case FileOperationKind::trash: return QStringLiteral("Mover para a Lixeira: ") + n + QStringLiteral(" item(ns)");
    }
    return {};
}

QJsonObject FileOperationBatch::toJson() const
{
    QJsonArray array;
    for (const FileOperationItem &item : items)
        array.append(item.toJson());
    QJsonObject o{{QStringLiteral("id"), uuidText(id)},
                  {QStringLiteral("kind"), toRaw(kind)},
                  {QStringLiteral("items"), array},
                  {QStringLiteral("createdAt"), iso8601(createdAt)}};
    if (destinationDirectory)
        o.insert(QStringLiteral("destinationDirectory"), *destinationDirectory);
    return o;
}

Decoded<FileOperationBatch> FileOperationBatch::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(id, f->optional(u"id", JsonRead::uuid));
    ORV_DECODE(kind, f->required(u"kind", JsonRead::rawEnum<FileOperationKind>));
    ORV_DECODE(destination, f->optional(u"destinationDirectory", JsonRead::string));
    ORV_DECODE(items, f->optional(u"items", JsonRead::listOf(&FileOperationItem::fromJson)));
    ORV_DECODE(created, f->optional(u"createdAt", JsonRead::iso8601Date));
    FileOperationBatch batch;
    batch.id = id->value_or(QUuid::createUuid());
    batch.kind = *kind;
    batch.destinationDirectory = *destination;
    // A missing list decodes as an empty batch, which isUnfinished() then reports as finished.
    batch.items = items->value_or(QList<FileOperationItem>());
    batch.createdAt = created->value_or(QDateTime::currentDateTimeUtc());
    return batch;
}

// Each outcome raises exactly one of succeeded, failed and cancelled; renamedForCollision is a
// subset of succeeded. Five items with three done (one of them renamed), one failed and one
// pending give 3, 1 and 1 out of a total of 5.
FileOperationReport FileOperationReport::of(const FileOperationBatch &batch, const QDateTime &finishedAt)
{
    using O = FileOperationItem::Outcome;
    FileOperationReport r;
    r.id = batch.id;
    r.kind = batch.kind;
    r.total = batch.items.size();
    r.finishedAt = finishedAt;
    const bool relocates = batch.kind == FileOperationKind::move || batch.kind == FileOperationKind::rename;
    for (const FileOperationItem &item : batch.items) {
        switch (item.outcome) {
        case O::done:
            ++r.succeeded;
            if (item.renamedForCollision)
                ++r.renamedForCollision;
            // Only completed items enter the map, so paths whose file did not move are never
            // reported as relocated. A source listed twice keeps the later destination.
            if (relocates && item.destinationPath)
                r.relocatedPaths.insert(item.sourcePath, *item.destinationPath);
            break;
        case O::failed:
            ++r.failed;
            r.failures.append(lastPathComponent(item.sourcePath) + QStringLiteral(": ")
                              + item.failureReason.value_or(QStringLiteral("erro desconhecido")));
            break;
        case O::pending:
        // An item still pending when the report is built is counted as cancelled, which keeps the
        // three counters adding up to the total.
        case O::cancelled: ++r.cancelled; break;
        }
    }
    return r;
}

QString FileOperationReport::summary() const
{
    // A created folder takes precedence: the kind and the counters are then ignored.
    if (createdFolder)
        return QStringLiteral("Pasta criada: ") + lastPathComponent(*createdFolder);
    QString verb;
    switch (kind) {
    case FileOperationKind::copy: verb = QStringLiteral("copiado(s)"); break;
    case FileOperationKind::move: verb = QStringLiteral("movido(s)"); break;
    case FileOperationKind::rename: verb = QStringLiteral("renomeado(s)"); break;
    case FileOperationKind::trash: verb = QStringLiteral("enviado(s) para a Lixeira"); break;
    }
    // The first part appears even when nothing succeeded, as in "0/2 movido(s)"; the later parts
    // appear only when their count is above zero. A copy with the counts 3 of 5, one renamed, one
    // failed and one cancelled yields four parts joined by middle dots.
    QStringList parts{QString::number(succeeded) + u'/' + QString::number(total) + u' ' + verb};
    if (renamedForCollision > 0)
        parts.append(QString::number(renamedForCollision) + QStringLiteral(" renomeado(s) por já existir no destino"));
    if (failed > 0)
        parts.append(QString::number(failed) + QStringLiteral(" falhou"));
    if (cancelled > 0)
        parts.append(QString::number(cancelled) + QStringLiteral(" cancelado(s)"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace orv
