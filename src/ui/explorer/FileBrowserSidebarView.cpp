/*
 * Shows the explorer sidebar as one tree list whose rows carry their facts in item data roles,
 * painted by a single delegate. The view's set of expanded paths decides what is open:
 * setExpandedFolders stores it, applyExpansion copies it onto the rows, and open rows without a
 * listing are read on a worker thread, whose result calls applyExpansion again one level deeper.
 * Changes in the stores lead to rebuildSections, which keeps the folder tree and remakes the other
 * sections. Rows can therefore vanish at such moments, so delayed work finds them again by path
 * instead of holding item pointers.
 */
#include "ui/explorer/FileBrowserSidebarView.h"

#include "app/PanelState.h"
#include "app/TabListState.h"
#include "app/TabOperations.h"
#include "config/OrvPersistence.h"
#include "config/RecentDirectoriesStore.h"
#include "files/FavoritesStore.h"
#include "files/FileOperationCenter.h"
#include "files/FileNames.h"
#include "files/FilePasteboard.h"
#include "files/SidebarLocationsStore.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/ExplorerMenu.h"
#include "ui/explorer/ExplorerOpener.h"
#include "ui/explorer/ExplorerPaths.h"
#include "integration/ExternalEditorLauncher.h"
#include "ui/explorer/FileBrowserSidebarLogic.h"
#include "ui/explorer/MacOSTag.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

using Kind = SidebarList::Kind;
constexpr int kSidebarRowHeight = 22;
constexpr int kVolumeRowHeight = 34;

Kind kindOf(const QTreeWidgetItem *item)
{
    return Kind(item->data(0, SidebarList::kKindRole).toInt());
}

QString pathOf(const QTreeWidgetItem *item)
{
    return item->data(0, SidebarList::kPathRole).toString();
}

void copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// Painting, the click test and the tool tip share this rectangle, so the button is hit exactly
// where it is drawn. For a row 220 wide and 34 high at (0, 100), right() is 219, which gives x 195
// and y 108 for a square of 18.
QRect ejectRect(const QRect &row)
{
    return QRect(row.right() - 24, row.top() + (row.height() - 18) / 2, 18, 18);
}


// Draws every kind of row of the sidebar list.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    SidebarDelegate(FileBrowserSidebarView &view, QObject *parent) : QStyledItemDelegate(parent), m_view(view) {}

    // The tool tip role doubles as the volume's second line: a volume with free-space text gets
    // the taller row, one without it the normal height. paint splits the row by the same test, so
    // the two must stay in step.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Kind kind = Kind(index.data(SidebarList::kKindRole).toInt());
        if (kind == Kind::section)
            return QSize(option.rect.width(), 26);
        if (kind == Kind::volume && !index.data(Qt::ToolTipRole).toString().isEmpty())
            return QSize(option.rect.width(), kVolumeRowHeight);
        return QSize(option.rect.width(), kSidebarRowHeight);
    }

    // Each kind reads the shared roles in its own way. kDepthRole is the tree level of a folder,
    // the "is a folder" flag of a favourite and the "can be ejected" flag of a volume; the
    // decoration role holds a symbol name, not an icon. rebuildSections and addFolderChildren
    // write them, so a new meaning has to be changed on both sides.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const qreal dpr = p->device()->devicePixelRatioF();
        const Kind kind = Kind(index.data(SidebarList::kKindRole).toInt());
        const QString path = index.data(SidebarList::kPathRole).toString();
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFont base = option.font;
        // The hover tint goes down first, so the active folder's own background and the texts are
        // painted over it. Headers and tags take no clicks and get no tint.
        if (option.state & QStyle::State_MouseOver && kind != Kind::section && kind != Kind::tag)
            p->fillRect(r, withAlpha(OrvTheme::textSecondary(), 0.06));
        switch (kind) {
        case Kind::section: {
            p->setFont(scaledFont(base, 11, QFont::DemiBold));
            p->setPen(OrvTheme::textSecondary());
            p->drawText(r.adjusted(10, 6, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        }
        case Kind::folder: {
            const int depth = index.data(SidebarList::kDepthRole).toInt();
            // The active folder is asked for at paint time and not stored on the row, so when the
            // tab changes a repaint of the viewport is enough to move the highlight.
            const std::optional<QString> active = m_view.activeTabDirectory();
            const bool exact = FileBrowserSidebarLogic::isExactHighlight(path, active);
            const bool highlighted = FileBrowserSidebarLogic::isHighlighted(path, active);
            // The arrow and the folder symbol follow the view's set, not the item's own expanded
            // state. The lookup is by exact text, so the row's path must be spelled as it is in
            // the set.
            const bool expanded = m_view.expandedFolders().contains(path);
            if (exact) {
                const qreal pulse = index.data(SidebarList::kPulseRole).toDouble();
                QPainterPath shape;
                shape.addRoundedRect(QRectF(r).adjusted(4, 1, -4, -1), 4, 4);
                // The pulse runs from 1 to 0, so the opacity falls from 0.40 to the resting 0.12.
                // A row that was never pulsed has no value there, which reads as 0 and gives 0.12
                // as well.
                p->fillPath(shape, withAlpha(OrvTheme::accent(), 0.12 + 0.28 * pulse));
            }
            // The list itself has no indentation, so the level is turned into pixels here: depth 0
            // starts 12 pixels from the left edge and depth 2 starts at 8 + 24 + 4 = 36.
            int x = r.left() + 8 + depth * 12 + 4;
            const int cy = r.center().y();
            const QColor chevron = exact ? OrvTheme::accent()
                                         : highlighted ? withAlpha(OrvTheme::accent(), 0.6) : OrvTheme::textSecondary();
            p->drawPixmap(QPoint(x + 2, cy - 4),
                          symbolPixmap(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 8,
                                       chevron, dpr));
            x += 12 + 4;
            p->drawPixmap(QPoint(x, cy - 6),
                          symbolPixmap(expanded ? QStringLiteral("folder.fill") : QStringLiteral("folder"), 12,
                                       exact ? OrvTheme::accent() : withAlpha(OrvTheme::accent(), 0.7), dpr));
            x += 16 + 4;
            QFont font = scaledFont(base, 12, exact ? QFont::DemiBold : QFont::Normal);
            p->setFont(font);
            p->setPen(exact ? OrvTheme::accent() : OrvTheme::textPrimary());
            // The right-hand marks are placed from the edge inwards. Each one drawn moves this
            // limit to the left, and the name is shortened to what remains, so it does not run
            // under the badge or the branch symbol.
            int right = r.right() - 8;
            if (exact) {
                const QFont badgeFont = scaledFont(base, 8, QFont::Bold);
                const int w = QFontMetrics(badgeFont).horizontalAdvance(QStringLiteral("aba")) + 8;
                const QRect badge(right - w, cy - 7, w, 14);
                QPainterPath chip;
                chip.addRoundedRect(QRectF(badge), 3, 3);
                p->fillPath(chip, OrvTheme::accent());
                p->setFont(badgeFont);
                p->setPen(Qt::white);
                p->drawText(badge, Qt::AlignCenter, QStringLiteral("aba"));
                right -= w + 4;
                // The badge changed the painter's font and pen; the name drawn below needs its own
                // back.
                p->setFont(font);
                p->setPen(OrvTheme::accent());
            }
            if (index.data(SidebarList::kGitRole).toBool()) {
                p->drawPixmap(QPoint(right - 10, cy - 5),
                              symbolPixmap(QStringLiteral("arrow.triangle.branch"), 10, OrvTheme::green(), dpr));
                right -= 14;
                p->setPen(exact ? OrvTheme::accent() : OrvTheme::textPrimary());
            }
            const QRect textRect(x, r.top(), right - x, r.height());
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
            break;
        }
        case Kind::favorite:
        case Kind::recent:
        case Kind::trash: {
            QString symbol = index.data(Qt::DecorationRole).toString();
            QColor tint = OrvTheme::textSecondary();
            // Here the depth role tells whether the favourite is a folder, and folders get the
            // accent colour. The kind is tested first because the other two kinds do not use the
            // role that way.
            if (kind == Kind::favorite && index.data(SidebarList::kDepthRole).toBool())
                tint = OrvTheme::accent();
            const int cy = r.center().y();
            p->drawPixmap(QPoint(r.left() + 12, cy - 6), symbolPixmap(symbol, 11, tint, dpr));
            QFont font = scaledFont(base, 12);
            p->setFont(font);
            p->setPen(OrvTheme::textPrimary());
            int right = r.right() - 10;
            const QString trailing = index.data(Qt::ToolTipRole).toString();
            // For the Trash the tool tip role carries the number of entries as text.
            // rebuildSections leaves it unset when the count is 0, so an empty Trash shows no
            // number.
            if (kind == Kind::trash && !trailing.isEmpty()) {
                p->setFont(scaledFont(base, 10));
                p->setPen(OrvTheme::textSecondary());
                const int w = QFontMetrics(p->font()).horizontalAdvance(trailing);
                p->drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignVCenter, trailing);
                right -= w + 6;
                p->setFont(font);
                p->setPen(OrvTheme::textPrimary());
            }
            const QRect textRect(r.left() + 34, r.top(), right - r.left() - 34, r.height());
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(font).elidedText(text, Qt::ElideMiddle, textRect.width()));
            break;
        }
        case Kind::volume: {
            const QString symbol = index.data(Qt::DecorationRole).toString();
            const QString free = index.data(Qt::ToolTipRole).toString();
            p->drawPixmap(QPoint(r.left() + 12, r.center().y() - 6), symbolPixmap(symbol, 11, OrvTheme::textSecondary(), dpr));
            const bool eject = index.data(SidebarList::kDepthRole).toBool();
            const int right = eject ? ejectRect(r).left() - 4 : r.right() - 10;
            QFont font = scaledFont(base, 12);
            p->setFont(font);
            p->setPen(OrvTheme::textPrimary());
            const int nameHeight = QFontMetrics(font).height();
            // With free-space text the name sits just above the middle and the text follows it. In
            // a row from 0 to 33 the centre is 16; a name 16 high then starts at 2 and ends at 17,
            // and the free space starts at 18. Without the text the name is centred over the whole
            // row.
            const int top = free.isEmpty() ? r.top() : r.center().y() - nameHeight + 2;
            const QRect nameRect(r.left() + 34, top, right - r.left() - 34, free.isEmpty() ? r.height() : nameHeight);
            p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(font).elidedText(text, Qt::ElideMiddle, nameRect.width()));
            if (!free.isEmpty()) {
                p->setFont(scaledFont(base, 9));
                p->setPen(OrvTheme::textSecondary());
                p->drawText(QRect(nameRect.left(), nameRect.bottom() + 1, nameRect.width(), r.bottom() - nameRect.bottom()),
                            Qt::AlignLeft | Qt::AlignTop, free);
            }
            if (eject)
                p->drawPixmap(ejectRect(r).topLeft() + QPoint(4, 4),
                              symbolPixmap(QStringLiteral("eject"), 10, OrvTheme::textSecondary(), dpr));
            break;
        }
        case Kind::tag: {
            // A tag row keeps the tag's id in the path role; it is not a path on disk.
            const QColor color = MacOSTag::colorFor(path);
            p->setPen(Qt::NoPen);
            p->setBrush(color);
            p->drawEllipse(QRectF(r.left() + 13, r.center().y() - 5, 10, 10));
            p->setFont(scaledFont(base, 11));
            p->setPen(OrvTheme::textPrimary());
            p->drawText(r.adjusted(34, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        }
        }
        p->restore();
    }

