/*
 * Shows a file search in three widgets: a bar with the query field, a painted list of results, and
 * a status line for searching or finding nothing. Typed text goes from the bar to the pane's
 * search engine, whose signals then call the bar's refresh() and the list's reload(). The list
 * keeps no copy of the results; it reads them from the engine whenever it paints, hit-tests or
 * answers accessibility calls. Those three place rows by the same m_rowHeight and scroll offset,
 * so they must change together.
 */
#include "ui/explorer/ExplorerSearchViews.h"

#include "files/FileItem.h"
#include "files/FileItemProvider.h"
#include "files/FileSearchEngine.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/ExplorerPaths.h"
#include "ui/explorer/FileExplorerLogic.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace {

// The family comes from the system's fixed-width font; `base` only decides the scaled size.
QFont searchMonoFont(const QFont &base, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaledFont(base, points).pointSizeF());
    font.setWeight(weight);
    return font;
}

} // namespace

// ---- Bar ------------------------------------------------------------------------------

ExplorerSearchBar::ExplorerSearchBar(FileExplorerLogic &pane, QWidget *parent) : QWidget(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("explorerSearchBar"));
    setFixedHeight(30);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), 11, OrvTheme::textSecondary(), devicePixelRatioF()));
    row->addWidget(icon);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFrame(false);
    m_field->setFont(scaledFont(font(), 12));
    // The field has the focus and gets the keys before the bar does, so Escape has to be caught in
    // eventFilter().
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_spinner = new MiniSpinner(this);
    row->addWidget(m_spinner);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("searchCount"));
    m_count->setFont(searchMonoFont(font(), 10, QFont::Medium));
    m_count->setStyleSheet(QStringLiteral("QLabel { padding: 1px 5px; border-radius: 3px; background: %1; color: %2; }")
                               .arg(OrvTheme::surface().name(), OrvTheme::textSecondary().name()));
    row->addWidget(m_count);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("searchClose"));
    close->setAutoRaise(true);
    close->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), OrvTheme::textSecondary()));
    close->setIconSize(QSize(11, 11));
    close->setAccessibleName(QStringLiteral("Fechar busca"));
    close->setToolTip(close->accessibleName());
    connect(close, &QToolButton::clicked, &m_pane, &FileExplorerLogic::dismissSearch);
    row->addWidget(close);

    FileSearchEngine &engine = m_pane.searchEngine();
    // Typing searches; text set from outside (a cleared engine) does not.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        FileSearchEngine &engine = m_pane.searchEngine();
        // The engine gets the text before the search starts: a refresh() running while it still
        // held the old text would write that back over what was typed.
        engine.setSearchText(text);
        engine.searchLocal(text, m_pane.provider().currentPath(), m_pane.provider().showHidden);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Enter opens the first result and does nothing when there is none. The list is copied, so
        // it stays valid whatever opening does to the engine.
        const auto results = m_pane.searchEngine().results();
        if (!results.isEmpty())
            m_pane.openSearchResult(results.first().path);
    });
    // All of these lead to the same refresh(), which rebuilds the bar's whole state from the
    // engine and provider, so neither their order nor repeated signals matter.
    connect(&engine, &FileSearchEngine::searchTextChanged, this, &ExplorerSearchBar::refresh);
    connect(&engine, &FileSearchEngine::resultsChanged, this, &ExplorerSearchBar::refresh);
    connect(&engine, &FileSearchEngine::isSearchingChanged, this, &ExplorerSearchBar::refresh);
    connect(&m_pane.provider(), &FileItemProvider::currentPathChanged, this, &ExplorerSearchBar::refresh);
    refresh();
}

QString ExplorerSearchBar::countText() const
{
    // isHidden() reports only the label's own state. isVisible() would also be false while the bar
    // or its window is not shown, and the count would be lost.
    return m_count->isHidden() ? QString() : m_count->text();
}

void ExplorerSearchBar::refresh()
{
    const FileSearchEngine &engine = m_pane.searchEngine();
    // Setting the same text again would move the cursor to the end while the user types in the
    // middle. setText() does not emit textEdited, so this starts no new search.
    if (m_field->text() != engine.searchText())
        m_field->setText(engine.searchText());
    m_field->setPlaceholderText(QStringLiteral("Buscar em ") +
                                ExplorerPaths::lastComponent(m_pane.provider().currentPath()) + QStringLiteral("..."));
    m_spinner->setVisible(engine.isSearching());
    // The count depends on the text and not on the results, so a search without hits shows "0".
    m_count->setVisible(!engine.searchText().isEmpty());
    m_count->setText(QString::number(engine.results().size()));
}

void ExplorerSearchBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus is set once control is back in the event loop, after the show has been handled.
    // With the field as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [this] { m_field->setFocus(Qt::OtherFocusReason); });
}

bool ExplorerSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only a plain Escape closes the search; with a modifier it goes on to the field.
        // Returning true keeps the field from handling the key as well.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            m_pane.dismissSearch();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ExplorerSearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(OrvTheme::surface(), 0.8));
}

// ---- Results --------------------------------------------------------------------------

ExplorerSearchResultsView::ExplorerSearchResultsView(FileExplorerLogic &pane, QWidget *parent)
    : QAbstractScrollArea(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("explorerSearchResults"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events come only while a button is held, and the hover highlight
    // would not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    // The 11 is the 5 pixel inset above and below plus the 1 pixel gap between the two lines, as
    // painted. Font heights of 15 and 13 give 39; small fonts stop at 34. The minimum also keeps
    // the height from being zero, as rowAt() and paintEvent() divide by it.
    m_rowHeight = std::max(34, QFontMetrics(scaledFont(font(), 12)).height() +
                                   QFontMetrics(scaledFont(font(), 10)).height() + 11);
    PaintedListAccessible::install();
    setAccessibleName(QStringLiteral("Resultados da busca"));
    connect(&m_pane.searchEngine(), &FileSearchEngine::resultsChanged, this, &ExplorerSearchResultsView::reload);
    reload();
}

// Runs for new results and for each resize, since the scroll range depends on both. 100 rows of 34
// pixels in a viewport of 400 give a range of 0 to 3000; a list that fits gives 0 to 0.
void ExplorerSearchResultsView::reload()
{
    const int total = int(m_pane.searchEngine().results().size()) * m_rowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_rowHeight);
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    viewport()->update();
    PaintedListAccessible::rowsChanged(this);
}

void ExplorerSearchResultsView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    reload();
}

void ExplorerSearchResultsView::scrollContentsBy(int, int)
{
    // Rows are painted from the scroll bar's value and no child widget needs moving, so a repaint
    // is all that scrolling takes.
    viewport()->update();
}

int ExplorerSearchResultsView::rowAt(const QPoint &point) const
{
    // With an offset of 50 and rows of 34 pixels, y = 20 is content position 70, which is row 2. A
    // point below the last row gives -1.
    const int row = (point.y() + verticalScrollBar()->value()) / m_rowHeight;
    return row >= 0 && row < m_pane.searchEngine().results().size() ? row : -1;
}

int ExplorerSearchResultsView::accessibleRowCount() const
{
    return int(m_pane.searchEngine().results().size());
}

// As drawn: the name, the folder under it, the size at the right (files only).
QString ExplorerSearchResultsView::accessibleRowText(int row) const
{
    const auto &results = m_pane.searchEngine().results();
    if (row < 0 || row >= results.size())
        return {};
    const auto &result = results.at(row);
    QString said = result.name + QStringLiteral(", ") + result.displayPath();
    if (!result.isDirectory)
        said += QStringLiteral(", ") + formattedByteCount(result.size);
    return said;
}

QRect ExplorerSearchResultsView::accessibleRowRect(int row) const
{
    // In viewport coordinates, so a row scrolled out of view gets a rectangle above or below the
    // visible area. The row number is not checked here.
    return QRect(0, row * m_rowHeight - verticalScrollBar()->value(), viewport()->width(), m_rowHeight);
}

bool ExplorerSearchResultsView::accessibleActivateRow(int row)
{
    // openRow() indexes the results without a check, so each caller tests the row first: here by
    // count, on a click through rowAt().
    if (row < 0 || row >= accessibleRowCount())
        return false;
    openRow(row);
    return true;
}

void ExplorerSearchResultsView::openRow(int row)
{
    // Taken by value: navigating or dismissing the search may change the results while the path is
    // still needed.
    const auto result = m_pane.searchEngine().results().at(row);
    // A folder moves the pane there and ends the search from here. A file goes to
    // openSearchResult(), and this view leaves the search as it is.
    if (result.isDirectory) {
        m_pane.navigateTo(result.path);
        m_pane.dismissSearch();
    } else {
        m_pane.openSearchResult(result.path);
    }
}

