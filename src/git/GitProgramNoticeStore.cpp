/*
 * Remembers the last fingerprint acknowledged for each repository in a hash that mirrors one JSON
 * object on disk. The constructor fills the hash from the file; after that, lookups are answered
 * from memory alone. A new fingerprint goes into the hash first, is then announced by signal, and
 * last of all the whole object is written again if the file may be written.
 */
#include "git/GitProgramNoticeStore.h"

#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orv {

namespace {

const QString kKey = QStringLiteral("acknowledged");

} // namespace

struct GitProgramNoticeStore::Private {
    Private(const QString &directory, StoreWriter &writer)
        : file(writer, JsonStore::FileOptions{directory + QStringLiteral("/git_repository_programs.json"),
                                              QStringLiteral("avisos de programas de repositórios Git"),
                                              JsonStore::WhenUnreadable::keep, JsonStore::Format::indented,
                                              StoreWriter::Folder::create, {}})
    {
    }

    JsonStore file;
    QHash<QString, QString> fingerprints;
};

GitProgramNoticeStore::GitProgramNoticeStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(directory, writer))
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    d->file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        const QString wrong = QStringLiteral("não é um objeto com \"acknowledged\" de caminhos e textos");
        if (!doc.isObject() || !doc.object().value(kKey).isObject())
            return std::unexpected(wrong);
        // Filled on the side and assigned only after the last entry has passed, so a single value
        // that is not text rejects the file without leaving half of it in the store.
        QHash<QString, QString> read;
        const QJsonObject entries = doc.object().value(kKey).toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!it.value().isString())
                return std::unexpected(wrong);
            read.insert(it.key(), it.value().toString());
        }
        d->fingerprints = read;
        return {};
    });
}

GitProgramNoticeStore::~GitProgramNoticeStore() = default;

std::optional<QString> GitProgramNoticeStore::acknowledged(const QString &repository) const
{
    const auto it = d->fingerprints.constFind(repository);
    if (it == d->fingerprints.cend())
        return std::nullopt;
    return *it;
}

void GitProgramNoticeStore::acknowledge(const QString &repository, const QString &fingerprint)
{
    // value() gives an empty string for an unknown repository too, so contains() is needed:
    // without it a first fingerprint that is empty would pass for a repeat and never be stored.
    if (d->fingerprints.value(repository) == fingerprint && d->fingerprints.contains(repository))
        return;
    d->fingerprints.insert(repository, fingerprint);
    // Sent once the hash holds the new value, so a slot that calls acknowledged() gets it, and
    // sent whether or not the file can be written.
    Q_EMIT acknowledgedChanged(repository);
    if (!d->file.isWritable())
        return; // kept: the acknowledgement lasts until the application quits
    QJsonObject entries;
    for (auto it = d->fingerprints.cbegin(); it != d->fingerprints.cend(); ++it)
        entries.insert(it.key(), it.value());
    (void)d->file.save(QJsonDocument(QJsonObject{{kKey, entries}}));
}

bool GitProgramNoticeStore::fileIsUnreadable() const
{
    return !d->file.isWritable();
}

QString GitProgramNoticeStore::filePath() const
{
    return d->file.path();
}

} // namespace orv

#include "moc_GitProgramNoticeStore.cpp"