private:
    FileBrowserSidebarView &m_view;
};

// The button shows a symbol and no text, so the help string also serves as its accessible name.
QToolButton *stripButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, OrvTheme::textSecondary()));
    button->setIconSize(QSize(10, 10));
    button->setFixedSize(22, 22);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// The strip beside the column that resizes it.
class ResizeHandle final : public QWidget {
public:
    explicit ResizeHandle(FileBrowserSidebarView &view, QWidget *parent) : QWidget(parent), m_view(view)
    {
        setFixedWidth(5);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    // Global coordinates are needed because the handle moves along with the column it resizes; a
    // position relative to the handle would shift under the pointer during the drag.
    void mousePressEvent(QMouseEvent *event) override { m_last = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const qreal x = event->globalPosition().x();
        // Each move adds only the step since the last one to the current width, and the sum is
        // clamped. At 400 a step of +50 leaves 400, and a following step of -10 gives 390, because
        // m_last moves on even when the width does not.
        m_view.setSidebarWidth(FileBrowserSidebarLogic::draggedWidth(m_view.sidebarWidth(), x - m_last));
        m_last = x;
    }

private:
    FileBrowserSidebarView &m_view;
    qreal m_last = 0;
};

} // namespace

// ---- The list --------------------------------------------------------------------------------

SidebarList::SidebarList(FileBrowserSidebarView &view, QWidget *parent) : QTreeWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("sidebarList"));
    setHeaderHidden(true);
    // Indentation and arrows are the delegate's work. With none from the tree itself, the full row
    // width belongs to the item and a click on the painted arrow arrives in mouseReleaseEvent like
    // a click on the name.
    setIndentation(0);
    setRootIsDecorated(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An item view does not take ownership of its delegate, so the list is made its parent here.
    setItemDelegate(new SidebarDelegate(view, this));
    viewport()->setAutoFillBackground(false);
    // Opening and closing go through the view's expanded set; if the tree expanded rows by itself,
    // the rows and the saved set would part ways. A double click has its own meaning in
    // mouseDoubleClickEvent.
    setExpandsOnDoubleClick(false);
}

// Sections are found by their visible title, so the text is also the key. Renaming "Pastas" in
// rebuildSections means changing it in each lookup too, or the folder tree is no longer found.
QTreeWidgetItem *SidebarList::section(const QString &title) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->text(0) == title)
            return topLevelItem(i);
    }
    return nullptr;
}

