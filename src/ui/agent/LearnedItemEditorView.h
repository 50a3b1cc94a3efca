#pragma once
// The sheet in which the user rewrites one learned row's text (a memory's content or a
// lesson). It only collects the text; the pane writes it and closes the sheet.
#include "memory/LearnedContextStore.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace orv {

class LearnedItemEditorView : public QDialog {
    Q_OBJECT
public:
    LearnedItemEditorView(const LearnedItem &item, std::function<void(const QString &)> onSave,
                          std::function<void()> onCancel, QWidget *parent = nullptr);
    QPlainTextEdit *editor() const { return m_text; }
    QPushButton *saveButton() const { return m_save; }

private:
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace orv
