#pragma once
// The clipboard history and snippets panel: the two sections under a segmented picker,
// the search, the pause button, the list of rows (history entries or snippets) with
// their menus, and the detail column with the chosen text, the transforms, "Copiar
// resultado" and "Salvar como trecho". Shown as a sheet while the panel flag is set;
// "Fechar" and Escape call `onClose`. It redraws whenever a store or the clipboard
// settings announce a change; the rules live in ClipboardPanelLogic. GUI thread.
#include "ui/palette/ClipboardPanelLogic.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace orv {

class ClipboardPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kRowBatch = 40;

    ClipboardPanelView(ClipboardPanelLogic::Services services, std::function<void()> onClose,
                       QWidget *parent = nullptr);
    ~ClipboardPanelView() override;

    ClipboardPanelLogic &logic();
    // Redraws everything from the logic and the stores.
    void refresh();

private:
    void refreshList();
    void appendRows(qsizetype count);
    void refreshDetail();
    void showRowMenu(const QPoint &globalPos, const ClipboardEntry *entry, const Snippet *snippet);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
