/*
 * Answers a file request by running OrvFilePickerView modally over a session, both living on the
 * stack of run() until exec() returns. The window also gets a callback into the system panel,
 * whose answer is checked against the request and whose folders go through rememberAccess().
 * Either route ends in the window's result, and run() then adds the result's folders to the
 * recents. A runner, when given, replaces all of this, recents included.
 */
#include "ui/picker/OrvFilePicker.h"

#include "config/OrvAuthorizedLocationStore.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "files/OrvFilePickerSession.h"
#include "platform/LocalizedStrings.h"
#include "platform/OrvLog.h"
#include "ui/picker/OrvFilePickerView.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QSet>

namespace orv {

namespace {

// Keeps each folder once, in order of first appearance. Two files sharing a folder thus lead to
// one recent entry and one authorisation instead of two.
QStringList foldersOf(const QStringList &paths, OrvFilePickerRequest::Purpose purpose)
{
    QStringList folders;
    for (const QString &path : paths) {
        const QString folder = OrvFilePickerRequest::folderOfResult(path, purpose);
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

void recordRecentDirectories(RecentDirectoriesStore &recents, const QStringList &paths,
                             OrvFilePickerRequest::Purpose purpose)
{
    for (const QString &folder : foldersOf(paths, purpose))
        recents.add(folder);
}

QStringList nameFilters(const QStringList &types)
{
    static const QMimeDatabase db;
    QStringList filters;
    for (const QString &type : types) {
        const QMimeType mime = db.mimeTypeForName(type);
        // Unknown types are skipped. If none is left, systemPanel() sets no filter and the panel
        // lists everything, while validSelection() still judges the answer.
        if (mime.isValid() && !mime.filterString().isEmpty())
            filters.append(mime.filterString());
    }
    return filters;
}

} // namespace

OrvFilePicker::OrvFilePicker(Stores stores, Previewer previewer, Runner runner)
    : m_stores(stores), m_previewer(std::move(previewer)), m_runner(std::move(runner))
{
}

std::optional<QStringList> OrvFilePicker::systemPanel(const OrvFilePickerRequest &request, QWidget *parent)
{
    using Purpose = OrvFilePickerRequest::Purpose;
    QFileDialog dialog(parent, request.title);
    if (request.message)
        dialog.setToolTip(*request.message);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (request.initialDirectory)
        dialog.setDirectory(*request.initialDirectory);
    // ReadOnly is the QFileDialog option that takes away folder creation, hence the negated flag.
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    if (const QStringList filters = nameFilters(request.allowedContentTypes); !filters.isEmpty())
        dialog.setNameFilters(filters);
    switch (request.purpose) {
    case Purpose::saveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The panel has to ask about an existing file itself, because
        // OrvFilePickerView::useSystemPanel() accepts the answer without the overwrite question
        // that confirm() puts.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog.selectFile(request.suggestedName.value_or(QString()));
        break;
    case Purpose::openDirectories:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case Purpose::openFiles:
    case Purpose::openFilesAndDirectories:
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        break;
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (request.purpose == Purpose::saveFile) {
        if (chosen.isEmpty())
            return std::nullopt;
        // saveDestination() takes folder and name separately, so the panel's full path is split
        // first. A refused name is explained to the user and then counts as no answer.
        const QFileInfo info(chosen.constFirst());
        // The panel's name passes the picker's own save rules.
        const auto destination = request.saveDestination(info.absolutePath(), info.fileName());
        if (!destination) {
            QMessageBox::warning(parent, request.title, filePickerErrorText(destination.error()));
            return std::nullopt;
        }
        return QStringList{*destination};
    }
    const QStringList valid = request.validSelection(chosen);
    if (valid.isEmpty()) {
        // The warning appears just when the panel did return something and none of it passed the
        // request's rules.
        if (!chosen.isEmpty())
            QMessageBox::warning(parent, request.title, filePickerErrorText(FilePickerError::noValidSelection));
        return std::nullopt;
    }
    return valid;
}

QStringList OrvFilePicker::rememberAccess(const QStringList &paths, OrvFilePickerRequest::Purpose purpose)
{
    QStringList failed;
    // One failure does not stop the loop: the remaining folders are still tried, and each failed
    // one is logged and returned for the caller to report.
    for (const QString &folder : foldersOf(paths, purpose)) {
        const Result<void> done = m_stores.authorized.authorize(folder, QDateTime::currentDateTimeUtc());
        if (!done) {
            qCCritical(OrvLog::config, "Falha ao guardar autorização de %s: %s", qUtf8Printable(folder),
                       qUtf8Printable(done.error().message));
            failed.append(folder);
        }
    }
    return failed;
}

std::optional<QStringList> OrvFilePicker::run(const OrvFilePickerRequest &request, QWidget *parent)
{
    if (m_runner)
        return m_runner(request);
    OrvFilePickerSession session(request);
    // The request is captured by reference, which holds because the window that calls this is
    // closed before run() returns.
    OrvFilePickerView::SystemPanel escape = [this, &request, parent]() -> std::optional<QStringList> {
        auto chosen = systemPanel(request, parent);
        if (!chosen)
            return std::nullopt;
        const QStringList failed = rememberAccess(*chosen, request.purpose);
        // The choice still stands; the user learns it will not be remembered.
        for (const QString &folder : failed)
            QMessageBox::warning(parent, request.title, localized("picker.error.authorizeFailed").arg(folder));
        return chosen;
    };
    OrvFilePickerView window(session, {m_stores.authorized, m_stores.workspaces, m_stores.recents}, escape, parent);
    window.setPreviewer(m_previewer);
    window.exec();
    const std::optional<QStringList> result = window.result();
    // Recording here, after the window closes, covers paths confirmed in the picker and paths from
    // the system panel alike. A cancelled window has no result and leaves the recents alone.
    if (result)
        recordRecentDirectories(m_stores.recents, *result, request.purpose);
    return result;
}

} // namespace orv
