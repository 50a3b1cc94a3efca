#pragma once
// The file-manager status snapshot, finder-status.json in the application-group folder:
// the git state of the watched folders, written by FinderStatusPublisher and read by the
// file-manager extension (extensions/nautilus), which has its own reader of this layout.
//
// {"format":1,"generation":N,"publishedAt":<seconds since 1970>,"badgesEnabled":b,
//  "repos":[{"root":"/abs","branch":"main","states":{"/abs/f":"modified",...}},...]}
// "generation" is an unsigned 64-bit integer written exactly (never through a double).
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace orv {

// Declared in severity order: an earlier state is more severe and wins where two meet.
enum class FinderFileState : quint8 { conflicted, staged, modified, untracked, ignored, clean };

namespace FinderFileStates {
QLatin1StringView toRaw(FinderFileState state);
std::optional<FinderFileState> fromRaw(QStringView raw); // exact, case-sensitive
inline bool isMoreSevere(FinderFileState a, FinderFileState b)
{
    return quint8(a) < quint8(b);
}
} // namespace FinderFileStates

struct FinderRepoStatus {
    QString root; // absolute, clean, no trailing slash
    QString branch;
    QHash<QString, FinderFileState> states;
    friend bool operator==(const FinderRepoStatus &, const FinderRepoStatus &) = default;
};

struct FinderSnapshot {
    static constexpr qint64 kFormat = 1;
    qint64 format = kFormat;
    quint64 generation = 0;
    QDateTime publishedAt;
    bool badgesEnabled = false;
    QList<FinderRepoStatus> repos;

    QStringList rootPaths() const;
    // One map over every repository; a path in two repositories keeps the more severe state.
    QHash<QString, FinderFileState> flattenedStates() const;

    // One compact line; the states of each repository in path order, so equal content
    // gives equal bytes.
    QByteArray toJson() const;
    // None for anything but a complete document of format 1.
    static std::optional<FinderSnapshot> fromJson(const QByteArray &bytes);
    // The "generation" member of a document, read exactly, without decoding the rest.
    static std::optional<quint64> generationOf(const QByteArray &bytes);
};

namespace FinderSnapshotStore {
// None when there is no path, no readable file or no valid snapshot in it.
std::optional<FinderSnapshot> read(const QString &path);
} // namespace FinderSnapshotStore

} // namespace orv
