#pragma once
// Warns when a proposal drops a concrete fact of the original (address, amount, date,
// time, quantity, ticket, number) or commits more firmly than the original did. Pure;
// any thread.
#include <QList>
#include <QString>

#include <optional>

namespace orv {

struct QuickAssistFidelityFinding {
    enum class Kind { fact, commitment };
    Kind kind = Kind::fact;
    QString detail;

    QString id() const;
    bool operator==(const QuickAssistFidelityFinding &) const = default;
};

namespace QuickAssistFidelity {

enum class CommitmentLevel { none = 0, tentative = 1, firm = 2 };

inline constexpr qsizetype kMaxCharacters = 20000;

QList<QuickAssistFidelityFinding> check(const QString &original, const QString &proposal);
QStringList facts(const QString &text);
QString comparable(const QString &text);
CommitmentLevel commitment(const QString &text);
std::optional<QString> commitmentExcerpt(const QString &text);

} // namespace QuickAssistFidelity

} // namespace orv
