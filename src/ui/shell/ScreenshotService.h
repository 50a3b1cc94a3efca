#pragma once
// The application screenshot: a PNG of the main window as it shows on screen, saved
// where the user chooses. The picture is taken before the file dialog opens, so the
// dialog is not in it. GUI thread only; the dialog is modal.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace orv {

class FilePicking;

class ScreenshotService {
public:
    // What the save dialog is asked to show.
    struct SaveRequest {
        QString title;
        QString prompt; // the accept button
        QString suggestedName;
        // Where the dialog opens: the user's pictures folder, or the home folder when
        // there is none (never the folder the application was started from).
        QString directory;
        QStringList nameFilters; // PNG only
        bool canCreateDirectories = true;
    };
    // Asks for the file to write; none when the user cancels.
    using SavePicker = std::function<std::optional<QString>(QWidget *parent, const SaveRequest &request)>;

    // The application's save dialog, asked through `files` (which outlives the service).
    explicit ScreenshotService(FilePicking &files);
    explicit ScreenshotService(SavePicker picker);

    // "OrvaneTerm-yyyy-MM-dd-HHmmss.png" in local time.
    static QString suggestedFileName(const QDateTime &localTime);
    static SaveRequest saveRequest(const QDateTime &localTime);
    static QString defaultDirectory();

    // Pictures `window`, asks where to save it and writes the file atomically. Returns
    // the status line to show when the write failed; none when it was saved, when the
    // user cancelled, or when there was no window or picture (nothing is asked then).
    std::optional<QString> capture(QWidget *window) const;

private:
    SavePicker m_picker;
};

} // namespace orv
