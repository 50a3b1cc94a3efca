#pragma once
// The clone sheet: the destination folder (typed, chosen with the application's file
// picker, or a new folder made under it, with whether it exists), the repositories to
// clone with a status each, the run's progress and the start button. The run is the
// explorer model's and outlives the sheet. GUI thread.
#include "git/remote/RemoteRecords.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace orv {

class RemoteExplorerViewModel;

// One clone job: its status, name, destination and failure.
class CloneRepoRow : public QWidget {
    Q_OBJECT
public:
    explicit CloneRepoRow(const CloneRequest &request, QWidget *parent = nullptr);
};

class FilePicking;

class RemoteCloneSheet : public QDialog {
    Q_OBJECT
public:
    // `files`: where "Escolher…" asks for the destination folder.
    RemoteCloneSheet(RemoteExplorerViewModel &model, FilePicking &files, QWidget *parent = nullptr);

    void selectFolder();
    void createFolder();

    // What tests look at.
    QLineEdit *pathField() const { return m_path; }
    QLabel *existsLabel() const { return m_exists; }
    QWidget *newFolderForm() const { return m_newFolder; }
    QLineEdit *newFolderField() const { return m_newFolderName; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *startButton() const { return m_start; }
    QLabel *countLabel() const { return m_count; }
    QWidget *progressSummary() const { return m_progress; }
    QLabel *progressLabel() const { return m_progressText; }
    QList<CloneRepoRow *> rows() const;
    void showNewFolderForm();

private:
    void refresh();

    RemoteExplorerViewModel &m_model;
    FilePicking &m_files;
    QLabel *m_count = nullptr;
    QLineEdit *m_path = nullptr;
    QWidget *m_existsRow = nullptr;
    QLabel *m_existsIcon = nullptr;
    QLabel *m_exists = nullptr;
    QWidget *m_newFolder = nullptr;
    QLineEdit *m_newFolderName = nullptr;
    QPushButton *m_create = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<CloneRequest> m_shownRequests;
    QWidget *m_progress = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressText = nullptr;
    QPushButton *m_start = nullptr;
};

} // namespace orv
