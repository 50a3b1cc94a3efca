/*
 * Paints a scrolling list of repositories by hand instead of creating a widget for each row.
 * Setting the repositories stores them with the selected ids and computes the top and height of
 * the rows; painting, hit testing, tooltips and the hover cursor then take their rectangles from
 * the same two functions, so what is drawn and what reacts stay together. Clicks leave through
 * callbacks that the owner may set, and a click does not change the stored selection: the owner
 * passes in a new set. Technology chips and the spinner are read from a shared detector, whose
 * signal triggers a repaint.
 */
#include "ui/remote/RemoteRepoRow.h"

#include "git/remote/RepoTechDetector.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitWidgets.h"
#include "ui/remote/RemoteExplorerLogic.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Measuring, hit testing and painting share these values; a number written out in only one of them
// would make text or buttons drift out of their row.
constexpr int kRepoListPadding = 8;
constexpr int kRepoRowSpacing = 4;
constexpr int kRepoRowInsetX = 10;
constexpr int kRepoRowInsetY = 8;
constexpr int kRepoButtonSize = 26;

QFont repoFont(qreal points, QFont::Weight weight = QFont::Normal)
{
    return GitWidgets::font(points, weight);
}

// An empty description counts as none. Height, painting and accessible text all ask here, so they
// agree on whether the line exists.
bool hasDescriptionLine(const RemoteRepository &repo)
{
    return repo.description && !repo.description->isEmpty();
}

// Adds up the lines that paintRow draws, with the same gaps of 3. If the fonts measure 15, 13 and
// 12 px, a row with a description takes 16 + 18 + 16 + 15 = 65, and one without it 49.
int repoRowHeight(const RemoteRepository &repo)
{
    int height = kRepoRowInsetY * 2 + qMax(QFontMetrics(repoFont(12, QFont::DemiBold)).height(), 18);
    if (hasDescriptionLine(repo))
        height += 3 + QFontMetrics(repoFont(10)).height();
    height += 3 + QFontMetrics(repoFont(9)).height();
    // The buttons and their insets set a floor of 26 + 16 = 42, so small fonts cannot make a row
    // too low for them.
    return qMax(height, kRepoButtonSize + kRepoRowInsetY * 2);
}

void drawSymbol(QPainter &painter, const QString &name, const QRect &box, int size, const QColor &color)
{
    // Requested at the device's pixel ratio, so the symbol stays sharp on a dense screen while the
    // target below is in logical pixels.
    const QPixmap pixmap = symbolPixmap(name, size, color, painter.device()->devicePixelRatioF());
    const QRect target(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    painter.drawPixmap(target, pixmap);
}

// Draws `text` at x on the line centred at `centreY`; returns the x after it.
int drawText(QPainter &painter, const QString &text, int x, int centreY, const QFont &font, const QColor &color,
             int maxWidth = -1)
{
    // A negative maxWidth means no limit, while 0 is a real limit and goes through eliding.
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetrics metrics(font);
    const QString shown = maxWidth >= 0 ? metrics.elidedText(text, Qt::ElideRight, maxWidth) : text;
    const int width = metrics.horizontalAdvance(shown);
    // The rectangle is one pixel wider than the text, but the returned x leaves that pixel out, so
    // callers count their gaps from the text's own width.
    painter.drawText(QRect(x, centreY - metrics.height() / 2, width + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shown);
    return x + width;
}

} // namespace

// The detector is kept by reference and must outlive the view.
RemoteRepoListView::RemoteRepoListView(RepoTechDetector &detector, QWidget *parent)
    : QAbstractScrollArea(parent), m_detector(detector)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events arrive only while a button is held, and the hover cursor in
    // viewportEvent would not change.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    PaintedListAccessible::install();
    setAccessibleName(localized("Repositórios"));
    // Twelve steps of 80 ms make one turn of the spinner in 960 ms.
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % 12;
        viewport()->update();
    });
    // Chips and spinners follow the detector without the list being rebuilt.
    connect(&m_detector, &RepoTechDetector::techsChanged, this, [this] {
        // The change may concern the last detection still running, so the timer is checked again
        // and not just the painting.
        updateSpinner();
        viewport()->update();
    });
}

