/*
 * Shows a folder's children in a Qt table and turns mouse input into sorting, navigation, file
 * opening and the node menu. A new node, a new tick or a header click ends in reload, which asks
 * the table logic for the ordered rows and resets the model when they differ. The delegate then
 * paints straight from the model's nodes, while the model's data serves the plain text cells and
 * the tooltips. Hover is found by an event filter on the table's viewport and stored by node id in
 * both the view and the model, where painting and tooltips read it.
 */
#include "ui/disk/DiskTableView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskNodeContextMenu.h"
#include "ui/disk/TreemapColorMapper.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace orv {

namespace {

// Set as the fixed section size of the hidden vertical header, so no row is measured by its
// content.
constexpr int kRowHeight = 30;
// Row cells of the fixed columns carry 8 points of padding on each side.
constexpr int kCellPadding = 16;

QString symlinkHelp()
{
    return QStringLiteral("Link simbólico — não é seguido para evitar ciclos");
}

} // namespace

// Holds its own copy of the ordered nodes, apart from the list cached in the logic. The logic can
// therefore re-sort its list without changing rows under the table; the swap happens in reset.
class DiskTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    std::vector<DiskNodePtr> rows;
    // The id of the node under the mouse, written by DiskTableView::setHovered. Changing it emits
    // no model signal, so the writer has to repaint the viewport itself.
    std::optional<QUuid> hovered;
    // Borrowed from the view and read for the chevron; while it is null, the header shows titles
    // without a chevron.
    const DiskTableLogic *logic = nullptr;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= 4)
            return {};
        const DiskTableSortField field = DiskTableSortFields::all()[size_t(section)];
        switch (role) {
        case Qt::DisplayRole: return DiskTableSortFields::title(field);
        // The chevron's symbol name as text, which headerSymbol reads; the decoration role below
        // turns the same name into the icon that is drawn.
        case Qt::UserRole: return logic ? logic->headerChevron(field) : QString();
        case Qt::DecorationRole: {
            const QString chevron = logic ? logic->headerChevron(field) : QString();
            return chevron.isEmpty() ? QVariant() : QVariant(symbolIcon(chevron, OrvTheme::accent()));
        }
        case Qt::ForegroundRole: return OrvTheme::textSecondary();
        case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
        }
    }
    // The range is the first and last section, so all four headers are refreshed: a click on a new
    // column removes one chevron and adds another.
    void headerChanged() { Q_EMIT headerDataChanged(Qt::Horizontal, 0, 3); }

    // A valid parent has no children, which is what Qt expects of a flat table.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= rows.size())
            return {};
        const DiskNode &node = *rows[size_t(index.row())];
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0: return node.name();
            case 1: return DiskViewSupport::bytes(node.size);
            case 2: return DiskViewSupport::percent(DiskViewSupport::shareOfParent(node));
            case 3: return DiskTableLogic::itemsText(node);
            default: return {};
            }
        }
        // Tooltips exist on the name column alone, and the first match wins: a link explains
        // itself as a link even if it was also skipped, and the hint to enter comes last.
        if (role == Qt::ToolTipRole && index.column() == 0) {
            if (node.isSymlink)
                return symlinkHelp();
            if (node.isHardLinkCopy())
                return QString(DiskViewSupport::hardLinkText(node) + QStringLiteral(" — o espaço é contado lá"));
            if (node.isSkipped())
                return node.skipReasonText().value_or(QStringLiteral("Pasta não escaneada"));
            // Comparing the optional with an id is false when nothing is hovered, so no hint
            // appears then.
            if (DiskViewSupport::isEnterable(node) && hovered == node.id())
                return QStringLiteral("Entrar (duplo-clique)");
        }
        return {};
    }
    // The rows have to change between the begin and end calls, since views drop their old indexes
    // on a reset.
    void reset(std::vector<DiskNodePtr> next)
    {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
};

