#pragma once
// The batch rename of shelf files: prefix, suffix and an optional sequence number,
// with a live preview of every planned rename and its issue. Apply hands the
// executable renames to the caller once and closes; nothing is persisted. GUI thread.
#include "files/ShelfRenamePlan.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace orv {

class ShelfRenameSheet : public QDialog {
    Q_OBJECT
public:
    using Apply = std::function<void(const QList<ShelfRenameMapping> &)>;

    ShelfRenameSheet(const QStringList &paths, Apply onApply, QWidget *parent = nullptr);

    ShelfRenameOptions options() const;
    // Recomputes the plan from the options and the disk and redraws.
    void refresh();
    void apply();

    QLineEdit *prefixField() const { return m_prefix; }
    QLineEdit *suffixField() const { return m_suffix; }
    QCheckBox *sequenceBox() const { return m_sequence; }
    QSpinBox *startBox() const { return m_start; }
    QSpinBox *paddingBox() const { return m_padding; }
    QListWidget *preview() const { return m_preview; }
    QPushButton *applyButton() const { return m_apply; }
    QLabel *noChangesNote() const { return m_noChanges; }

private:
    QStringList m_paths;
    Apply m_onApply;
    QLineEdit *m_prefix = nullptr;
    QLineEdit *m_suffix = nullptr;
    QCheckBox *m_sequence = nullptr;
    QSpinBox *m_start = nullptr;
    QSpinBox *m_padding = nullptr;
    QListWidget *m_preview = nullptr;
    QLabel *m_noChanges = nullptr;
    QPushButton *m_apply = nullptr;
};

} // namespace orv