// Finds a row only if the rows above it have been loaded, and returns null otherwise. Callers
// treat null as "not there yet" and do nothing.
QTreeWidgetItem *SidebarList::folderItem(const QString &path) const
{
    QTreeWidgetItem *pastas = section(QStringLiteral("Pastas"));
    if (!pastas)
        return nullptr;
    const QString wanted = ExplorerPaths::standardized(path);
    // At each level the search returns the wanted row or goes down into the one row that contains
    // it. For "/home/u/src/app" it passes "/home/u" and "/home/u/src" without looking into their
    // siblings, since sibling folders cannot both contain the path.
    std::function<QTreeWidgetItem *(QTreeWidgetItem *)> find = [&](QTreeWidgetItem *item) -> QTreeWidgetItem * {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem *child = item->child(i);
            if (ExplorerPaths::standardized(pathOf(child)) == wanted)
                return child;
            if (FileNames::isSameOrUnder(wanted, pathOf(child)))
                return find(child);
        }
        return nullptr;
    };
    return find(pastas);
}

void SidebarList::addFolderChildren(QTreeWidgetItem *item, const QStringList &folders)
{
    // The old rows go first, so a second listing of the same folder replaces the first instead of
    // doubling it. Pointers to rows below this item are invalid from here on.
    qDeleteAll(item->takeChildren());
    const int depth = item->data(0, kDepthRole).toInt() + 1;
    for (const QString &folder : folders) {
        auto *child = new QTreeWidgetItem(item, {ExplorerPaths::lastComponent(folder)});
        child->setData(0, kKindRole, int(Kind::folder));
        child->setData(0, kPathRole, folder);
        child->setData(0, kDepthRole, depth);
        child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        // The row counts as expandable although its own sub-folders have not been read; they are
        // read once it is opened.
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // Set before applyExpansion runs at the end of this method, which would otherwise take an open
    // row for an unread one and start another listing.
    item->setData(0, kLoadedRole, true);
    // The ".git" marks of the new rows, read off the GUI thread.
    auto *watcher = new QFutureWatcher<QSet<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QSet<QString> git = watcher->result();
        // The answer arrives later, when these rows may have been deleted or replaced, so each
        // path is looked up again and a missing row is passed over.
        for (const QString &path : git) {
            if (QTreeWidgetItem *row = folderItem(path))
                row->setData(0, kGitRole, true);
        }
    });
    // Started after the connection above, so the finished signal cannot be missed. The worker gets
    // its own copy of the paths and touches no widget. The test accepts a ".git" that is a file as
    // well as one that is a folder.
    watcher->setFuture(QtConcurrent::run([folders] {
        QSet<QString> git;
        for (const QString &folder : folders) {
            if (QFileInfo::exists(folder + QStringLiteral("/.git")))
                git.insert(folder);
        }
        return git;
    }));
    // Rows just added may be in the expanded set, for example after a restored session. This call
    // opens them and starts their listings, so the tree unfolds level by level until no open
    // folder is left unread.
    applyExpansion();
}

// Reads one folder's sub-folders in the background and hands them to addFolderChildren on the GUI
// thread. It does not set the loaded flag itself; applyExpansion does that before calling.
void SidebarList::loadChildren(QTreeWidgetItem *item)
{
    const QString path = pathOf(item);
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        // The row may have been rebuilt meanwhile: it is looked up again by its path.
        QTreeWidgetItem *row = folderItem(path);
        if (!row && pathOf(topLevelItem(0) ? topLevelItem(0)->child(0) : nullptr) == path)
            row = topLevelItem(0)->child(0);
        QTreeWidgetItem *pastas = section(QStringLiteral("Pastas"));
        if (!row && pastas && pastas->childCount() > 0 && pathOf(pastas->child(0)) == path)
            row = pastas->child(0);
        // The folder may have been closed while it was being read; its listing is then dropped.
        if (row && m_view.expandedFolders().contains(path))
            addFolderChildren(row, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&FileBrowserSidebarLogic::subfolders, path));
}

void SidebarList::toggleFolder(QTreeWidgetItem *item)
{
    const QString path = pathOf(item);
    // The change is made on a copy, because setExpandedFolders compares the new set with the
    // current one and does nothing when they are equal. Only this folder's path is removed, so
    // open folders below it stay in the set and open again when this one does.
    QSet<QString> expanded = m_view.expandedFolders();
    if (expanded.contains(path)) {
        expanded.remove(path);
        // A row's own collapse drops its listing; its next expand reads the folder again.
        qDeleteAll(item->takeChildren());
        item->setData(0, kLoadedRole, false);
    } else {
        expanded.insert(path);
    }
    m_view.setExpandedFolders(expanded);
}

// Makes the rows match the view's expanded set. It can be called at any time and as often as
// needed: a row that already matches is left as it is, and without the folder section it does
// nothing.
void SidebarList::applyExpansion()
{
    QTreeWidgetItem *pastas = section(QStringLiteral("Pastas"));
    if (!pastas)
        return;
    std::function<void(QTreeWidgetItem *)> visit = [&](QTreeWidgetItem *item) {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem *child = item->child(i);
            const bool open = m_view.expandedFolders().contains(pathOf(child));
            if (open && !child->data(0, kLoadedRole).toBool()) {
                // Marked before the read starts, not when it ends, so another call made while the
                // worker is busy does not start a second read. loadChildren returns at once and
                // adds no rows yet, so the child count of this loop stays valid.
                child->setData(0, kLoadedRole, true);
                loadChildren(child);
            }
            child->setExpanded(open);
            // Closed rows are not entered. A folder in the set below a closed one is neither read
            // nor opened until the folder above it opens.
            if (open)
                visit(child);
        }
    };
    visit(pastas);
    // The arrows are painted from the set, so a repaint is needed even where the tree itself saw
    // no change.
    viewport()->update();
}

// Makes a row flash by running kPulseRole from 1 to 0 over 900 ms; the delegate turns the value
// into the background's opacity, and writing the role repaints the row.
void SidebarList::pulse(QTreeWidgetItem *item)
{
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(900);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The item is used only until this method returns. The animation keeps the path instead, since
    // a new listing can delete the row while the flash is running.
    const QString path = pathOf(item);
    item->setData(0, kPulseRole, 1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, path](const QVariant &value) {
        if (QTreeWidgetItem *row = folderItem(path))
            row->setData(0, kPulseRole, value);
    });
    // The row holds the full tint for 50 ms before the fade starts. The animation is the timer's
    // context object, so if it is destroyed with the list the pending start is dropped; otherwise
    // it deletes itself when it stops.
    QTimer::singleShot(50, animation, [animation] { animation->start(QAbstractAnimation::DeleteWhenStopped); });
}

