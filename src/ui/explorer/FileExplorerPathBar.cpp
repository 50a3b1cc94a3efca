/*
 * Shows the folder being browsed as a row of clickable segments and swaps that row for a text
 * field while a path is being typed. A segment reports a click as navigateRequested, opens the
 * actions menu on a context click and passes dropped files to the drop handler; the bar itself
 * never changes folder, it is redrawn when setPath brings a new one. In edit mode typed text
 * starts a background listing, whose result fills a suggestion popup that belongs to the window.
 * The path, suggestions, highlight and generation counter are shared by all editing steps, and
 * refreshPopup draws the popup from them, so callers change that state first and refresh last.
 */
#include "ui/explorer/FileExplorerPathBar.h"

#include "ui/base/KeyMapping.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/ExplorerItemChrome.h"
#include "ui/explorer/ExplorerPaths.h"
#include "ui/explorer/FileExplorerPathBarLogic.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

// Takes the family from the system's fixed-width font but the size from scaledFont, so the path
// text scales along with the base font that is passed in.
QFont pathBarMonoFont(const QFont &base, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaledFont(base, points).pointSizeF());
    font.setWeight(weight);
    return font;
}

// One breadcrumb segment: its name on a rounded chip; a drop target for files.
class PathSegment final : public QWidget {
public:
    // The font has to be set before the measuring, because the current segment is demi-bold and
    // needs its own metrics. The chip is then fixed at the text size plus 6 pixels left and right
    // and 4 above and below: a 40 by 14 name gives 52 by 22.
    PathSegment(const FileExplorerPathBarLogic::Component &component, bool current, bool acceptsDrops,
                QWidget *parent)
        : QWidget(parent), m_component(component), m_current(current)
    {
        setObjectName(QStringLiteral("pathSegment"));
        setAcceptDrops(acceptsDrops);
        setCursor(Qt::PointingHandCursor);
        setToolTip(component.path);
        // A painted chip: its role and name for screen readers.
        setAccessibleName(component.name.isEmpty() ? component.path : component.name);
        setAccessibleDescription(component.path);
        setFont(pathBarMonoFont(font(), 11, current ? QFont::DemiBold : QFont::Normal));
        const QSize text = QFontMetrics(font()).size(Qt::TextSingleLine, component.name);
        setFixedSize(text.width() + 12, text.height() + 8);
    }

    // Hooks filled in by rebuildSegments; an unset one makes its event do nothing. onDrop gets the
    // dropped paths and whether they come from this application, and answers whether the drop was
    // taken.
    std::function<void()> onClick;
    std::function<void(const QPoint &)> onMenu;
    std::function<bool(const QStringList &, bool)> onDrop;
    const FileExplorerPathBarLogic::Component &component() const { return m_component; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath chip;
        // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
        // widget, where it would otherwise be cut at the edges.
        chip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        QColor text = OrvTheme::textSecondary();
        // The drop highlight is tested first, so it wins over the current-folder look; a segment
        // that is neither gets plain secondary text without a chip.
        if (m_dropTarget) {
            p.fillPath(chip, OrvTheme::accent());
            p.setPen(QPen(OrvTheme::accent(), 1));
            p.drawPath(chip);
            text = Qt::white;
        } else if (m_current) {
            p.fillPath(chip, OrvTheme::surfaceHover());
            text = OrvTheme::textPrimary();
        }
        p.setPen(text);
        p.drawText(rect(), Qt::AlignCenter, m_component.name);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and only while the pointer is still over the chip, so a press can be
        // called off by moving away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (onMenu)
            onMenu(event->globalPos());
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Leaving the event unaccepted refuses the drag, so no highlight appears and no drop
        // follows for data without files.
        if (!ExplorerItemChrome::carriesFiles(event->mimeData()))
            return;
        m_dropTarget = true;
        setToolTip(QStringLiteral("Soltar para mover para ") + m_component.path);
        update();
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { clearDropTarget(); }
    void dropEvent(QDropEvent *event) override
    {
        // The highlight goes first, whatever the handler answers; no leave event follows a drop,
        // so nothing else would clear it. The drop is accepted only when the handler returns true.
        clearDropTarget();
        if (onDrop && onDrop(ExplorerItemChrome::droppedPaths(event->mimeData()),
                             ExplorerItemChrome::isFromThisApplication(event->mimeData())))
            event->acceptProposedAction();
    }

private:
    void clearDropTarget()
    {
        m_dropTarget = false;
        setToolTip(m_component.path);
        update();
    }

    FileExplorerPathBarLogic::Component m_component;
    bool m_current = false;
    bool m_dropTarget = false;
};

// The help text doubles as the accessible name, since the button shows an icon only. Callers may
// override the 24-pixel size, as the close button does.
QToolButton *iconButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, OrvTheme::textSecondary()));
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(24, 24);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

} // namespace

