/*
 * Keeps the state of a picking run and turns clicks, navigation and typed text into the paths a
 * confirm returns. The listing comes from the provider, whose signals are passed on as changed(),
 * the same signal the setters and navigation emit. Each change of folder goes through
 * setCurrentDirectory(), which drops what belonged to the old folder. The selection is a set of
 * keys beside a map from key to path, and the two must be changed together.
 */
#include "files/OrvFilePickerSession.h"

#include "files/FileItemProvider.h"
#include "platform/LocalizedStrings.h"

#include <QDir>
#include <QFileInfo>

namespace orv {

namespace {
QString pickerResolvedPath(const QString &path)
{
    // The canonical path is empty when nothing exists at the path; the cleaned text then stands
    // in, so a comparison still has something to work with.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}
} // namespace

OrvFilePickerSession::OrvFilePickerSession(OrvFilePickerRequest request, QObject *parent)
    : QObject(parent), m_request(std::move(request))
{
    const QString start = QDir::cleanPath(m_request.initialDirectory.value_or(QDir::homePath()));
    m_provider = new FileItemProvider(start, this);
    m_fileName = m_request.suggestedName.value_or(QString());
    // Connected before load(), so a signal it emits at once is not lost. The provider is a child
    // of this object and is deleted with it.
    connect(m_provider, &FileItemProvider::itemsChanged, this, &OrvFilePickerSession::changed);
    connect(m_provider, &FileItemProvider::errorChanged, this, &OrvFilePickerSession::changed);
    m_provider->load();
}

OrvFilePickerSession::~OrvFilePickerSession() = default;

QString OrvFilePickerSession::currentPath() const
{
    return m_provider->currentPath();
}

QList<FileItem> OrvFilePickerSession::visibleItems() const
{
    // The filter only narrows what is listed: a selected entry it hides stays selected and is
    // still returned by a confirm.
    const QString needle = m_searchText.trimmed();
    const QList<FileItem> items = m_provider->items();
    if (needle.isEmpty())
        return items;
    QList<FileItem> kept;
    for (const FileItem &item : items)
        if (item.name.contains(needle, Qt::CaseInsensitive))
            kept.append(item);
    return kept;
}

void OrvFilePickerSession::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT changed();
}

void OrvFilePickerSession::setFileName(const QString &name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    Q_EMIT changed();
}

void OrvFilePickerSession::setErrorMessage(const std::optional<QString> &message)
{
    m_errorMessage = message;
    Q_EMIT changed();
}

QString OrvFilePickerSession::keyFor(const QString &path) const
{
    // The key has to be the listed item's id, because isSelected() compares ids. Resolving both
    // sides lets a path that runs through a link find its item; a path outside the listing is
    // keyed by its resolved form.
    const QString resolved = pickerResolvedPath(path);
    for (const FileItem &item : m_provider->items())
        if (pickerResolvedPath(item.path) == resolved)
            return item.id;
    return resolved;
}

void OrvFilePickerSession::select(const FileItem &item, bool additive)
{
    if (!m_request.accepts(item.path) || item.archiveOrigin) {
        // A plain click on a refused entry clears the selection; an additive one leaves it as it
        // was.
        if (!additive) {
            m_selection.clear();
            m_selectedPathByKey.clear();
            Q_EMIT changed();
        }
        return;
    }
    const QString key = keyFor(item.path);
    if (!m_request.allowsMultipleSelection || !additive) {
        m_selection = {key};
        m_selectedPathByKey = {{key, item.path}};
    } else if (m_selection.remove(key)) {
        // remove() found the key, so this click takes the entry out: additive clicks on A, B and A
        // leave only B.
        m_selectedPathByKey.remove(key);
    } else {
        m_selection.insert(key);
        m_selectedPathByKey.insert(key, item.path);
    }
    Q_EMIT changed();
}

bool OrvFilePickerSession::activate(const FileItem &item)
{
    if (item.archiveOrigin)
        return false;
    if (OrvFilePickerRequest::isNavigableDirectory(item.path)) {
        navigate(item.path);
        return false;
    }
    // With openFiles, a refused entry clears the selection here, so the confirm below fails and
    // the answer is false.
    select(item, false);
    const auto paths = confirmedPaths();
    return paths && !paths->isEmpty();
}

void OrvFilePickerSession::navigate(const QString &path)
{
    const QString target = QDir::cleanPath(path);
    if (target == QDir::cleanPath(currentPath()))
        return;
    m_backHistory.append(currentPath());
    // After going from A to B and back, entering C leaves A in the back history and nothing ahead;
    // B can no longer be reached by goForward().
    m_forwardHistory.clear();
    setCurrentDirectory(target);
}

void OrvFilePickerSession::goUp()
{
    const QString current = QDir::cleanPath(currentPath());
    if (current == u"/")
        return;
    navigate(QFileInfo(current).absolutePath());
}

void OrvFilePickerSession::goBack()
{
    if (m_backHistory.isEmpty())
        return;
    const QString target = m_backHistory.takeLast();
    // Does not use navigate(), which would clear the forward history. After A, B and C this moves
    // to B, with A left behind and C ahead.
    m_forwardHistory.append(currentPath());
    setCurrentDirectory(target);
}

void OrvFilePickerSession::goForward()
{
    if (m_forwardHistory.isEmpty())
        return;
    const QString target = m_forwardHistory.takeLast();
    m_backHistory.append(currentPath());
    setCurrentDirectory(target);
}

void OrvFilePickerSession::setCurrentDirectory(const QString &path)
{
    m_selection.clear();
    m_selectedPathByKey.clear();
    m_searchText.clear();
    m_errorMessage.reset();
    // The old state is cleared first, so a signal emitted during this call shows no selection or
    // filter from the folder just left. The typed file name is kept.
    m_provider->navigate(path);
    Q_EMIT changed();
}

void OrvFilePickerSession::createFolder(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u'/') || trimmed == u"." || trimmed == u"..") {
        setErrorMessage(localized("picker.error.invalidFolderName"));
        return;
    }
    const Result<void> made = m_provider->createFolder(trimmed);
    setErrorMessage(made ? std::nullopt : std::optional<QString>(made.error().message));
}