QStringList SidebarList::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *SidebarList::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    QList<QUrl> urls;
    for (const QTreeWidgetItem *item : items) {
        const Kind kind = kindOf(item);
        // Only rows that stand for a file or folder give a link. A tag's path role holds an id,
        // which would make a meaningless file address. When no row qualifies the result is null,
        // meaning there is nothing to drag; otherwise the caller owns the data.
        if (kind == Kind::folder || kind == Kind::favorite || kind == Kind::recent)
            urls.append(QUrl::fromLocalFile(pathOf(item)));
    }
    if (urls.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Clicks act on release, on the row under the pointer at that moment, and the base class handles
// the event first. Other mouse buttons and empty space do nothing.
void SidebarList::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    if (!item)
        return;
    TabOperations &tabs = m_view.m_services.tabs;
    // A rebuild of the sections deletes the clicked row, so the navigation calls below work from
    // this copy of the path.
    const QString path = pathOf(item);
    switch (kindOf(item)) {
    case Kind::folder:
        toggleFolder(item);
        break;
    case Kind::favorite: {
        // Folders open in an explorer tab. A file is classified first: only a document goes to its
        // default application, and other kinds get a message saying why they are not opened.
        if (item->data(0, kDepthRole).toBool()) {
            tabs.openTab(TabMode::explorer, path, false);
        } else if (ExplorerOpener::classify(path) == ExplorerOpener::OpenKind::document) {
            ExplorerOpener::openWithDefaultApplication(path);
        } else {
            QMessageBox::information(this, QStringLiteral("Abrir"),
                                     ExplorerOpener::refusalText(path, ExplorerOpener::classify(path)));
        }
        break;
    }
    case Kind::recent:
    case Kind::trash:
        m_view.navigateOrOpenExplorer(path);
        break;
    case Kind::volume: {
        // The index is the volume's position when the rows were last built, while the list is read
        // afresh here. It is checked against the present size before use, because a volume may
        // have gone since.
        const int index = item->data(0, kIdRole).toInt();
        const auto volumes = m_view.m_services.locations.volumes();
        // The flag is tested before the position, so on a volume without an eject button a click
        // in that corner opens the volume like a click elsewhere on the row.
        if (item->data(0, kDepthRole).toBool() && ejectRect(visualItemRect(item)).contains(event->position().toPoint())) {
            if (index >= 0 && index < volumes.size())
                m_view.m_services.locations.eject(volumes.at(index));
        } else {
            m_view.navigateOrOpenExplorer(path);
        }
        break;
    }
    case Kind::section:
    case Kind::tag:
        break;
    }
}

// The volume row's tool tip is its free space; over its eject button it names the eject.
bool SidebarList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent *>(event)->pos();
        QTreeWidgetItem *item = itemAt(at);
        if (item && kindOf(item) == Kind::volume && item->data(0, kDepthRole).toBool()
            && ejectRect(visualItemRect(item)).contains(at)) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               QStringLiteral("Ejetar ") + item->text(0), viewport());
            // Returning true keeps the base class from showing the row's usual tip, the free
            // space, over the eject button. Elsewhere the event goes on to the base class.
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

// Opens the folder in the explorer. The releases that belong to the double click still go through
// mouseReleaseEvent, where a folder row is toggled. Empty space and other kinds of row do nothing
// here.
void SidebarList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    if (item && kindOf(item) == Kind::folder)
        m_view.navigateOrOpenExplorer(pathOf(item));
}

