/*
 * Turns a visible window into a PNG in memory, asks where to put it and writes it there. capture()
 * runs the steps in a fixed order, and a hidden window, a null picture or a failed encoding ends
 * it before the user is asked anything. The question goes through the stored picker: one
 * constructor wraps the application's FilePicking in it, the other takes a callable as it is.
 * saveRequest() gathers the proposed name and folder for that picker from the two static helpers.
 */
#include "ui/shell/ScreenshotService.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/LocalizedStrings.h"
#include "files/FilePicking.h"

#include <QBuffer>
#include <QDir>
#include <QStandardPaths>
#include <QPixmap>
#include <QWidget>

namespace orv {

namespace {

// Maps the service's own request onto the general file picker's, as a save of one image/png file.
// An empty result is handed back unchanged for capture() to read as a cancel.
std::optional<QString> runSaveDialog(FilePicking &files, QWidget *parent, const ScreenshotService::SaveRequest &request)
{
    return files.runForOne(OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::saveFile,
                                                   .title = request.title,
                                                   .message = std::nullopt,
                                                   .prompt = request.prompt,
                                                   .initialDirectory = request.directory,
                                                   .allowedContentTypes = {QStringLiteral("image/png")},
                                                   .allowsMultipleSelection = false,
                                                   .canCreateDirectories = request.canCreateDirectories,
                                                   .suggestedName = request.suggestedName},
                                 parent);
}

} // namespace

// The lambda holds a reference, so every capture asks the same FilePicking object.
ScreenshotService::ScreenshotService(FilePicking &files)
    : m_picker([&files](QWidget *parent, const SaveRequest &request) { return runSaveDialog(files, parent, request); })
{
}

ScreenshotService::ScreenshotService(SavePicker picker) : m_picker(std::move(picker)) {}

QString ScreenshotService::suggestedFileName(const QDateTime &localTime)
{
    // Zero-padded fields from year down to second make the names sort by time. A picture taken at
    // 14:07:09 ends in "-140709.png", and a second one within that second gets the same
    // suggestion.
    return u"OrvaneTerm-" + localTime.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + u".png";
}

ScreenshotService::SaveRequest ScreenshotService::saveRequest(const QDateTime &localTime)
{
    SaveRequest request;
    request.title = localized("picker.context.screenshot.title");
    request.prompt = localized("picker.action.save");
    request.suggestedName = suggestedFileName(localTime);
    request.directory = defaultDirectory();
    request.nameFilters = {QStringLiteral("PNG (*.png)")};
    request.canCreateDirectories = true;
    return request;
}

QString ScreenshotService::defaultDirectory()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString home = AppPaths::homeDirectory();
    // Without a pictures folder of its own Qt names the home folder itself.
    if (!pictures.isEmpty() && pictures != home && QDir(pictures).exists())
        return pictures;
    return home;
}

std::optional<QString> ScreenshotService::capture(QWidget *window) const
{
    if (!window || !window->isVisible())
        return std::nullopt;
    // The window's own pixels: no frame, no shadow, nothing around it.
    const QPixmap picture = window->grab();
    if (picture.isNull())
        return std::nullopt;
    QByteArray png;
    {
        // The inner scope destroys the buffer, which writes into the array, before the array is
        // read.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
            return std::nullopt;
    }
    if (png.isEmpty())
        return std::nullopt;

    const std::optional<QString> path = m_picker(window, saveRequest(QDateTime::currentDateTime()));
    // A cancelled dialog and an empty path are treated alike: nothing is written.
    if (!path || path->isEmpty())
        return std::nullopt;
    if (auto written = writeFileAtomically(*path, png, FileAccess::asBefore); !written)
        return u"Falha ao salvar screenshot: " + written.error();
    return std::nullopt;
}

} // namespace orv