// layoutRows has to follow the new list at once, because rowRect checks a row against m_repos but
// reads m_top and m_height. rowsChanged comes last, when the geometry already fits the new rows.
void RemoteRepoListView::setRepositories(const QList<RemoteRepository> &repositories, const QSet<QString> &selectedIds)
{
    m_repos = repositories;
    m_selected = selectedIds;
    layoutRows();
    updateSpinner();
    viewport()->update();
    PaintedListAccessible::rowsChanged(this);
}

// As drawn: the title line, the description, then the statistics line.
QString RemoteRepoListView::accessibleRowText(int row) const
{
    if (row < 0 || row >= m_repos.size())
        return {};
    const RemoteRepository &repo = m_repos[row];
    QStringList said{repo.name};
    if (repo.isPrivate)
        said << localized("privado");
    for (const RepoTech tech : RemoteExplorerLogic::displayTechs(m_detector.techs(repo.fullName)))
        said << RepoTechs::label(tech);
    if (hasDescriptionLine(repo))
        said << *repo.description;
    if (repo.language)
        said << *repo.language;
    // Zero adds nothing, just as paintRow draws no counter for it; 1 takes the singular and 2 or
    // more the plural.
    if (repo.stars > 0)
        said << QString::number(repo.stars) + (repo.stars == 1 ? u" estrela"_s : u" estrelas"_s);
    if (repo.forks > 0)
        said << QString::number(repo.forks) + (repo.forks == 1 ? u" fork"_s : u" forks"_s);
    said << RemoteExplorerLogic::relativeDate(repo.updatedAt, QDateTime::currentDateTime());
    return said.join(u", "_s);
}

int RemoteRepoListView::accessibleRowAt(const QPoint &point) const
{
    // Stays -1 when the point lies outside the rows; which part of the row was hit does not matter
    // here.
    int row = -1;
    (void)partAt(point, &row);
    return row;
}

bool RemoteRepoListView::accessibleRowSelected(int row) const
{
    return row >= 0 && row < m_repos.size() && m_selected.contains(m_repos[row].id);
}

// Activating a row toggles its selection, like a click on the tick box. False means that no
// callback ran, either because the row is out of range or because none is set.
bool RemoteRepoListView::accessibleActivateRow(int row)
{
    if (row < 0 || row >= m_repos.size() || !onToggleSelect)
        return false;
    const RemoteRepository repo = m_repos[row]; // the callback may replace the list
    onToggleSelect(repo);
    return true;
}