void SidebarList::contextMenuEvent(QContextMenuEvent *event)
{
    QTreeWidgetItem *item = itemAt(event->pos());
    if (!item)
        return;
    using Entry = ExplorerMenuEntry;
    TabOperations *tabs = &m_view.m_services.tabs;
    FileBrowserSidebarView *view = &m_view;
    // The menu is shown with popup, which returns at once, so its actions run after this method
    // has ended. They capture paths, ids and long-lived objects by value and not the item, which a
    // rebuild may delete while the menu is open.
    const QString path = pathOf(item);
    QList<Entry> entries;
    // Each action keeps its own copy of the target, so the lambda can serve both the folder and
    // the favourite menu. The target may be a file or a folder.
    auto editors = [](const QString &target) {
        return Entry::submenu(
            QStringLiteral("Abrir com..."),
            {Entry::item(QStringLiteral("VS Code"), [target] { ExternalEditorLauncher::open(target, ExternalEditor::vscode); }),
             Entry::item(QStringLiteral("Cursor"), [target] { ExternalEditorLauncher::open(target, ExternalEditor::cursor); })});
    };
    switch (kindOf(item)) {
    case Kind::folder: {
        // The last entry's label is chosen by asking isFavorite while the menu is built; the
        // action itself toggles whatever the state is when it is picked. The Explorer entry here
        // uses navigateOrOpenExplorer and may move the active tab, unlike the same entry for
        // favourites, recents and volumes, which calls openTab.
        FavoritesStore *favorites = &m_view.m_services.favorites;
        entries << Entry::item(QStringLiteral("Terminal"), [tabs, path] { tabs->openTab(TabMode::terminal, path, true); },
                               QStringLiteral("terminal.fill"))
                << Entry::item(QStringLiteral("Explorer"), [view, path] { view->navigateOrOpenExplorer(path); },
                               QStringLiteral("folder.fill"))
                << Entry::item(QStringLiteral("Git"), [tabs, path] { tabs->openTab(TabMode::git, path, true); },
                               QStringLiteral("arrow.triangle.branch"))
                << Entry::separator() << editors(path)
                << Entry::item(QStringLiteral("Gerenciador de Arquivos"), [path] { ExplorerOpener::reveal(path); },
                               QStringLiteral("macwindow"))
                << Entry::separator() << Entry::item(QStringLiteral("Copiar Path"), [path] { copyText(path); })
                << Entry::item(favorites->isFavorite(path) ? QStringLiteral("Remover dos Favoritos")
                                                           : QStringLiteral("Adicionar aos Favoritos"),
                               [favorites, path] { favorites->toggleFavorite(path); });
        break;
    }
    case Kind::favorite: {
        const bool isFolder = item->data(0, kDepthRole).toBool();
        const QUuid id = item->data(0, kIdRole).toUuid();
        const QString name = item->text(0);
        if (isFolder) {
            entries << Entry::item(QStringLiteral("Terminal"), [tabs, path] { tabs->openTab(TabMode::terminal, path, true); },
                                   QStringLiteral("terminal.fill"))
                    << Entry::item(QStringLiteral("Explorer"), [tabs, path] { tabs->openTab(TabMode::explorer, path, true); },
                                   QStringLiteral("folder.fill"))
                    << Entry::item(QStringLiteral("Git"), [tabs, path] { tabs->openTab(TabMode::git, path, true); },
                                   QStringLiteral("arrow.triangle.branch"))
                    << Entry::item(QStringLiteral("Disk Analyzer"), [tabs, path] { tabs->openTab(TabMode::diskAnalyzer, path); },
                                   QStringLiteral("chart.pie.fill"));
        } else {
            // A file cannot be a tab's folder, so Terminal, Explorer and Git open the folder that
            // contains it. For "/home/u/notes.txt" that is "/home/u". The editor and copy entries
            // further down still use the file's own path.
            const QString folder = ExplorerPaths::parentOf(path);
            entries << Entry::item(
                           QStringLiteral("Abrir"),
                           [this, path] {
                               // The kind is looked up when the entry is picked, not when the menu
                               // opens, so a file changed in between is judged as it is now.
                               const auto kind = ExplorerOpener::classify(path);
                               if (kind == ExplorerOpener::OpenKind::document)
                                   ExplorerOpener::openWithDefaultApplication(path);
                               else
                                   QMessageBox::information(this, QStringLiteral("Abrir"),
                                                            ExplorerOpener::refusalText(path, kind));
                           },
                           QStringLiteral("doc"))
                    << Entry::item(QStringLiteral("Terminal"), [tabs, folder] { tabs->openTab(TabMode::terminal, folder, true); },
                                   QStringLiteral("terminal.fill"))
                    << Entry::item(QStringLiteral("Explorer"), [tabs, folder] { tabs->openTab(TabMode::explorer, folder, true); },
                                   QStringLiteral("folder.fill"))
                    << Entry::item(QStringLiteral("Git"), [tabs, folder] { tabs->openTab(TabMode::git, folder, true); },
                                   QStringLiteral("arrow.triangle.branch"));
        }
        FavoritesStore *favorites = &m_view.m_services.favorites;
        entries << editors(path)
                << Entry::item(QStringLiteral("Copiar Path"), [path] { copyText(QDir::cleanPath(path)); })
                << Entry::separator()
                << Entry::item(QStringLiteral("Renomear"), [view, id] { view->startRenamingFavorite(id); })
                << Entry::item(QStringLiteral("Remover dos Favoritos"), [favorites, id] { favorites->remove(id); });
        Q_UNUSED(name);
        break;
    }
    case Kind::recent: {
        RecentDirectoriesStore *recents = &m_view.m_services.recents;
        entries << Entry::item(QStringLiteral("Terminal"), [tabs, path] { tabs->openTab(TabMode::terminal, path, true); },
                               QStringLiteral("terminal.fill"))
                << Entry::item(QStringLiteral("Explorer"), [tabs, path] { tabs->openTab(TabMode::explorer, path, true); },
                               QStringLiteral("folder.fill"))
                << Entry::item(QStringLiteral("Git"), [tabs, path] { tabs->openTab(TabMode::git, path, true); },
                               QStringLiteral("arrow.triangle.branch"))
                << Entry::item(QStringLiteral("Disk Analyzer"), [tabs, path] { tabs->openTab(TabMode::diskAnalyzer, path); },
                               QStringLiteral("chart.pie.fill"))
                << Entry::separator()
                << Entry::item(QStringLiteral("Remover dos Recentes"), [recents, path] { recents->remove(path); });
        break;
    }
    case Kind::trash: {
        SidebarLocationsStore *locations = &m_view.m_services.locations;
        Entry empty = Entry::item(QStringLiteral("Esvaziar Lixeira"), [this, locations] {
            // Emptying the Trash removes everything in it for good: it asks first.
            QMessageBox ask(QMessageBox::Warning, QStringLiteral("Esvaziar Lixeira"),
                            QStringLiteral("Apagar permanentemente todos os itens da Lixeira?\nEsta ação não pode ser desfeita."),
                            QMessageBox::NoButton, this);
            QPushButton *confirm = ask.addButton(QStringLiteral("Esvaziar Lixeira"), QMessageBox::DestructiveRole);
            ask.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
            ask.exec();
            // Only the destructive button empties the Trash; Cancel or closing the dialog leaves
            // it alone. exec blocks until there is an answer, so the dialog can live on the stack.
            if (ask.clickedButton() == static_cast<QAbstractButton *>(confirm))
                locations->emptyTrash();
        });
        empty.destructive = true;
        // The entry depends on the count from the last refreshTrashCount, not on a fresh look at
        // the folder. Until the first count arrives, or when the folder cannot be listed, it
        // follows whatever count is held.
        empty.enabled = m_view.m_trashCount > 0;
        entries << Entry::item(QStringLiteral("Abrir no explorador"), [view, path] { view->navigateOrOpenExplorer(path); })
                << Entry::separator() << empty;
        break;
    }
    case Kind::volume:
        entries << Entry::item(QStringLiteral("Explorer"), [tabs, path] { tabs->openTab(TabMode::explorer, path, true); },
                               QStringLiteral("folder.fill"))
                << Entry::item(QStringLiteral("Terminal"), [tabs, path] { tabs->openTab(TabMode::terminal, path, true); },
                               QStringLiteral("terminal.fill"))
                << Entry::item(QStringLiteral("Analisar Espaço em Disco"),
                               [tabs, path] { tabs->openTab(TabMode::diskAnalyzer, path); }, QStringLiteral("chart.pie.fill"));
        break;
    case Kind::section:
    case Kind::tag:
        // Headers and tags have no menu; leaving here avoids showing an empty one.
        return;
    }
    // The menu is shown without waiting, so it cannot live on the stack. It deletes itself when
    // closed, and the list is passed along when it is made.
    QMenu *menu = ExplorerMenu::toMenu(entries, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- The sidebar --------------------------------------------------------------------------------

FileBrowserSidebarView::FileBrowserSidebarView(Services services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    // The order of the steps below matters. build creates the column whose width
    // restoreSidebarState sets, and the saved root must be in place before rebuildSections makes
    // the root row, because later rebuilds keep that row. Opening the tree down to the active
    // folder is left to showEvent.
    setObjectName(QStringLiteral("fileBrowserSidebar"));
    m_root = QDir::cleanPath(QDir::homePath());
    build();
    restoreSidebarState();
    m_active = FileBrowserSidebarLogic::activeTabDirectory(m_services.tabList.activeTab());

    // The selected tab's folder: another tab selected, the selected tab's record changed
    // (a cd, an explorer moving on), or a whole new list.
    TabListState &tabList = m_services.tabList;
    connect(&tabList, &TabListState::activeTabIdChanged, this, &FileBrowserSidebarView::followActiveTab);
    connect(&tabList, &TabListState::tabsReset, this, &FileBrowserSidebarView::followActiveTab);
    // Changes in other tabs are ignored; only the selected tab's record can move the highlight.
    connect(&tabList, &TabListState::tabChanged, this, [this](const QUuid &id) {
        if (id == m_services.tabList.activeTabId())
            followActiveTab();
    });
    connect(&m_services.favorites, &FavoritesStore::favoritesChanged, this, &FileBrowserSidebarView::rebuildSections);
    connect(&m_services.recents, &RecentDirectoriesStore::recentsChanged, this, &FileBrowserSidebarView::rebuildSections);
    connect(&m_services.locations, &SidebarLocationsStore::volumesChanged, this, &FileBrowserSidebarView::rebuildSections);
    // A message is shown only when there is an error to show, but the Trash is counted in both
    // cases, since this signal also comes when the error is cleared.
    connect(&m_services.locations, &SidebarLocationsStore::lastErrorChanged, this, [this] {
        if (const auto error = m_services.locations.lastError())
            m_services.panels.showTransientStatus(*error);
        refreshTrashCount();
    });
    connect(&m_services.fileOperations, &FileOperationCenter::fileOperationsDidChange, this,
            &FileBrowserSidebarView::refreshTrashCount);
    rebuildSections();
    refreshActiveLine();
}

FileBrowserSidebarView::~FileBrowserSidebarView() = default;

// Builds the fixed widgets once: the header, the button strip, the active-folder line and the
// list, stacked in a column. It creates no rows; rebuildSections does. Colours and fonts are taken
// from the theme here and are not set again by the other methods.
void FileBrowserSidebarView::build()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_column = new QWidget(this);
    m_column->setFixedWidth(int(m_width));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(m_column);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    headerRow->setSpacing(6);
    auto *icon = new QLabel(header);
    icon->setPixmap(symbolPixmap(QStringLiteral("folder.fill"), 11, OrvTheme::accent(), devicePixelRatioF()));
    headerRow->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Explorer"), header);
    title->setFont(scaledFont(font(), 12, QFont::DemiBold));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("sidebarClose"));
    close->setAutoRaise(true);
    close->setIcon(symbolIcon(QStringLiteral("xmark"), withAlpha(OrvTheme::textSecondary(), 0.6)));
    close->setIconSize(QSize(10, 10));
    close->setFixedSize(20, 20);
    close->setToolTip(QStringLiteral("Fechar Explorer"));
    close->setAccessibleName(close->toolTip());
    // The button only changes the shared panel state; the sidebar does not hide itself here.
    connect(close, &QToolButton::clicked, this, [this] { m_services.panels.setIsShowingFileBrowser(false); });
    headerRow->addWidget(close);
    column->addWidget(header);

    auto *strip = new QWidget(m_column);
    strip->setObjectName(QStringLiteral("sidebarStrip"));
    strip->setFixedHeight(28);
    // A plain widget does not paint its palette's window colour unless it fills its background, so
    // the tint set below depends on this.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, withAlpha(OrvTheme::surface(), 0.4));
    strip->setPalette(palette);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(10, 0, 10, 0);
    stripRow->setSpacing(2);
    QToolButton *reveal = stripButton(QStringLiteral("scope"), QStringLiteral("Mostrar pasta ativa"), strip);
    connect(reveal, &QToolButton::clicked, this, &FileBrowserSidebarView::revealActiveFolder);
    QToolButton *expand = stripButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Expandir tudo"), strip);
    connect(expand, &QToolButton::clicked, this, &FileBrowserSidebarView::expandAll);
    QToolButton *collapse = stripButton(QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("Recolher tudo"), strip);
    connect(collapse, &QToolButton::clicked, this, &FileBrowserSidebarView::collapseAll);
    QToolButton *refresh = stripButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Atualizar"), strip);
    connect(refresh, &QToolButton::clicked, this, &FileBrowserSidebarView::refreshTree);
    stripRow->addWidget(reveal);
    stripRow->addWidget(expand);
    stripRow->addWidget(collapse);
    stripRow->addStretch(1);
    stripRow->addWidget(refresh);
    column->addWidget(strip);

    m_activeLine = new QPushButton(m_column);
    m_activeLine->setObjectName(QStringLiteral("activeFolderLine"));
    m_activeLine->setFlat(true);
    m_activeLine->setCursor(Qt::PointingHandCursor);
    m_activeLine->setContextMenuPolicy(Qt::CustomContextMenu);
    // The border and background are written with their alpha as #AARRGGBB; the plain name() form
    // would drop it and make both solid. The text colour needs no alpha and uses the short form.
    m_activeLine->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 5px 10px; border: none; border-left: 2px solid %1;"
                       " background: %2; color: %3; }")
            .arg(withAlpha(OrvTheme::accent(), 0.4).name(QColor::HexArgb),
                 withAlpha(OrvTheme::accent(), 0.1).name(QColor::HexArgb), OrvTheme::accent().name()));
    m_activeLine->setIcon(symbolIcon(QStringLiteral("scope"), OrvTheme::accent()));
    m_activeLine->setIconSize(QSize(9, 9));
    m_activeLine->setFont(scaledFont(font(), 11, QFont::DemiBold));
    connect(m_activeLine, &QPushButton::clicked, this, &FileBrowserSidebarView::revealActiveFolder);
    connect(m_activeLine, &QPushButton::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!m_active)
            return;
        // Copied because the menu stays open after this handler returns, while m_active can change
        // with the tab. The entries act on the folder the menu was opened for.
        const QString folder = *m_active;
        using Entry = ExplorerMenuEntry;
        QMenu *menu = ExplorerMenu::toMenu(
            {Entry::item(QStringLiteral("Copiar path"), [folder] { copyText(folder); }),
             Entry::item(QStringLiteral("Copiar como ~/…"),
                         [folder] {
                             copyText(PathPasteboard::string(folder, PathPasteboard::Format::homeRelativePath,
                                                             ExplorerPaths::home()));
                         }),
             Entry::item(QStringLiteral("Abrir no Gerenciador de Arquivos"), [folder] { ExplorerOpener::reveal(folder); })},
            this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_activeLine->mapToGlobal(at));
    });
    column->addWidget(m_activeLine);
    column->addWidget(dividerLine(Qt::Horizontal, m_column));

    m_list = new SidebarList(*this, m_column);
    column->addWidget(m_list, 1);
    row->addWidget(m_column);
    // The handle stands beside the column, not in it, so the stored width is the column's alone
    // and the sidebar is 5 pixels wider.
    row->addWidget(new ResizeHandle(*this, this));
}

