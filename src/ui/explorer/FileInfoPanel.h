#pragma once
// The explorer's information sheet of one file or folder: icon, name and kind; size,
// item count, location and dates; the target of a link; permissions, owner, group and
// whether it can be written; its colour tags and comment; and, for a file, the
// applications that open it. It edits nothing. Everything is read off the GUI thread;
// a folder's size is summed by a walk that stops when the sheet closes. GUI thread.
#include "files/FileInfo.h"
#include "platform/Cancellation.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace orv {

class FileInfoPanel : public QDialog {
    Q_OBJECT
public:
    explicit FileInfoPanel(const QString &path, QWidget *parent = nullptr);
    ~FileInfoPanel() override;

    QString path() const { return m_path; }
    std::optional<FileInfo> info() const { return m_info; }
    // The titles of the groups shown (tests).
    QStringList groupTitles() const;
    // The value of a row, by its label; empty when absent.
    QString rowValue(const QString &label) const;

Q_SIGNALS:
    void loaded();
    void sizeComputed();

private:
    void load();
    void rebuild();

    QString m_path;
    std::optional<FileInfo> m_info;
    std::optional<QString> m_comment;
    QStringList m_applications;
    std::optional<CancellationToken> m_sizeWalk;
    QLabel *m_kind = nullptr;
    QVBoxLayout *m_groups = nullptr;
};

} // namespace orv
