#pragma once
// What a feature asks the file picker for, with the rules every part of the picker
// applies: which entries may be chosen, which folders can be entered, how a list of
// chosen paths is cut down, and how a typed name becomes the path of a save.
//
// On this system every folder can be entered (no folder is a package) and types are
// MIME types of QMimeDatabase ("application/pdf", or a family such as "image/*").
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace orv {

enum class FilePickerError { invalidFileName, noValidSelection, nameIsFolder };

// The localised text of the error ("picker.error.*").
QString filePickerErrorText(FilePickerError error);

struct OrvFilePickerRequest {
    enum class Purpose { openFiles, openDirectories, openFilesAndDirectories, saveFile };

    static constexpr qsizetype kMaxNameBytes = 255;

    Purpose purpose = Purpose::openFiles;
    QString title;
    std::optional<QString> message;
    QString prompt;
    std::optional<QString> initialDirectory; // none: the home folder
    QStringList allowedContentTypes;         // openFiles only; the first gives a save's extension
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
    std::optional<QString> suggestedName;

    bool accepts(const QString &path) const;
    static bool isNavigableDirectory(const QString &path);
    // The accepted paths in order, cut to one without multiple selection.
    QStringList validSelection(const QStringList &paths) const;
    // The folder plus the trimmed name (with the first allowed type's extension when the
    // name has none). Refuses an empty, ".", "..", a "/", ":" or NUL, a name over 255
    // bytes, and a name that is an existing folder (a save only replaces a file).
    std::expected<QString, FilePickerError> saveDestination(const QString &directory, const QString &name) const;

    // The folder a result stands for: itself for a folder chosen as one, else its parent.
    static QString folderOfResult(const QString &path, Purpose purpose);
};

} // namespace orv