// Tops are in content coordinates, before scrolling. Rows of 65 and 49 get the tops 8 and 77; y
// then ends at 130.
void RemoteRepoListView::layoutRows()
{
    m_top.clear();
    m_height.clear();
    int y = kRepoListPadding;
    for (const RemoteRepository &repo : m_repos) {
        const int height = repoRowHeight(repo);
        m_top.append(y);
        m_height.append(height);
        y += height + kRepoRowSpacing;
    }
    // Takes back the gap added after the last row and adds the bottom padding: 130 - 4 + 8 = 134
    // for those two rows. An empty list has no padding either.
    m_contentHeight = m_repos.isEmpty() ? 0 : y - kRepoRowSpacing + kRepoListPadding;
    // A content height of 134 in a viewport of 100 scrolls up to 34; content that fits gives a
    // range of 0.
    verticalScrollBar()->setRange(0, qMax(0, m_contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(24);
}

// The timer runs only while a listed repository is being examined, so an idle list causes no
// repaints. One match is enough, as all spinners share m_spinStep.
void RemoteRepoListView::updateSpinner()
{
    bool spinning = false;
    for (const RemoteRepository &repo : m_repos) {
        if (m_detector.inFlight().contains(repo.fullName)) {
            spinning = true;
            break;
        }
    }
    // Starting a running timer would begin its interval again, so a quick series of signals could
    // hold the animation back.
    if (spinning && !m_spin.isActive())
        m_spin.start();
    else if (!spinning)
        m_spin.stop();
}

// Converts to viewport coordinates, so a row scrolled past the top has a negative y. A bad index
// gives a null rectangle, which partRect tests for.
QRect RemoteRepoListView::rowRect(int row) const
{
    if (row < 0 || row >= m_repos.size())
        return {};
    return QRect(kRepoListPadding, m_top[row] - verticalScrollBar()->value(),
                 viewport()->width() - 2 * kRepoListPadding, m_height[row]);
}

// Buttons are placed from the right edge, and the + 1 makes up for QRect::right() being left +
// width - 1. For a row at x 8 with width 400, right() is 407: clone covers 372 to 397 and open 340
// to 365, which leaves the 6 px between them.
QRect RemoteRepoListView::partRect(int row, Part part) const
{
    const QRect rect = rowRect(row);
    if (rect.isNull())
        return {};
    const int centreY = rect.center().y();
    switch (part) {
    case Part::select:
        // The clickable box is 20 px while the symbol is drawn at 16, and the shift of 2 to the
        // left keeps the symbol close to the inset.
        return QRect(rect.left() + kRepoRowInsetX - 2, centreY - 10, 20, 20);
    case Part::open:
        return QRect(rect.right() - kRepoRowInsetX - 2 * kRepoButtonSize - 6 + 1, centreY - kRepoButtonSize / 2,
                     kRepoButtonSize, kRepoButtonSize);
    case Part::clone:
        return QRect(rect.right() - kRepoRowInsetX - kRepoButtonSize + 1, centreY - kRepoButtonSize / 2,
                     kRepoButtonSize, kRepoButtonSize);
    case Part::none:
        break;
    }
    return {};
}

// Reports the row even when the point touches none of its three controls, so a valid row can come
// with Part::none. The gaps between rows and the outer padding give -1. `row` may be null when
// only the part is wanted.
RemoteRepoListView::Part RemoteRepoListView::partAt(const QPoint &point, int *row) const
{
    for (int index = 0; index < m_repos.size(); ++index) {
        if (!rowRect(index).contains(point))
            continue;
        if (row)
            *row = index;
        for (const Part part : {Part::select, Part::open, Part::clone}) {
            if (partRect(index, part).contains(point))
                return part;
        }
        return Part::none;
    }
    if (row)
        *row = -1;
    return Part::none;
}

void RemoteRepoListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Row heights do not depend on the width, but the scroll range and the page step depend on the
    // viewport's height.
    layoutRows();
}

void RemoteRepoListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int row = -1;
    // The release point decides what was hit. A click on the row's text gives a valid row with
    // Part::none and does nothing.
    const Part part = partAt(event->position().toPoint(), &row);
    if (row < 0)
        return;
    // Copies: a callback may replace the list under us.
    const RemoteRepository repo = m_repos[row];
    switch (part) {
    case Part::select:
        if (onToggleSelect)
            onToggleSelect(repo);
        break;
    case Part::open:
        if (onOpen)
            onOpen(repo);
        break;
    case Part::clone:
        if (onClone)
            onClone(repo);
        break;
    case Part::none:
        break;
    }
}

// Help and mouse events arrive here with positions relative to the viewport, the same coordinates
// that partAt expects.
bool RemoteRepoListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Part part = partAt(help->pos(), nullptr);
        if (part == Part::open)
            QToolTip::showText(help->globalPos(), localized("Explorar"), viewport());
        else if (part == Part::clone)
            QToolTip::showText(help->globalPos(), localized("Clonar"), viewport());
        else
            QToolTip::hideText();
        // Marks the tooltip event as handled, so the base class does not process it as well; mouse
        // moves go on to it below.
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        const Part part = partAt(move->position().toPoint(), nullptr);
        viewport()->setCursor(part == Part::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void RemoteRepoListView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect visible = viewport()->rect();
    // Rows are ordered from top to bottom, so those above the view are skipped and the first one
    // below it ends the loop.
    for (int row = 0; row < m_repos.size(); ++row) {
        const QRect rect = rowRect(row);
        if (rect.bottom() < visible.top())
            continue;
        if (rect.top() > visible.bottom())
            break;
        paintRow(painter, row, rect);
    }
}