// ---- PathTextField ------------------------------------------------------------------

bool PathTextField::event(QEvent *event)
{
    // Tab would move the focus away before keyPressEvent sees it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        // Returning true ends the event here, so Tab leaves the focus in the field even when there
        // is no suggestion to accept. Shift+Tab arrives as Key_Backtab and keeps its normal
        // behaviour.
        Q_EMIT tabRequested();
        return true;
    }
    return QLineEdit::event(event);
}

void PathTextField::keyPressEvent(QKeyEvent *event)
{
    // The keys taken here return without reaching QLineEdit, so the bar alone decides what they
    // do; the arrows send +1 for down and -1 for up. Everything else is ordinary text editing.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT commitRequested();
        return;
    case Qt::Key_Escape:
        Q_EMIT cancelRequested();
        return;
    case Qt::Key_Down:
        Q_EMIT arrowRequested(1);
        return;
    case Qt::Key_Up:
        Q_EMIT arrowRequested(-1);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

// ---- FileExplorerPathBar ----------------------------------------------------------------

FileExplorerPathBar::FileExplorerPathBar(TabOperations &tabs, bool showsEdit, QWidget *parent)
    : QWidget(parent), m_tabs(tabs), m_showsEdit(showsEdit)
{
    setObjectName(QStringLiteral("fileExplorerPathBar"));
    auto *stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // The bar holds two rows in one layout, this one and the edit row, and exactly one is visible:
    // beginEditing and cancelEditing swap them.
    m_normalRow = new QWidget(this);
    auto *normal = new QHBoxLayout(m_normalRow);
    normal->setContentsMargins(0, 2, 4, 2);
    normal->setSpacing(0);
    m_strip = new QScrollArea(m_normalRow);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the segment widget grow to fill the viewport when the path is short, so the empty space
    // to the right belongs to it as well.
    m_strip->setWidgetResizable(true);
    m_strip->viewport()->setAutoFillBackground(false);
    m_segments = new QWidget;
    m_segments->setAutoFillBackground(false);
    m_segmentRow = new QHBoxLayout(m_segments);
    m_segmentRow->setContentsMargins(8, 0, 8, 0);
    m_segmentRow->setSpacing(2);
    m_strip->setWidget(m_segments);
    // Both widgets are watched, because a double-click may be delivered to the segment widget or
    // to the viewport behind it.
    m_strip->viewport()->installEventFilter(this);
    m_segments->installEventFilter(this);
    normal->addWidget(m_strip, 1);

    m_actions = iconButton(QStringLiteral("doc.on.doc"), KeyMapping::nativeShortcutText(QStringLiteral("Copiar path (⌘⇧C)")), m_normalRow);
    connect(m_actions, &QToolButton::clicked, this, [this] {
        // The target is read at click time: the trailing file if one is set, otherwise the folder
        // shown. That is why setTrailingFile only has to store its value.
        const bool file = m_trailingFile.has_value();
        showActionsMenu(file ? *m_trailingFile : m_path, !file,
                        m_actions->mapToGlobal(QPoint(0, m_actions->height())));
    });
    normal->addWidget(m_actions);
    m_pencil = iconButton(QStringLiteral("pencil"), KeyMapping::nativeShortcutText(QStringLiteral("Editar path (⌘L)")), m_normalRow);
    m_pencil->setVisible(showsEdit);
    connect(m_pencil, &QToolButton::clicked, this, &FileExplorerPathBar::beginEditing);
    normal->addWidget(m_pencil);
    stack->addWidget(m_normalRow);

    m_editRow = new QWidget(this);
    m_editRow->setFixedHeight(28);
    auto *edit = new QHBoxLayout(m_editRow);
    edit->setContentsMargins(8, 0, 4, 0);
    edit->setSpacing(4);
    auto *folder = new QLabel(m_editRow);
    folder->setPixmap(symbolPixmap(QStringLiteral("folder.fill"), 10, OrvTheme::accent(), devicePixelRatioF()));
    edit->addWidget(folder);
    m_field = new PathTextField(m_editRow);
    m_field->setObjectName(QStringLiteral("pathField"));
    m_field->setFrame(false);
    m_field->setFont(pathBarMonoFont(font(), 11));
    // textEdited fires for typing only, not for setText. Filling the field from code therefore
    // starts no listing, which beginEditing, acceptSuggestion and the popup click rely on.
    connect(m_field, &QLineEdit::textEdited, this, &FileExplorerPathBar::textChanged);
    connect(m_field, &PathTextField::commitRequested, this, &FileExplorerPathBar::commit);
    connect(m_field, &PathTextField::cancelRequested, this, &FileExplorerPathBar::cancelEditing);
    connect(m_field, &PathTextField::tabRequested, this, &FileExplorerPathBar::acceptSuggestion);
    connect(m_field, &PathTextField::arrowRequested, this, &FileExplorerPathBar::moveHighlight);
    edit->addWidget(m_field, 1);
    QToolButton *close = iconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Cancelar edição do path"), m_editRow);
    close->setFixedSize(20, 20);
    connect(close, &QToolButton::clicked, this, &FileExplorerPathBar::cancelEditing);
    edit->addWidget(close);
    m_editRow->hide();
    stack->addWidget(m_editRow);

    setFixedHeight(30);
}

FileExplorerPathBar::~FileExplorerPathBar()
{
    // The popup is a child of the window, not of the bar, so it would not go away with the bar's
    // own children.
    delete m_popup;
}

void FileExplorerPathBar::setPath(const QString &folder)
{
    // An unchanged folder keeps its segments, which saves deleting and building every widget
    // again.
    if (folder == m_path)
        return;
    m_path = folder;
    rebuildSegments();
}

void FileExplorerPathBar::setTrailingFile(const std::optional<QString> &file)
{
    m_trailingFile = file;
}

void FileExplorerPathBar::setDropHandler(DropHandler handler)
{
    m_dropHandler = std::move(handler);
    // Whether a segment accepts drops is fixed when it is built, so a handler set later takes
    // effect only through new segments.
    rebuildSegments();
}

QStringList FileExplorerPathBar::segmentTitles() const
{
    QStringList titles;
    // The cast relies on the object name: within the strip, only PathSegment carries
    // "pathSegment". The chevrons are left out for the same reason.
    for (auto *segment : m_segments->findChildren<QWidget *>(QStringLiteral("pathSegment")))
        titles << static_cast<PathSegment *>(segment)->component().name;
    return titles;
}

void FileExplorerPathBar::rebuildSegments()
{
    // Taking an item out of a layout deletes neither it nor its widget, so both are deleted here.
    // The closing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_segmentRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto components = FileExplorerPathBarLogic::components(m_path, ExplorerPaths::home());
    // Cleaned so that the comparison below ignores a trailing slash: "/data/docs/" becomes
    // "/data/docs".
    const QString current = QDir::cleanPath(m_path);
    for (qsizetype i = 0; i < components.size(); ++i) {
        const auto &component = components.at(i);
        if (i > 0) {
            auto *chevron = new QLabel(m_segments);
            chevron->setPixmap(symbolPixmap(QStringLiteral("chevron.right"), 8,
                                            withAlpha(OrvTheme::textSecondary(), 0.5), devicePixelRatioF()));
            m_segmentRow->addWidget(chevron);
        }
        const bool isCurrent = component.path == current;
        // The current folder takes no drops, and without a handler no segment does.
        auto *segment = new PathSegment(component, isCurrent, m_dropHandler && !isCurrent, m_segments);
        // A copy for the lambdas, which outlive the local component list.
        const QString path = component.path;
        segment->onClick = [this, path] { Q_EMIT navigateRequested(path); };
        segment->onMenu = [this, path](const QPoint &at) { showActionsMenu(path, true, at); };
        segment->onDrop = [this, path](const QStringList &paths, bool internal) {
            return m_dropHandler ? m_dropHandler(path, paths, internal) : false;
        };
        m_segmentRow->addWidget(segment);
    }
    // Takes up the spare width, keeping the segments packed to the left.
    m_segmentRow->addStretch(1);
}

void FileExplorerPathBar::showActionsMenu(const QString &target, bool isFolder, const QPoint &globalPosition)
{
    QMenu *menu = ExplorerMenu::toMenu(
        FileExplorerPathBarLogic::actionsMenu(m_tabs, target, isFolder, ExplorerPaths::home()), this);
    // popup() returns at once while the menu stays open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

bool FileExplorerPathBar::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_strip->viewport() || watched == m_segments) && event->type() == QEvent::MouseButtonDblClick) {
        beginEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the field on the current path with no suggestions; the first listing starts when the user
// types. The empty list makes refreshPopup hide the popup.
void FileExplorerPathBar::beginEditing()
{
    m_editing = true;
    m_suggestions.clear();
    m_highlight = -1;
    m_field->setText(m_path);
    m_normalRow->hide();
    m_editRow->show();
    refreshPopup();
    // Once the field is in its window: typing replaces the whole path.
    QTimer::singleShot(0, m_field, [this] {
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    });
}

// The way out of edit mode for Escape, the close button and commit alike. m_editing is cleared
// before refreshPopup, which hides the popup because of it.
void FileExplorerPathBar::cancelEditing()
{
    m_editing = false;
    m_field->clear();
    m_suggestions.clear();
    m_highlight = -1;
    // Invalidates a listing still running. The m_editing test alone would not do: if editing began
    // again before that listing finished, its old suggestions would show up in the new session.
    ++m_suggestionGeneration;
    m_editRow->hide();
    m_normalRow->show();
    refreshPopup();
}

void FileExplorerPathBar::textChanged(const QString &text)
{
    // Each edit takes a new number and its listing remembers it. If "/u" gets 5 and "/us" gets 6,
    // a result for 5 that arrives late no longer matches and is dropped, whatever order the
    // listings finish in.
    const quint64 generation = ++m_suggestionGeneration;
    const QString home = ExplorerPaths::home();
    // The listing may touch a slow mount: it runs off the GUI thread, newest text wins.
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Each edit has its own watcher, so it is released before the checks, for dropped results
        // too.
        watcher->deleteLater();
        if (generation != m_suggestionGeneration || !m_editing)
            return;
        m_suggestions = watcher->result();
        m_highlight = -1;
        refreshPopup();
    });
    // Set after the connection, so that even a listing that finishes immediately is reported.
    watcher->setFuture(QtConcurrent::run(&FileExplorerPathBarLogic::suggestions, text, home));
}

