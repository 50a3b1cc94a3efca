#pragma once
// The generated title of each tab's conversation, by tab id, kept in
// conversation_titles.json in the base folder. It lives on the GUI thread and
// publishes its map there (titlesChanged); setTitle may be called from any thread.
// The file is written whole through the store writer, in the order of the changes. A
// file that exists but cannot be read is left as it is and never written over while
// the application runs (the store base's rules).
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

class ConversationTitleStore : public QObject {
    Q_OBJECT
public:
    struct Record {
        QString title;
        QDateTime generatedAt;
        qint64 entriesAtGeneration = 0;

        bool operator==(const Record &) const = default;

        QJsonObject toJson() const;
        // Needs all three members with their types; the date in ISO 8601 form.
        static std::optional<Record> fromJson(const QJsonValue &value);
    };

    // Creates the folder when missing and reads the file synchronously.
    ConversationTitleStore(const QString &baseDirectory, StoreWriter &writer, QObject *parent = nullptr);
    // Waits for the writes already asked for.
    ~ConversationTitleStore() override;

    QString filePath() const;

    // GUI thread only.
    QHash<QUuid, Record> titles() const;
    std::optional<Record> title(const QUuid &id) const;

    // Cleans `title`; when anything is left, records it for the tab (replacing an
    // earlier one) on a later turn of the GUI thread's loop, then saves the file.
    void setTitle(const QString &title, const QUuid &id, qint64 entriesAtGeneration);

    // Blocks until every write asked for so far is on disk (or has failed).
    void waitForPendingWrites();

    // The clean-up of a model's reply into a title: labels, code fences, quotes and
    // closing marks removed, white space collapsed, at most 60 characters.
    static QString sanitize(const QString &raw);

Q_SIGNALS:
    void titlesChanged();

private:
    void loadFromDisk();
    void persist();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