void FileBrowserSidebarView::paintEvent(QPaintEvent *)
{
    // The list's viewport is set not to fill its own background, so the colour painted here is the
    // ground under the rows.
    QPainter p(this);
    p.fillRect(rect(), OrvTheme::bg());
}

void FileBrowserSidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window returns;
    // the folders and the Trash are brought up to date only when the program itself shows the
    // sidebar.
    if (event->spontaneous())
        return;
    expandToActiveTab();
    refreshTrashCount();
}

// ---- Following the active tab -----------------------------------------------------------------

void FileBrowserSidebarView::followActiveTab()
{
    const std::optional<QString> next = FileBrowserSidebarLogic::activeTabDirectory(m_services.tabList.activeTab());
    const std::optional<QString> before = m_active;
    // Stored before the calls below, which read m_active, while the old value is kept to tell a
    // real move from another change to the tab's record.
    m_active = next;
    refreshActiveLine();
    expandToActiveTab();
    // The tree is expanded on each call, but the flash and the scrolling are kept for a different
    // folder. Otherwise a new title on the same tab would pull the list away from where the user
    // had scrolled it.
    if (next != before) {
        m_list->viewport()->update();
        if (next) {
            // The row exists only if the folders above it were already listed. For a folder whose
            // levels are just being read there is nothing to flash yet, and the step is skipped.
            if (QTreeWidgetItem *row = m_list->folderItem(*next))
                m_list->pulse(row);
            // The levels opened above are listed on a worker thread; the wait of 250 ms gives
            // their rows time to appear. If the row is still missing then, scrollToFolder does
            // nothing.
            QTimer::singleShot(250, this, [this, path = *next] { scrollToFolder(path, false); });
        }
    }
}

void FileBrowserSidebarView::refreshActiveLine()
{
    m_activeLine->setVisible(m_active.has_value());
    if (!m_active)
        return;
    const QString name = ExplorerPaths::lastComponent(*m_active);
    const QString shown = FileBrowserSidebarLogic::displayPath(*m_active, ExplorerPaths::home());
    m_activeLine->setText(name + QStringLiteral("   ") + shown);
    m_activeLine->setToolTip(QStringLiteral("Aba ativa: ") + *m_active + QStringLiteral("\nClique para focar no sidebar"));
    m_activeLine->setAccessibleDescription(QStringLiteral("Aba ativa: ") + *m_active +
                                           QStringLiteral(". Clique para focar no sidebar"));
}

// Adds the levels from the root down to the active folder, that folder included, and closes
// nothing the user has opened. It does nothing without an active folder or when the folder lies
// outside the root.
void FileBrowserSidebarView::expandToActiveTab()
{
    const QStringList paths = FileBrowserSidebarLogic::expansionFor(m_root, m_active);
    if (paths.isEmpty())
        return;
    QSet<QString> expanded = m_expanded;
    for (const QString &path : paths)
        expanded.insert(path);
    setExpandedFolders(expanded);
}