void FileExplorerPathBar::commit()
{
    // Read before cancelEditing, which empties the field. Navigation is announced last, when the
    // bar is back in its normal row; text that gives no folder just closes the editor.
    const auto folder = FileExplorerPathBarLogic::committedFolder(m_field->text(), ExplorerPaths::home());
    cancelEditing();
    if (folder)
        Q_EMIT navigateRequested(*folder);
}

void FileExplorerPathBar::moveHighlight(int step)
{
    if (m_suggestions.isEmpty())
        return;
    m_highlight = FileExplorerPathBarLogic::movedHighlight(m_highlight, step, m_suggestions.size());
    refreshPopup();
}

void FileExplorerPathBar::acceptSuggestion()
{
    const auto text = FileExplorerPathBarLogic::acceptedText(m_highlight, m_suggestions);
    // With nothing to accept, the field and the popup stay as they are.
    if (!text)
        return;
    m_highlight = -1;
    m_field->setText(*text);
    // A listing for the text typed earlier may still be running; the new number keeps it from
    // replacing the suggestions for the accepted path.
    ++m_suggestionGeneration;
    m_suggestions = FileExplorerPathBarLogic::suggestions(*text, ExplorerPaths::home());
    refreshPopup();
}

// Brings the popup in line with m_editing, m_suggestions and m_highlight, and creates it on first
// need. Outside editing it returns before clear(), so the item whose click led here through commit
// is not deleted during its own signal.
void FileExplorerPathBar::refreshPopup()
{
    if (!m_editing || m_suggestions.isEmpty()) {
        if (m_popup)
            m_popup->hide();
        return;
    }
    if (!m_popup) {
        m_popup = new QListWidget(window());
        m_popup->setObjectName(QStringLiteral("pathSuggestions"));
        // Keeps the keyboard in the field, so typing and the arrow keys go on working after the
        // popup is clicked.
        m_popup->setFocusPolicy(Qt::NoFocus);
        m_popup->setFrameShape(QFrame::StyledPanel);
        m_popup->setUniformItemSizes(true);
        connect(m_popup, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
            m_field->setText(item->data(Qt::UserRole).toString());
            // The clicked path is final, so it is committed straight away just as if it had been
            // typed and confirmed with Return.
            m_suggestions.clear();
            commit();
        });
    }
    m_popup->clear();
    const QString home = ExplorerPaths::home();
    const int shown = int(std::min<qsizetype>(m_suggestions.size(), FileExplorerPathBarLogic::kShownSuggestions));
    for (int i = 0; i < shown; ++i) {
        const QString path = m_suggestions.at(i);
        auto *item = new QListWidgetItem(
            symbolIcon(QStringLiteral("folder.fill"), withAlpha(OrvTheme::accent(), 0.7)),
            ExplorerPaths::lastComponent(path) + QStringLiteral("    ") +
                ExplorerPaths::homeDisplay(ExplorerPaths::parentOf(path), home));
        // The visible text is only the folder's name and its shortened parent, so the full path
        // travels with the item for the click handler.
        item->setData(Qt::UserRole, path);
        m_popup->addItem(item);
    }
    // A highlight of -1 means that no row is chosen.
    if (m_highlight >= 0 && m_highlight < shown)
        m_popup->setCurrentRow(m_highlight);
    else
        m_popup->clearSelection();
    placePopup();
    m_popup->show();
    // The popup is an ordinary child of the window, so it must be lifted above its siblings to be
    // seen over the content below the bar.
    m_popup->raise();
}

void FileExplorerPathBar::placePopup()
{
    if (!m_popup)
        return;
    // In window coordinates, because the window is the popup's parent: 4 pixels in from the left,
    // directly under the bar.
    const QPoint origin = mapTo(window(), QPoint(4, height()));
    const int rows = m_popup->count();
    // The first row stands for all, as the list has uniform item sizes. At 22 pixels a row, 5 rows
    // give 116 pixels; 10 rows would need 226 and are held at 200, with the rest reached by
    // scrolling.
    const int rowHeight = std::max(22, m_popup->sizeHintForRow(0));
    m_popup->setGeometry(origin.x(), origin.y(), std::max(260, width() - 8), std::min(200, rows * rowHeight + 6));
}

} // namespace orv

#include "moc_FileExplorerPathBar.cpp"
