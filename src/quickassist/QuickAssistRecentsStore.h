#pragma once
// The results the user used, for the panel's recents menu: at most 10, none older
// than 24 hours, newest first, in quick-assist-recents.json of the base folder (dates
// as seconds since 2001-01-01 UTC).
//
// A file that cannot be decoded is left untouched and never written in this run (the
// store writer tells the user); clear() spares it too. GUI thread.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace orv {

class StoreWriter;

struct QuickAssistRecent {
    QUuid id;
    QString originalText;
    QString resultText;
    QString operation;
    QString appName;
    QDateTime createdAt;
    bool operator==(const QuickAssistRecent &) const = default;
};

class QuickAssistRecentsStore : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLifetimeSeconds = 86400;
    static constexpr qsizetype kMaxEntries = 10;
    static constexpr qsizetype kMaxCharacters = 8000;

    QuickAssistRecentsStore(const QString &directory, StoreWriter &writer, std::function<QDateTime()> clock = {},
                            QObject *parent = nullptr);
    ~QuickAssistRecentsStore() override;

    QString filePath() const;
    bool fileIsUnreadable() const;
    const QList<QuickAssistRecent> &entries() const;

    void record(const QString &originalText, const QString &resultText, const QString &operation,
                const QString &appName);
    void clear();

Q_SIGNALS:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
