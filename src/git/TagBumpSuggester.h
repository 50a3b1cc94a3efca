#pragma once
// Names for the next tag from an existing one: semantic version bumps, the next step of
// a calendar version, or the next trailing counter. Pure; any thread.
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

namespace TagBumpSuggester {

struct Suggestion {
    QUuid id;
    QString label;
    QString name;
    QString hint;
    bool operator==(const Suggestion &) const = default;
};

struct Semver {
    QString prefix;
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    bool operator==(const Semver &) const = default;
};

QList<Suggestion> suggestions(const QString &tag);
std::optional<Semver> parseSemver(const QString &text);
std::optional<Suggestion> bumpCalver(const QString &text);
std::optional<QString> bumpTrailingInteger(const QString &text);

} // namespace TagBumpSuggester

} // namespace orv
