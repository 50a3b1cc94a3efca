#pragma once
// The one set of item actions an explorer pane hands to its presentations (the list,
// the columns and the gallery): each presentation knows nothing of the pane's state and
// acts only through these. Any member may be empty in a test.
#include "files/FileItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;

namespace orv {

// A line of the pane's notice strip: work under way, or how it ended. Shown in the
// pane, never as an alert that waits for OK.
struct ExplorerNotice {
    enum class Tone { working, done, failed };
    Tone tone = Tone::done;
    QString text;

    bool operator==(const ExplorerNotice &) const = default;
};

struct ExplorerItemCallbacks {
    std::function<void(const FileItem &)> onClick;
    std::function<void(const FileItem &)> onDoubleClick;
    std::function<void(const FileItem &)> onRightClick;
    std::function<void(const FileItem &)> onRename;
    std::function<void(const FileItem &)> onAttach;
    std::function<void(const FileItem &)> onGetInfo;
    std::function<void(const FileItem &)> onDelete;
    std::function<void(const FileItem &)> onPermanentDelete;
    std::function<void(const QString &message)> onBatchResult;
    std::function<void(const ExplorerNotice &notice)> onNotice;
    // The drag payload of one item (the caller owns it).
    std::function<QMimeData *(const FileItem &)> dragProvider;
    std::function<QStringList()> multiDragURLs;
    std::function<bool()> canMultiDrag;
    // The items an action on this item applies to.
    std::function<QList<FileItem>(const FileItem &)> selectedItems;
    // Opens a file as a double click would (editor, default application, or refused).
    std::function<void(const QString &path)> openFile;
    // Whether a file opens inside the application (the editor's rule); absent: never.
    std::function<bool(const QString &path)> opensInternally;
    // Browses an archive file as a folder.
    std::function<void(const FileItem &)> onEnterArchive;
    // Subsystems that may be missing from a build: absent, their entries are not offered.
    std::function<void(const QStringList &imagePaths)> askAgentAboutImages;
    std::function<void(const QStringList &paths)> addToShelf;
    // Files dropped on a folder item; absent: no item accepts drops.
    std::function<void(const QStringList &paths, const QString &destination, bool fromThisApplication)> onDrop;
};

} // namespace orv
