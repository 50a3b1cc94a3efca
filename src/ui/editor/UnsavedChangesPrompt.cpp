/*
 * Asks what to do with unsaved edits before an editor tab closes, and returns true when the close
 * may go on. The dialog is modal and a save is seen through to its outcome, so the caller has a
 * final answer on return.
 */
#include "ui/editor/UnsavedChangesPrompt.h"

#include "app/EditorState.h"
#include "editor/BigFileEngine.h"
#include "editor/EditorBuffer.h"
#include "models/TerminalTab.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace orv {

bool confirmEditorTabClose(EditorState &editors, const TerminalTab &tab, QWidget *dialogParent)
{
    // A tab with no open buffer or no edits closes without a question.
    const std::shared_ptr<EditorBuffer> buffer = editors.openBuffer(tab.id);
    if (!buffer || !buffer->isDirty())
        return true;
    const QString name = QFileInfo(buffer->filePath()).fileName();
    QMessageBox box(dialogParent);
    box.setObjectName(u"editorUnsavedPrompt"_s);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(u"Alterações não salvas"_s);
    box.setText(u"Deseja salvar as alterações feitas em “%1”?"_s.arg(name));
    box.setInformativeText(u"Se não salvar, as alterações serão perdidas."_s);
    QPushButton *save = box.addButton(u"Salvar"_s, QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(u"Não Salvar"_s, QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(u"Cancelar"_s, QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard)
        return true;
    // Only the save button goes on from here; cancelling or pressing Escape keeps the tab open.
    if (box.clickedButton() != save)
        return false;
    const auto saved = buffer->save();
    // A big file is written in the background: wait for its outcome before letting go.
    if (auto *big = dynamic_cast<BigFileEngine *>(buffer.get()); saved && big)
        big->waitForSave();
    // The dirty flag is read after the wait, because a background write can fail after save()
    // itself succeeded. That case has no error text, hence the fixed message.
    if (!saved || buffer->isDirty()) {
        QMessageBox::warning(dialogParent, u"Alterações não salvas"_s,
                             u"Falha ao salvar: "_s + (saved ? u"o arquivo não foi gravado."_s : saved.error()));
        return false;
    }
    return true;
}

} // namespace orv