void FileBrowserSidebarView::revealActiveFolder()
{
    // A folder outside the root has no row in this tree, so the request ends here, before the
    // signal is sent.
    if (!m_active || FileBrowserSidebarLogic::expansionFor(m_root, m_active).isEmpty())
        return;
    expandToActiveTab();
    const QString path = *m_active;
    Q_EMIT revealRequested(path);
    QTimer::singleShot(250, this, [this, path] { scrollToFolder(path, true); });
}

// The second argument is unused. A row that has not been loaded is ignored, so the timers may call
// this without checking first.
void FileBrowserSidebarView::scrollToFolder(const QString &path, bool)
{
    if (QTreeWidgetItem *row = m_list->folderItem(path))
        m_list->scrollToItem(row, QAbstractItemView::PositionAtTop);
}

void FileBrowserSidebarView::expandAll()
{
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // The result is merged into the set as it is when the read ends, so folders opened or
        // closed in the meantime are respected, apart from those the result itself opens. Folders
        // already open below the depth limit stay open.
        QSet<QString> expanded = m_expanded;
        for (const QString &path : watcher->result())
            expanded.insert(path);
        setExpandedFolders(expanded);
    });
    watcher->setFuture(QtConcurrent::run(&FileBrowserSidebarLogic::expandAllPaths, m_root));
}

// Closes everything, the root included. The root's listing stays attached, unlike after a click
// that closes a single row, so opening it again shows the rows already read.
void FileBrowserSidebarView::collapseAll()
{
    setExpandedFolders({});
}

void FileBrowserSidebarView::refreshTree()
{
    setExpandedFolders({});
    expandToActiveTab();
}

// Changes to the open folders made while the sidebar runs pass through here. An equal set returns
// early, which spares a save and a signal. The set is stored before applyExpansion because that
// method reads it back from the view.
void FileBrowserSidebarView::setExpandedFolders(const QSet<QString> &folders)
{
    if (folders == m_expanded)
        return;
    m_expanded = folders;
    m_list->applyExpansion();
    persistSidebarState();
    Q_EMIT expandedFoldersChanged();
}

// The limits are the caller's task; ResizeHandle passes a value already clamped by draggedWidth.
// The column shows whole pixels, 220.7 as 220, but the fraction stays in m_width, so a slow drag
// made of small steps is not lost to rounding.
void FileBrowserSidebarView::setSidebarWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    m_column->setFixedWidth(int(width));
    persistSidebarState();
}

// ---- Saved state ---------------------------------------------------------------------------------

void FileBrowserSidebarView::restoreSidebarState()
{
    const std::optional<SidebarState> saved = m_services.persistence.loadSidebarState();
    if (!saved)
        return;
    // While this is set persistSidebarState returns at once, so a half-restored state cannot
    // overwrite the saved one. The expanded set is written directly and not through
    // setExpandedFolders, because the list has no rows yet; rebuildSections applies it later.
    m_restoring = true;
    m_expanded = QSet<QString>(saved->expandedFolders.cbegin(), saved->expandedFolders.cend());
    if (saved->sidebarWidth > 0)
        m_width = saved->sidebarWidth;
    m_column->setFixedWidth(int(m_width));
    // A saved root that no longer exists is skipped and the home folder set by the constructor
    // stays. A saved width of 0 or less likewise leaves the present width.
    if (!saved->rootPath.isEmpty() && QFileInfo::exists(saved->rootPath))
        m_root = QDir::cleanPath(saved->rootPath);
    m_restoring = false;
    // Writes back what was really taken over, for example the home folder in place of a root that
    // has disappeared.
    persistSidebarState();
}

void FileBrowserSidebarView::persistSidebarState()
{
    if (m_restoring)
        return;
    SidebarState state;
    state.expandedFolders = QStringList(m_expanded.cbegin(), m_expanded.cend());
    // A QSet has no fixed order; sorting makes equal states save as equal lists.
    state.expandedFolders.sort();
    state.sidebarWidth = m_width;
    state.rootPath = m_root;
    m_services.persistence.saveSidebarState(state);
}

// ---- Navigation ------------------------------------------------------------------------------------

void FileBrowserSidebarView::navigateOrOpenExplorer(const QString &path)
{
    // The decision is made in explorerTarget from the present tabs; this method only carries it
    // out. Going to an existing tab and opening a new one are the same openTab call with the same
    // arguments.
    const auto target = FileBrowserSidebarLogic::explorerTarget(path, m_services.tabs.tabs(), m_services.tabs.activeTab(),
                                                                ExplorerPaths::home());
    using K = FileBrowserSidebarLogic::ExplorerTarget::Kind;
    switch (target.kind) {
    case K::selectExisting:
    case K::openNew:
        m_services.tabs.openTab(TabMode::explorer, path, false);
        return;
    case K::moveActiveTab:
        // The folder and the title change together, so the tab does not keep the name of the
        // folder it left. The lambda borrows path by reference and must have run by the time this
        // method returns.
        m_services.tabs.modifyActiveTab([&path](TerminalTab &tab) {
            tab.currentDirectory = path;
            tab.title = ExplorerPaths::lastComponent(path);
        });
        return;
    }
}

// ---- Sections ----------------------------------------------------------------------------------------

QStringList FileBrowserSidebarView::sectionRows(const QString &title) const
{
    QStringList rows;
    if (QTreeWidgetItem *section = m_list->section(title)) {
        for (int i = 0; i < section->childCount(); ++i)
            rows << section->child(i)->text(0);
    }
    return rows;
}

void FileBrowserSidebarView::refreshTrashCount()
{
    const QString trash = m_services.locations.trashPath();
    auto *watcher = new QFutureWatcher<int>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const int count = watcher->result();
        // An unchanged count ends here, which spares a rebuild after file operations that did not
        // touch the Trash. A new count is stored first, because rebuildSections reads it for the
        // symbol and the number.
        if (count == m_trashCount)
            return;
        m_trashCount = count;
        rebuildSections();
    });
    watcher->setFuture(QtConcurrent::run(&FileBrowserSidebarLogic::trashCount, trash));
}

