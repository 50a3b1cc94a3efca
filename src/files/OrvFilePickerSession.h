#pragma once
// The state of one run of the file picker: the folder shown (through its own
// FileItemProvider) with back and forward histories, the filter typed in the header,
// the selection, the typed save name and the footer's error, and what a confirm
// returns. A GUI-thread object; it lives for one run.
#include "files/FileItem.h"
#include "files/OrvFilePickerRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

namespace orv {

class FileItemProvider;

class OrvFilePickerSession : public QObject {
    Q_OBJECT
public:
    explicit OrvFilePickerSession(OrvFilePickerRequest request, QObject *parent = nullptr);
    ~OrvFilePickerSession() override;

    const OrvFilePickerRequest &request() const { return m_request; }
    FileItemProvider &provider() const { return *m_provider; }
    QString currentPath() const;

    QList<FileItem> visibleItems() const;
    QSet<QString> selection() const { return m_selection; }
    bool isSelected(const FileItem &item) const { return m_selection.contains(item.id); }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name);
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString> &message);
    bool canGoBack() const { return !m_backHistory.isEmpty(); }
    bool canGoForward() const { return !m_forwardHistory.isEmpty(); }

    void select(const FileItem &item, bool additive);
    // A double click: enters a folder (false), else selects the entry and answers
    // whether the picker can now be confirmed.
    bool activate(const FileItem &item);
    void navigate(const QString &path);
    void goUp();
    void goBack();
    void goForward();
    void createFolder(const QString &name);

    std::expected<QStringList, FilePickerError> confirmedPaths() const;

Q_SIGNALS:
    // Folder, listing, selection, texts or error changed.
    void changed();

private:
    QString keyFor(const QString &path) const;
    void setCurrentDirectory(const QString &path);
    QStringList selectedPaths() const;

    OrvFilePickerRequest m_request;
    FileItemProvider *m_provider = nullptr;
    QSet<QString> m_selection;
    QString m_searchText;
    QString m_fileName;
    std::optional<QString> m_errorMessage;
    QStringList m_backHistory;
    QStringList m_forwardHistory;
    QHash<QString, QString> m_selectedPathByKey;
};

} // namespace orv
