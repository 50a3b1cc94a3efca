#pragma once
// The text of the last crash (or of the last fatal agent error), kept in
// last_crash.log until the next start reads it once and deletes it. Only the most
// recent record survives. Every call may come from any thread; no call reports an
// error, because a crash path must never fail again while reporting.
#include <QString>

#include <optional>

namespace orv {

class CrashLog {
public:
    // Over AppPaths::baseDirectory(), created on first use.
    static CrashLog &shared();

    // Creates the folder (0700) when it is missing; a failure shows up as lost saves.
    explicit CrashLog(const QString &directory);

    QString filePath() const { return m_filePath; }

    // Replaces the file with "[<UTC time>]\n" + text + "\n\n", atomically.
    void save(const QString &text) const;

    // The whole file when it exists and is UTF-8; the file is deleted either way.
    std::optional<QString> loadAndClear() const;

private:
    QString m_filePath;
};

} // namespace orv