QStringList OrvFilePickerSession::selectedPaths() const
{
    QStringList paths;
    for (const QString &key : m_selection)
        if (const auto it = m_selectedPathByKey.constFind(key); it != m_selectedPathByKey.cend())
            paths.append(*it);
    paths.sort(); // a set has no order; a stable answer for the caller
    // Checks the paths again, since an entry may have been removed or replaced after it was
    // clicked.
    return m_request.validSelection(paths);
}

std::expected<QStringList, FilePickerError> OrvFilePickerSession::confirmedPaths() const
{
    using Purpose = OrvFilePickerRequest::Purpose;
    switch (m_request.purpose) {
    case Purpose::openFiles:
    case Purpose::openFilesAndDirectories: {
        const QStringList paths = selectedPaths();
        if (paths.isEmpty())
            return std::unexpected(FilePickerError::noValidSelection);
        return paths;
    }
    case Purpose::openDirectories: {
        const QStringList paths = selectedPaths();
        // With no usable selection the folder being shown is the answer, so this purpose does not
        // end in noValidSelection.
        return paths.isEmpty() ? QStringList{QDir::cleanPath(currentPath())} : paths;
    }
    case Purpose::saveFile: {
        const auto destination = m_request.saveDestination(currentPath(), m_fileName);
        if (!destination)
            return std::unexpected(destination.error());
        return QStringList{*destination};
    }
    }
    return std::unexpected(FilePickerError::noValidSelection);
}

} // namespace orv

#include "moc_OrvFilePickerSession.cpp"
