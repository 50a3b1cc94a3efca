#pragma once
// The command palette: a floating panel with a search field, the ranked rows (kind
// icon, title, subtitle, kind badge) or the empty state, and a footer of key hints.
// Up and down move the highlight, Return or a click runs a row, Escape closes. The
// rules live in CommandPaletteLogic; this widget lays out and forwards keys and
// clicks. The host places it and removes it when `onDismiss` hides it. GUI thread.
#include "models/CommandPaletteItem.h"
#include "ui/palette/CommandPaletteServices.h"
#include "ui/palette/CommandPaletteSources.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orv {

class CommandPaletteLogic;

class CommandPaletteView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{620, 440};

    CommandPaletteView(CommandPaletteServices services, CommandPaletteSources sources,
                       std::function<void()> onDismiss, QWidget *parent = nullptr);
    ~CommandPaletteView() override;

    CommandPaletteLogic &logic() const { return *m_logic; }
    QLineEdit *searchField() const { return m_field; }
    // The rows as shown, top to bottom.
    QList<QWidget *> rows() const { return m_rows; }
    // "Aba", "Block", "Histórico", ... and the symbol name of each kind's icon.
    static QString badgeLabel(CommandPaletteItem::Kind kind);
    static QString iconName(CommandPaletteItem::Kind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildRows();
    void updateSelection();
    QWidget *makeRow(const CommandPaletteItem &item, int index);

    std::unique_ptr<CommandPaletteLogic> m_logic;
    QLineEdit *m_field = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_emptyText = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<QWidget *> m_rows;
};

} // namespace orv