namespace {

// Paints whole cells itself and does not call the base class, so the usual selection and focus
// looks are not drawn. It takes the node from the model's rows by row number, which needs an index
// that belongs to the current rows.
class DiskTableDelegate : public QStyledItemDelegate {
public:
    DiskTableDelegate(DiskTableModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const DiskNode &node = *m_model->rows[size_t(index.row())];
        const bool hovered = m_model->hovered == node.id();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Each cell fills its own rectangle before its content, and together they tint the whole
        // row.
        if (hovered)
            painter->fillRect(option.rect, withAlpha(OrvTheme::accent(), 0.08));
        // The 8 taken from each side are the 16 of kCellPadding that the column widths include.
        const QRect cell = option.rect.adjusted(8, 0, -8, 0);
        QFont font = option.font;
        switch (index.column()) {
        case 0: paintName(painter, cell, node, hovered, font); break;
        case 1:
        case 3: {
            font.setFamily(QStringLiteral("monospace"));
            font.setPointSizeF(11);
            painter->setFont(font);
            painter->setPen(index.column() == 1 ? OrvTheme::textPrimary() : OrvTheme::textSecondary());
            painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter, index.data().toString());
            break;
        }
        case 2: paintShare(painter, cell, node, font); break;
        default: break;
        }
        painter->restore();
    }

private:
    // Draws one capsule at the left edge of the area, centred vertically, and then moves that edge
    // past it. Because the area is passed by reference, several badges in a row line up without
    // the caller computing positions: a text 32 wide makes a badge 40 wide, and the next one
    // starts 46 further right.
    static void paintBadge(QPainter *painter, QRectF &area, const QString &text, const QColor &color, QFont font)
    {
        font.setPointSizeF(8);
        font.setWeight(QFont::Medium);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
        const QRectF badge(area.left(), area.center().y() - size.height() / 2, size.width(), size.height());
        QPainterPath capsule;
        capsule.addRoundedRect(badge, size.height() / 2, size.height() / 2);
        painter->fillPath(capsule, withAlpha(color, 0.12));
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(badge, Qt::AlignCenter, text);
        area.setLeft(badge.right() + 6);
    }

    // Lays the cell out from left to right: icon, name, badges. The width for badges and chevron
    // is taken off before the name is shortened, because the name is drawn first and the badges
    // follow directly after it.
    void paintName(QPainter *painter, const QRect &cell, const DiskNode &node, bool hovered, QFont font) const
    {
        QRectF area(cell);
        const QColor iconColor = node.isDirectory && !node.isSymlink ? OrvTheme::accent() : OrvTheme::textSecondary();
        // The pixmap is made for the device's pixel ratio so that it stays sharp on dense screens.
        // A 13 wide icon in a 16 wide slot leaves 1.5 on each side, and 6.5 is half its height.
        const QPixmap icon = symbolPixmap(DiskTableLogic::iconFor(node), 13, iconColor, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPointF(area.left() + 1.5, area.center().y() - 6.5), icon);
        area.setLeft(area.left() + 16 + 6);
        // In a column at its minimum of 196, the cell is 180 wide and 158 remain after the icon; a
        // link's 56 leaves 102 for the name.
        double reserve = 0;
        if (node.isSymlink || node.isSkipped())
            reserve += 56;
        if (node.isHardLinkCopy())
            reserve += 64;
        // The chevron takes its room just while the row is hovered, so a long name may be
        // shortened a little more under the mouse.
        const bool chevron = hovered && DiskViewSupport::isEnterable(node);
        if (chevron)
            reserve += 18;
        QFont nameFont = font;
        nameFont.setPointSizeF(12);
        const QFontMetricsF metrics(nameFont);
        // Cutting in the middle keeps the start of the name and its extension readable. The lower
        // bound of 0 covers a cell narrower than the reserve.
        const QString name = metrics.elidedText(node.name(), Qt::ElideMiddle, std::max(0.0, area.width() - reserve));
        painter->setFont(nameFont);
        painter->setPen(OrvTheme::textPrimary());
        const double nameWidth = metrics.horizontalAdvance(name);
        painter->drawText(QRectF(area.left(), area.top(), nameWidth + 1, area.height()), Qt::AlignVCenter, name);
        area.setLeft(area.left() + nameWidth + 6);
        if (node.isSymlink)
            paintBadge(painter, area, QStringLiteral("symlink"), OrvTheme::textSecondary(), font);
        if (node.isHardLinkCopy())
            paintBadge(painter, area, QStringLiteral("link físico"), OrvTheme::textSecondary(), font);
        if (node.isSkipped())
            paintBadge(painter, area, QStringLiteral("ignorada"), OrvTheme::orange(), font);
        if (chevron) {
            const QPixmap enter = symbolPixmap(QStringLiteral("chevron.right.circle.fill"), 13,
                                               withAlpha(OrvTheme::accent(), 0.7), painter->device()->devicePixelRatioF());
            // Placed from the cell's right edge and not from the area, so it stays in the same
            // spot whatever the length of the name.
            painter->drawPixmap(QPointF(cell.right() - 13, cell.center().y() - 6.5), enter);
        }
    }