void ExplorerSearchResultsView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const auto results = m_pane.searchEngine().results();
    const int offset = verticalScrollBar()->value();
    const int first = offset / m_rowHeight;
    // Both ends are included so that partly visible rows are drawn. An offset of 50 and a height
    // of 100 with rows of 34 pixels give rows 1 to 4; the loop also stops at the end of the
    // results.
    const int last = (offset + viewport()->height()) / m_rowHeight;
    QFileIconProvider icons;
    const QFont nameFont = scaledFont(font(), 12, QFont::Medium);
    const QFont pathFont = searchMonoFont(font(), 10);
    for (int row = std::max(0, first); row <= last && row < results.size(); ++row) {
        const auto &result = results.at(row);
        const QRect rect(0, row * m_rowHeight - offset, viewport()->width(), m_rowHeight);
        if (row == m_hovered)
            p.fillRect(rect, withAlpha(OrvTheme::accent(), 0.06));
        const QRect inner = rect.adjusted(10, 5, -10, -5);
        const QIcon icon = result.isDirectory ? icons.icon(QFileIconProvider::Folder) : icons.icon(QFileInfo(result.path));
        icon.paint(&p, QRect(inner.left(), inner.center().y() - 9, 18, 18));
        // The right limit for the name and folder. A file's size is drawn first and moves it left
        // by its own width plus 8, so a long name is cut before it reaches the size.
        int right = inner.right();
        if (!result.isDirectory) {
            p.setFont(pathFont);
            p.setPen(OrvTheme::textSecondary());
            const QString size = formattedByteCount(result.size);
            const int width = QFontMetrics(pathFont).horizontalAdvance(size);
            p.drawText(QRect(right - width, inner.top(), width, inner.height()), Qt::AlignRight | Qt::AlignVCenter, size);
            right -= width + 8;
        }
        // The 26 pixels are the 18 of the icon and a gap of 8.
        const QRect text(inner.left() + 26, inner.top(), right - inner.left() - 26, inner.height());
        p.setFont(nameFont);
        p.setPen(OrvTheme::textPrimary());
        const int nameHeight = QFontMetrics(nameFont).height();
        p.drawText(QRect(text.left(), text.top(), text.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(nameFont).elidedText(result.name, Qt::ElideRight, text.width()));
        p.setFont(pathFont);
        p.setPen(OrvTheme::textSecondary());
        // The folder is shortened at its start, which keeps the innermost folder names readable;
        // the name above loses its end instead.
        p.drawText(QRect(text.left(), text.top() + nameHeight + 1, text.width(), text.height() - nameHeight - 1),
                   Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(pathFont).elidedText(result.displayPath(), Qt::ElideLeft, text.width()));
    }
}

void ExplorerSearchResultsView::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Moves within one row change nothing on screen, so they cause no repaint.
    if (row != m_hovered) {
        m_hovered = row;
        viewport()->update();
    }
}

void ExplorerSearchResultsView::leaveEvent(QEvent *)
{
    // No row has the number -1, so the next paint draws no highlight.
    m_hovered = -1;
    viewport()->update();
}

void ExplorerSearchResultsView::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Other buttons and the empty space below the rows open nothing.
    if (event->button() != Qt::LeftButton || row < 0)
        return;
    openRow(row);
}

// ---- Status ---------------------------------------------------------------------------

ExplorerSearchStatusView::ExplorerSearchStatusView(FileExplorerLogic &pane, Kind kind, QWidget *parent)
    : QWidget(parent), m_pane(pane), m_kind(kind)
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(8);
    // This stretch and the equal one after the text keep the content centred vertically.
    column->addStretch(1);
    // The kind decides here which widget stands above the text; refresh() later changes the
    // wording only.
    if (kind == Kind::searching) {
        auto *spinner = new MiniSpinner(this);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        auto *icon = new QLabel(this);
        icon->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), 28, withAlpha(OrvTheme::textSecondary(), 0.4),
                                     devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
    }
    m_text = new QLabel(this);
    // The label repeats what the user typed. With automatic format detection, a query such as
    // "<b>x</b>" would be rendered as markup and not shown as written.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(scaledFont(font(), 12));
    OrvTheme::setTextColor(m_text, OrvTheme::textSecondary());
    column->addWidget(m_text);
    column->addStretch(1);
    refresh();
}

QString ExplorerSearchStatusView::text() const
{
    return m_text->text();
}

// The constructor calls this once and connects no signal to it, so a later change of folder or
// search text shows only after another call.
void ExplorerSearchStatusView::refresh()
{
    if (m_kind == Kind::searching)
        m_text->setText(QStringLiteral("Buscando em ") + ExplorerPaths::lastComponent(m_pane.provider().currentPath()) +
                        QStringLiteral("..."));
    else
        m_text->setText(QStringLiteral("Nenhum resultado para \"") + m_pane.searchEngine().searchText() + u'"');
}

} // namespace orv

#include "moc_ExplorerSearchViews.cpp"