void FileBrowserSidebarView::rebuildSections()
{
    // Deleting rows shortens the list and can move the scroll bar, so its position is kept here
    // and put back after the rows have been made and expanded.
    const int scroll = m_list->verticalScrollBar()->value();
    // The folder tree keeps its rows; the other sections are made again.
    QTreeWidgetItem *pastas = m_list->section(QStringLiteral("Pastas"));
    // Only the first call gets in here. The root row is made once from m_root, and its children
    // come later through applyExpansion.
    if (!pastas) {
        pastas = new QTreeWidgetItem(m_list, {QStringLiteral("Pastas")});
        pastas->setData(0, SidebarList::kKindRole, int(Kind::section));
        pastas->setFlags(Qt::ItemIsEnabled);
        auto *root = new QTreeWidgetItem(pastas, {ExplorerPaths::lastComponent(m_root)});
        root->setData(0, SidebarList::kKindRole, int(Kind::folder));
        root->setData(0, SidebarList::kPathRole, m_root);
        root->setData(0, SidebarList::kDepthRole, 0);
        root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        // addFolderChildren marks only the rows it adds, and the root is not one of them, so its
        // ".git" is looked up here.
        root->setData(0, SidebarList::kGitRole, QFileInfo::exists(m_root + QStringLiteral("/.git")));
        pastas->setExpanded(true);
    }
    // The folder section is created first and so stays at index 0; everything after it is deleted.
    // Code that adds a section before it would break this loop.
    while (m_list->topLevelItemCount() > 1)
        delete m_list->takeTopLevelItem(1);
    auto section = [this](const QString &title) {
        auto *item = new QTreeWidgetItem(m_list, {title});
        item->setData(0, SidebarList::kKindRole, int(Kind::section));
        item->setFlags(Qt::ItemIsEnabled);
        return item;
    };
    // The symbol is stored as a name, which the delegate turns into a picture at paint time. Rows
    // start out draggable; volumes and tags take that back below.
    auto row = [](QTreeWidgetItem *parent, Kind kind, const QString &text, const QString &path, const QString &symbol) {
        auto *item = new QTreeWidgetItem(parent, {text});
        item->setData(0, SidebarList::kKindRole, int(kind));
        item->setData(0, SidebarList::kPathRole, path);
        item->setData(0, Qt::DecorationRole, symbol);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        return item;
    };

    QTreeWidgetItem *favorites = section(QStringLiteral("Favoritos"));
    for (const FavoriteItem &favorite : m_services.favorites.favorites()) {
        QTreeWidgetItem *item = row(favorites, Kind::favorite, favorite.name, favorite.path, favorite.icon);
        item->setData(0, SidebarList::kDepthRole, favorite.isDirectory);
        item->setData(0, SidebarList::kIdRole, favorite.id);
        // The rename field belongs to the rebuilt row: the list is rebuilt with the id set to show
        // it, and rebuilt without the id to remove it.
        if (m_renamingFavorite == favorite.id) {
            auto *field = new QLineEdit(favorite.name);
            field->setObjectName(QStringLiteral("favoriteRenameField"));
            field->setPlaceholderText(QStringLiteral("Nome"));
            field->setFont(scaledFont(font(), 12));
            // Later: the field goes with the rows it belongs to.
            connect(field, &QLineEdit::returnPressed, this, [this, field] {
                // The text is read now, since the field may be gone when the delayed call runs.
                const QString text = field->text();
                QTimer::singleShot(0, this, [this, text] { commitFavoriteRename(text); });
            });
            // Lets eventFilter catch Escape, for which QLineEdit has no signal of its own.
            field->installEventFilter(this);
            m_list->setItemWidget(item, 0, field);
            // Focus waits for the next turn of the event loop, when the rows below have been added
            // too. The field is the context object, so the call is dropped if another rebuild
            // deletes it first.
            QTimer::singleShot(0, field, [field] {
                field->setFocus(Qt::OtherFocusReason);
                field->selectAll();
            });
        }
    }
    const QList<RecentDirectory> recents = m_services.recents.recents();
    if (!recents.isEmpty()) {
        QTreeWidgetItem *recentSection = section(QStringLiteral("Recentes"));
        // At most 8 are shown; a list of 5 gives 5 rows. With no recent folders the header is left
        // out as well.
        for (const RecentDirectory &recent : recents.mid(0, FileBrowserSidebarLogic::kShownRecents))
            row(recentSection, Kind::recent, recent.name, recent.path, QStringLiteral("clock"));
    }
    QTreeWidgetItem *places = section(QStringLiteral("Locais"));
    // The cloud folder is entered as a favourite with the folder flag set, so it is drawn in the
    // accent colour and a click opens it in an explorer tab.
    if (const auto cloud = m_services.locations.cloudDrivePath())
        row(places, Kind::favorite, QStringLiteral("iCloud Drive"), *cloud, QStringLiteral("icloud"))
            ->setData(0, SidebarList::kDepthRole, true);
    const QString trash = m_services.locations.trashPath();
    if (!trash.isEmpty()) {
        QTreeWidgetItem *item = row(places, Kind::trash, QStringLiteral("Lixeira"), trash,
                                    m_trashCount > 0 ? QStringLiteral("trash.fill") : QStringLiteral("trash"));
        if (m_trashCount > 0)
            item->setData(0, Qt::ToolTipRole, QString::number(m_trashCount));
    }
    const auto volumes = m_services.locations.volumes();
    if (!volumes.isEmpty()) {
        QTreeWidgetItem *volumeSection = section(QStringLiteral("Volumes"));
        // The position is stored as the row's id, and mouseReleaseEvent uses it to find the volume
        // to eject. Favourites keep a QUuid in the same role, so the kind must be known before
        // reading it.
        for (int i = 0; i < volumes.size(); ++i) {
            const auto &volume = volumes.at(i);
            QTreeWidgetItem *item = row(volumeSection, Kind::volume, volume.name, volume.mountPoint,
                                        FileBrowserSidebarLogic::volumeSymbol(volume));
            item->setData(0, Qt::ToolTipRole, FileBrowserSidebarLogic::freeSpaceText(volume));
            item->setData(0, SidebarList::kDepthRole, FileBrowserSidebarLogic::offersEject(volume));
            item->setData(0, SidebarList::kIdRole, i);
            item->setFlags(Qt::ItemIsEnabled);
        }
    }
    QTreeWidgetItem *tags = section(QStringLiteral("Tags"));
    for (const MacOSTag &tag : MacOSTag::allTags()) {
        // The id goes into the path slot, where the delegate picks up the tag's colour.
        QTreeWidgetItem *item = row(tags, Kind::tag, tag.name, tag.id, QString());
        item->setFlags(Qt::ItemIsEnabled);
    }
    // This opens the section headers, but also every folder row. applyExpansion must come after
    // it, to close the folders that are not in the set.
    m_list->expandAll();
    m_list->applyExpansion();
    m_list->verticalScrollBar()->setValue(scroll);
}

bool FileBrowserSidebarView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->objectName() == u"favoriteRenameField" &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Delayed because cancelling rebuilds the rows and deletes the field, which is still
        // handling this key press. Returning true stops Escape from travelling on, for example to
        // a dialog or window that would close on it.
        QTimer::singleShot(0, this, &FileBrowserSidebarView::cancelFavoriteRename);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Only notes the id; the rebuild puts the field on the matching row. An id that no favourite has
// leaves the rows without a field.
void FileBrowserSidebarView::startRenamingFavorite(const QUuid &id)
{
    m_renamingFavorite = id;
    rebuildSections();
}

void FileBrowserSidebarView::commitFavoriteRename(const QString &text)
{
    if (m_renamingFavorite)
        m_services.favorites.rename(*m_renamingFavorite, text);
    // Cleared after the rename, which needs the id. If the store's change signal already rebuilt
    // the list, the id was still set and the field came back, so the rebuild after this line is
    // the one that removes it.
    m_renamingFavorite.reset();
    rebuildSections();
}

void FileBrowserSidebarView::cancelFavoriteRename()
{
    m_renamingFavorite.reset();
    rebuildSections();
}

} // namespace orv

#include "moc_FileBrowserSidebarView.cpp"
