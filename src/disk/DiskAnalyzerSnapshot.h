#pragma once
// The plain-value summary of a disk tab's last finished scan, kept per tab by the
// application state, and the prompt block that a request made in that tab carries.
// Pure: no file access, no state.
#include "disk/DiskReclaimFinding.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

class DiskNode;

struct DiskAnalyzerSnapshot {
    struct Child {
        QString name;
        qint64 bytes = 0;
        bool isDirectory = false;
        bool operator==(const Child &) const = default;
    };
    struct File {
        QString path;
        qint64 bytes = 0;
        bool operator==(const File &) const = default;
    };
    struct Extension {
        QString ext;
        qint64 bytes = 0;
        qint64 count = 0;
        bool operator==(const Extension &) const = default;
    };
    struct Reclaim {
        QString title;
        qint64 bytes = 0;
        QString safety; // "safe" or "review"
        int timesSeen = 0;
        bool operator==(const Reclaim &) const = default;
    };

    QString directory;
    qint64 totalBytes = 0;
    qint64 itemCount = 0;
    QList<Child> topChildren;     // at most 12
    QList<File> topFiles;         // at most 15
    QList<Extension> topExtensions; // at most 10
    QList<Reclaim> reclaim;       // at most 12

    bool operator==(const DiskAnalyzerSnapshot &) const = default;

    static DiskAnalyzerSnapshot from(const DiskNode &root, const QString &directory,
                                     const QList<DiskReclaimFinding> &reclaim);
};

namespace DiskContextBuilder {

// The "=== DISK ANALYZER ATIVO ===" block; the three-line form without a snapshot.
// Names and paths have their control characters escaped, so none can break a line.
QString formatForPrompt(const std::optional<DiskAnalyzerSnapshot> &snapshot);

} // namespace DiskContextBuilder

} // namespace orv
