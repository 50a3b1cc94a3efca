#pragma once
// Lessons from failed commands, so the agent does not fail the same way twice: at most
// 100, kept in learnings.json (compact JSON, dates as seconds since 2001-01-01). Command
// lines, errors and lessons pass the secret redactor before they are stored. A full
// store lets its weakest lesson (fewest hits, then oldest) go for a newcomer.
//
// Written through the store writer. A file that cannot be decoded is moved aside and
// the store starts empty, or stays read-only for the run when the move fails (the
// store base's rule); that and failed writes are also announced through
// alertRequested(). Thread-safe behind its lock, like the memory store; changed() comes
// after the lock is let go.
#include <QDateTime>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>

namespace orv {

class StoreWriter;

struct Learning {
    QUuid id;
    QDateTime timestamp;
    QString command;
    QString error;
    QString lesson;
    qint64 hitCount = 1;
    bool operator==(const Learning &) const = default;
};

class LearningStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxEntries = 100;

    using Clock = std::function<QDateTime()>;
    LearningStore(const QString &baseDirectory, StoreWriter &writer, Clock clock = {}, QObject *parent = nullptr);
    ~LearningStore() override;

    QString filePath() const;
    bool isReadOnly() const;

    // Records a lesson, or counts a repeat: the same first word of the command (lower-
    // cased) and the same first 100 characters of the error (lower-cased).
    void learn(const QString &command, const QString &error, const QString &lesson);
    // The learnings that fit a text best (shared words of command and error, +2 when
    // recorded within 7 days, + hit count), best first, at most `limit`.
    QList<Learning> relevantLearnings(const QString &text, int limit) const;
    // Newest first.
    QList<Learning> allLearnings() const;
    void update(const QUuid &id, const QString &lesson);
    void remove(const QUuid &id);

    // Waits until every queued write has reached the disk (tests, quitting).
    void flush();

Q_SIGNALS:
    void changed();
    void alertRequested(const QString &title, const QString &body);

private:
    void load();
    // Under the lock.
    void save();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