    // Draws a track, the filled part of it and the percentage as text at the right edge.
    static void paintShare(QPainter *painter, const QRect &cell, const DiskNode &node, QFont font)
    {
        const double share = DiskViewSupport::shareOfParent(node);
        // The text takes 42 and the gap 6. A column of 156 has a cell of 140 and so a track of 92,
        // of which a share of 25 fills 23. A very narrow cell gives a track of width 0 and not a
        // negative one.
        const QRectF bar(cell.left(), cell.center().y() - 4, std::max(0, cell.width() - 42 - 6), 8);
        QPainterPath track;
        track.addRoundedRect(bar, 2, 2);
        painter->fillPath(track, withAlpha(OrvTheme::textSecondary(), 0.10));
        // The cap keeps the fill inside the track if the share exceeds 100.
        const double fraction = std::min(share / 100.0, 1.0);
        if (fraction > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), 2, 2);
            painter->fillPath(fill, withAlpha(TreemapColorMapper::color(node), 0.6));
        }
        font.setFamily(QStringLiteral("monospace"));
        font.setPointSizeF(10);
        painter->setFont(font);
        painter->setPen(OrvTheme::textSecondary());
        painter->drawText(QRectF(cell.right() - 42, cell.top(), 42, cell.height()), Qt::AlignRight | Qt::AlignVCenter,
                          DiskViewSupport::percent(share));
    }

    DiskTableModel *m_model;
};

} // namespace

// Builds the table once; later calls change just its rows, header and column widths. The order
// matters in places: the model must be set before the column sizes, as the header has no sections
// without it, and the table must exist before its viewport gets the event filter.
DiskTableView::DiskTableView(DiskNodeServices services, DiskViewCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_services(services), m_callbacks(std::move(callbacks))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_model = new DiskTableModel(this);
    m_model->logic = &m_logic;
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new DiskTableDelegate(m_model, m_table));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setWordWrap(false);
    // Without tracking, move events arrive only while a button is held and hover would not work.
    // The scroll area hands the setting on to its viewport.
    m_table->setMouseTracking(true);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // An always visible bar keeps the viewport width independent of the number of rows; reload
    // does not refit the name column.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView *columns = m_table->horizontalHeader();
    columns->setFixedHeight(28);
    columns->setHighlightSections(false);
    // Needed for sectionClicked to be emitted. Qt's own sort indicator stays off because the model
    // supplies the chevron as the header's decoration.
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(false);
    columns->setMinimumSectionSize(10);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont headerFont = columns->font();
    headerFont.setPointSizeF(11);
    headerFont.setWeight(QFont::Medium);
    columns->setFont(headerFont);
    for (int c = 0; c < 4; ++c) {
        columns->setSectionResizeMode(c, QHeaderView::Fixed);
        // Starting widths are 196, 116, 156 and 86; fitNameColumn later changes the first one
        // alone.
        columns->resizeSection(c, DiskTableSortFields::minimumWidth(DiskTableSortFields::all()[size_t(c)]) + kCellPadding);
    }
    connect(columns, &QHeaderView::sectionClicked, this,
            [this](int section) { clickHeader(DiskTableSortFields::all()[size_t(section)]); });
    // Mouse events go to the viewport and not to the table, so the filter has to sit there.
    m_table->viewport()->installEventFilter(this);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });
    connect(m_table, &QTableView::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position is in viewport coordinates, and rowAt gives -1 below the last row, so empty
        // space opens no menu.
        const int row = m_table->rowAt(pos.y());
        if (row >= 0)
            showMenu(row, m_table->viewport()->mapToGlobal(pos));
    });
    layout->addWidget(m_table, 1);
    fitNameColumn();
}

DiskTableView::~DiskTableView() = default;

// Reloads even for the same node and tick; the logic's key then decides whether anything is sorted
// again.
void DiskTableView::setNode(const DiskNodePtr &node, int refreshTick)
{
    m_node = node;
    m_refreshTick = refreshTick;
    reload();
}

void DiskTableView::setRefreshTick(int refreshTick)
{
    if (refreshTick == m_refreshTick)
        return;
    m_refreshTick = refreshTick;
    reload();
}

// Uses the field's enum value as the section number, which holds while the enum follows the column
// order.
QString DiskTableView::headerTitle(DiskTableSortField field) const
{
    return m_model->headerData(int(field), Qt::Horizontal, Qt::DisplayRole).toString();
}

QString DiskTableView::headerSymbol(DiskTableSortField field) const
{
    return m_model->headerData(int(field), Qt::Horizontal, Qt::UserRole).toString();
}

// Also the target of real header clicks, so a direct call takes the same path as the mouse.
void DiskTableView::clickHeader(DiskTableSortField field)
{
    m_logic.headerClicked(field);
    reload();
}

void DiskTableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitNameColumn();
}

// The name column takes what the fixed columns leave, but never less than its minimum;
// below that the table scrolls sideways.
void DiskTableView::fitNameColumn()
{
    QHeaderView *columns = m_table->horizontalHeader();
    int fixed = 0;
    for (int c = 1; c < 4; ++c)
        fixed += columns->sectionSize(c);
    // With the other columns at 116, 156 and 86, together 358, a viewport of 700 gives the name
    // 342. A viewport of 500 would leave 142, so the name gets 196 and the table is 54 wider than
    // its viewport.
    const int available = m_table->viewport()->width() - fixed;
    columns->resizeSection(0, std::max(DiskTableSortFields::minimumWidth(DiskTableSortField::name) + kCellPadding, available));
}

// Accepts any number, including the -1 that rowAt gives for no row, and answers null outside the
// list; hover, double click and menu rely on that check.
DiskNodePtr DiskTableView::rowNode(int row) const
{
    return row >= 0 && size_t(row) < m_model->rows.size() ? m_model->rows[size_t(row)] : nullptr;
}

int DiskTableView::rowCount() const
{
    return m_model->rowCount();
}

void DiskTableView::reload()
{
    const auto &rows = m_logic.sortedRows(m_node, m_refreshTick);
    // The same list object for object keeps the model (and its scroll position) as it is.
    if (rows != m_model->rows)
        m_model->reset(rows);
    // Sent even when the rows stayed the same: reversing a folder with one child or none moves no
    // row, but the chevron still has to turn.
    m_model->headerChanged();
}

// Maps the row to a node id, so the highlight belongs to the node and follows it through a re-sort
// until the next mouse event sets it again. A row of -1 clears it.
void DiskTableView::setHovered(int row)
{
    const DiskNodePtr node = rowNode(row);
    const std::optional<QUuid> next = node ? std::optional(node->id()) : std::nullopt;
    // Most moves stay within one row; returning here avoids a repaint for each of them.
    if (next == m_hoveredId)
        return;
    m_hoveredId = next;
    m_model->hovered = next;
    m_table->viewport()->setCursor(node && DiskViewSupport::isEnterable(*node) ? Qt::PointingHandCursor
                                                                               : Qt::ArrowCursor);
    // Both the row that was left and the one entered change, so the whole viewport is repainted.
    m_table->viewport()->update();
}

// Only the vertical position counts, so any column of a row makes it hovered. Leaving the viewport
// clears the hover, since no further move event would do so.
bool DiskTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::MouseMove)
            setHovered(m_table->rowAt(static_cast<QMouseEvent *>(event)->position().toPoint().y()));
        else if (event->type() == QEvent::Leave)
            setHovered(-1);
    }
    // The event is passed on and not consumed, so the table still handles its own clicks and
    // tooltips.
    return QWidget::eventFilter(watched, event);
}

// An enterable node is handed to onNavigate, if one is set. Of the rest, just those that are not
// directories are opened, so a folder that cannot be entered does nothing.
void DiskTableView::activateRow(int row)
{
    // A local copy and not a reference into the model, because the navigation callback may lead to
    // setNode and replace the rows while it runs.
    const DiskNodePtr node = rowNode(row);
    if (!node)
        return;
    if (DiskViewSupport::isEnterable(*node)) {
        if (m_callbacks.onNavigate)
            m_callbacks.onNavigate(node);
        return;
    }
    if (!node->isDirectory)
        DiskViewSupport::openFile(m_services.tabs, node->path(), m_callbacks.onMessage);
}

void DiskTableView::showMenu(int row, const QPoint &globalPosition)
{
    const DiskNodePtr node = rowNode(row);
    if (!node)
        return;
    DiskNodeContextMenu::Context context;
    context.services = m_services;
    context.node = node;
    // Captures the callback and the answer for this row by value, so the menu's action does not
    // reach back into the view. Whether the node can be entered is settled when the menu opens,
    // and a node that cannot is ignored.
    context.onNavigate = [go = m_callbacks.onNavigate, enterable = DiskViewSupport::isEnterable(*node)](
                             const DiskNodePtr &n) {
        if (go && enterable)
            go(n);
    };
    context.onMutated = m_callbacks.onMutated;
    context.onMessage = m_callbacks.onMessage;
    // The callbacks' guard object is preferred; this view stands in when there is none.
    context.guard = m_callbacks.guard ? m_callbacks.guard.data() : this;
    context.dialogParent = this;
    DiskNodeContextMenu::popup(context, this, globalPosition);
}

} // namespace orv

#include "moc_DiskTableView.cpp"
