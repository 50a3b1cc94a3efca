#pragma once
// How the user received proposals: applied and sent unchanged (good), applied some
// other way (okay, maybe with the user's final text) or rejected (bad). At most 50
// examples of the last 30 days, newest first, secrets redacted, in
// quick-assist-outcomes.json of the base folder; the newest relevant ones become a
// few-shot block of later requests.
//
// A file that cannot be decoded is left untouched and never written in this run (the
// store writer tells the user); clear() spares it too. GUI thread.
#include "models/QuickAssistAction.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

enum class QuickAssistSuggestionGrade { good, okay, bad };
template <>
struct RawEnum<QuickAssistSuggestionGrade> {
    using A = QuickAssistSuggestionGrade;
    static constexpr std::pair<A, std::string_view> table[] = {{A::good, "good"}, {A::okay, "okay"}, {A::bad, "bad"}};
};
// good when sent and the applied text equals the (non-empty) proposal, both trimmed.
QuickAssistSuggestionGrade gradeForApply(bool submit, const QString &applied, const QString &generated);

struct QuickAssistOutcomeExample {
    QUuid id;
    QDateTime createdAt;
    QuickAssistSuggestionGrade grade = QuickAssistSuggestionGrade::okay;
    QString action;
    QString appName;
    QString original;
    QString proposal;
    std::optional<QString> final;
    bool operator==(const QuickAssistOutcomeExample &) const = default;
};

class QuickAssistOutcomeStore : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLifetimeSeconds = 2592000;
    static constexpr qsizetype kMaxExamples = 50;
    static constexpr qsizetype kMaxStored = 2000;
    static constexpr qsizetype kMaxShown = 400;

    QuickAssistOutcomeStore(const QString &directory, StoreWriter &writer, std::function<QDateTime()> clock = {},
                            QObject *parent = nullptr);
    ~QuickAssistOutcomeStore() override;

    QString filePath() const;
    bool fileIsUnreadable() const;
    const QList<QuickAssistOutcomeExample> &examples() const;

    void record(QuickAssistSuggestionGrade grade, const QString &action, const QString &appName,
                const QString &original, const QString &proposal, const std::optional<QString> &final);
    void remove(const QUuid &id);
    void clear();

    int goodCount() const;
    int okayCount() const;
    int badCount() const;
    std::optional<double> goodRate() const;
    QString promptBlock(std::optional<QuickAssistAction> action) const;

Q_SIGNALS:
    void changed();

private:
    void save();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
