#pragma once
// The stable profile: a free text written by the user once (role, stack, voice, standing
// rules) that opens the personal part of every system prompt. Kept in stable_profile.md
// in the application's folder, at most 6,000 characters; without one a built-in default
// is used. No state besides the file; any thread.
#include <QString>

#include <expected>

namespace orv {

class CockpitProfileStore {
public:
    static constexpr qsizetype kMaxCharacters = 6000;
    static const QString &defaultText();

    explicit CockpitProfileStore(QString baseDirectory);

    QString path() const;
    bool hasFile() const;
    // The file's text trimmed and cut to 6,000 characters; the default when it is
    // missing, unreadable, not UTF-8 or blank.
    QString stableText() const;
    // The first 6,000 characters of a UTF-8 text file, written atomically. The error is
    // for the user; the old profile stays.
    [[nodiscard]] std::expected<void, QString> importFromUserFile(const QString &sourcePath);
    // Removes the file, so that the default applies again. No file is no failure.
    [[nodiscard]] std::expected<void, QString> clear();

private:
    QString m_baseDirectory;
};

} // namespace orv