// The steps of y below must match repoRowHeight line by line; a change to one needs the same
// change in the other.
void RemoteRepoListView::paintRow(QPainter &painter, int row, const QRect &rect) const
{
    const RemoteRepository &repo = m_repos[row];
    const bool selected = m_selected.contains(repo.id);

    QPainterPath frame;
    // A pen of 0.5 px is centred on its path, so pulling the frame in by 0.25 keeps the whole
    // stroke inside the row.
    frame.addRoundedRect(QRectF(rect).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
    painter.fillPath(frame, selected ? OrvTheme::accentDim() : withAlpha(OrvTheme::surface(), 0.5));
    painter.setPen(QPen(withAlpha(OrvTheme::border(), 0.3), 0.5));
    painter.drawPath(frame);

    // Tick box.
    drawSymbol(painter, selected ? u"checkmark.circle.fill"_s : u"circle"_s, partRect(row, Part::select), 16,
               selected ? OrvTheme::accent() : withAlpha(OrvTheme::textSecondary(), 0.5));

    // Buttons.
    for (const auto &[part, symbolName] : {std::pair{Part::open, u"eye"_s}, std::pair{Part::clone, u"arrow.down.circle"_s}}) {
        const QRect box = partRect(row, part);
        QPainterPath square;
        square.addRoundedRect(QRectF(box), 5, 5);
        painter.fillPath(square, OrvTheme::surfaceHover());
        drawSymbol(painter, symbolName, box, 14, OrvTheme::textSecondary());
    }

    const int textLeft = partRect(row, Part::select).right() + 10;
    const int textRight = partRect(row, Part::open).left() - 10;
    // Kept at 0 or more for a view so narrow that the tick box and the buttons meet.
    const int textWidth = qMax(0, textRight - textLeft);
    int y = rect.top() + kRepoRowInsetY;

    // Title line: name, private badge, chips, spinner.
    const QFont titleFont = repoFont(12, QFont::DemiBold);
    const int titleHeight = qMax(QFontMetrics(titleFont).height(), 18);
    const int titleCentre = y + titleHeight / 2;
    const QList<RepoTech> techs = RemoteExplorerLogic::displayTechs(m_detector.techs(repo.fullName));
    // Sets aside 80 px for each chip and 50 for the badge, but leaves the name at least 40. With
    // 400 px of text width, two chips and the badge, the name may take 400 - 160 - 50 = 190 before
    // it is elided.
    int x = drawText(painter, repo.name, textLeft, titleCentre, titleFont, OrvTheme::textPrimary(),
                     qMax(40, textWidth - 80 * int(techs.size()) - (repo.isPrivate ? 50 : 0)));
    if (repo.isPrivate) {
        x += 6;
        const QFont badgeFont = repoFont(8, QFont::Medium);
        const QString badge = localized("privado");
        const QFontMetrics metrics(badgeFont);
        const QRect box(x, titleCentre - metrics.height() / 2 - 1, metrics.horizontalAdvance(badge) + 8, metrics.height() + 2);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(box), 3, 3);
        painter.fillPath(pill, withAlpha(OrvTheme::orange(), 0.1));
        drawText(painter, badge, box.left() + 4, titleCentre, badgeFont, OrvTheme::orange());
        x = box.right() + 1;
    }
    for (const RepoTech tech : techs) {
        x += 6;
        const QColor color = RemoteExplorerLogic::techColor(tech);
        const QFont chipFont = repoFont(9, QFont::Medium);
        const QFontMetrics metrics(chipFont);
        const QString label = RepoTechs::label(tech);
        // The width is inset 5, dot 5, gap 3, label, inset 5, which is why the label is drawn at
        // 13 from the left edge.
        const QRect box(x, titleCentre - metrics.height() / 2 - 1, 5 + 5 + 3 + metrics.horizontalAdvance(label) + 5,
                        metrics.height() + 2);
        QPainterPath chip;
        chip.addRoundedRect(QRectF(box), 3, 3);
        painter.fillPath(chip, withAlpha(color, 0.12));
        painter.setPen(QPen(withAlpha(color, 0.35), 0.5));
        painter.drawPath(chip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(box.left() + 5, titleCentre - 2.5, 5, 5));
        // Without this reset, the next drawPath, for another chip or for a row frame, would fill
        // its shape with the dot's colour.
        painter.setBrush(Qt::NoBrush);
        drawText(painter, label, box.left() + 13, titleCentre, chipFont, color);
        x = box.right() + 1;
    }
    if (m_detector.inFlight().contains(repo.fullName)) {
        x += 6;
        const QPointF centre(x + 5, titleCentre);
        for (int tick = 0; tick < 12; ++tick) {
            // The tick at m_spinStep has age 0 and is the most opaque, and those behind it fade.
            // At step 2, tick 1 has age 1 and tick 3 has age 11. Adding 12 keeps the remainder
            // from going negative.
            const int age = (m_spinStep - tick + 12) % 12;
            // Each tick turns the painter from the same starting point; without save and restore,
            // the shifts and rotations would pile up.
            painter.save();
            painter.translate(centre);
            painter.rotate(tick * 30.0);
            painter.setPen(QPen(withAlpha(OrvTheme::textSecondary(), 1.0 - age / 13.0), 1.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -2.5), QPointF(0, -5));
            painter.restore();
        }
    }
    y += titleHeight;

    if (hasDescriptionLine(repo)) {
        const QFont font = repoFont(10);
        const int height = QFontMetrics(font).height();
        y += 3;
        // Nothing else shares this line, so the description may use the full text width before it
        // is elided.
        drawText(painter, *repo.description, textLeft, y + height / 2, font, OrvTheme::textSecondary(), textWidth);
        y += height;
    }

    // Statistics line.
    const QFont statsFont = repoFont(9);
    const int statsHeight = QFontMetrics(statsFont).height();
    y += 3;
    const int statsCentre = y + statsHeight / 2;
    x = textLeft;
    if (repo.language) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(RemoteExplorerLogic::namedColor(repo.languageColor()));
        painter.drawEllipse(QRectF(x, statsCentre - 3.5, 7, 7));
        painter.setBrush(Qt::NoBrush);
        // The text starts 10 px after x, past the dot of 7 and a gap of 3, and x then moves on by
        // 10 to separate the next item.
        x = drawText(painter, *repo.language, x + 10, statsCentre, statsFont, OrvTheme::textSecondary()) + 10;
    }
    // A count below 1 leaves x where it was, so the following items close up to the left.
    for (const auto &[count, symbolName] : {std::pair{repo.stars, u"star"_s}, std::pair{repo.forks, u"tuningfork"_s}}) {
        if (count < 1)
            continue;
        drawSymbol(painter, symbolName, QRect(x, statsCentre - 5, 10, 10), 10, OrvTheme::textSecondary());
        x = drawText(painter, QString::number(count), x + 12, statsCentre, statsFont, OrvTheme::textSecondary()) + 10;
    }
    // Worked out at each paint, so the age shown is as recent as the last repaint.
    drawText(painter, RemoteExplorerLogic::relativeDate(repo.updatedAt, QDateTime::currentDateTime()), x, statsCentre,
             statsFont, OrvTheme::textSecondary());
}

} // namespace orv

#include "moc_RemoteRepoRow.cpp"
