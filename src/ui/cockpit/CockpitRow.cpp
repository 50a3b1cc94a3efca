/*
 * Builds one line of the list once, in the constructor, from a copied project, an optional
 * snapshot and two flags; its values are not updated afterwards, so a change needs a new row. Each
 * cell builder asks CockpitTexts which case holds and turns the answer into widgets. Buttons, a
 * left click on the row and the context menu all end in the callbacks of Actions, run through
 * call(). The hover flag is the one piece of state that changes later, and it affects nothing but
 * the painted background.
 */
#include "ui/cockpit/CockpitRow.h"

#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/cockpit/CockpitTexts.h"
#include "ui/git/GitWidgets.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;

namespace {

QColor yellow()
{
    return QColor(0xFF, 0xCC, 0x00);
}

QWidget *dash(QWidget *parent)
{
    // kDash is a zero-terminated array, which is what lets fromUtf16 find its end without a
    // length.
    return W::text(QString::fromUtf16(CockpitTexts::kDash), 11, OrvTheme::textSecondary(), parent);
}

// A cell of a fixed width (or a maximum one) holding one widget at its leading edge.
QWidget *cell(QWidget *content, int width, bool fixed, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 1, Qt::AlignVCenter);
    // Every row has a layout of its own, so equal fixed widths are what make the columns line up
    // from one row to the next.
    if (fixed)
        box->setFixedWidth(width);
    else
        box->setMaximumWidth(width);
    return box;
}

// Invoking an empty std::function throws std::bad_function_call, so every callback goes through
// this check and a row may be given actions that are not set.
void call(const std::function<void()> &f)
{
    if (f)
        f();
}

} // namespace

// The cell builders called below read m_snapshot and m_inFlight, so the members must be set before
// the body runs. `snapshot` and `actions` have been moved from by then: use the members in the
// body, not those parameters.
CockpitRow::CockpitRow(const WorkspaceProject &project, std::optional<RepoSnapshot> snapshot, bool inFlight,
                       bool selected, Actions actions, QWidget *parent)
    : QWidget(parent), m_project(project), m_snapshot(std::move(snapshot)), m_inFlight(inFlight), m_selected(selected),
      m_actions(std::move(actions))
{
    setAttribute(Qt::WA_Hover);
    setObjectName(u"cockpitRow"_s);
    setAccessibleName(project.name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);

    // Icon, colour and tooltip are chosen once from `selected`. A click reports the toggle and
    // leaves the mark alone; it changes when the owner builds a new row with the new value.
    m_checkbox = selected ? W::iconButton(u"checkmark.circle.fill"_s, 13, OrvTheme::accent(), u"Remover da seleção"_s, 20, this)
                          : W::iconButton(u"circle"_s, 13, withAlpha(OrvTheme::textSecondary(), 0.5),
                                          u"Selecionar para ações em lote"_s, 20, this);
    connect(m_checkbox, &QToolButton::clicked, this, [this] { call(m_actions.toggleSelect); });
    row->addWidget(m_checkbox);
    m_pin = project.isPinned ? W::iconButton(u"star.fill"_s, 11, yellow(), u"Desafixar"_s, 18, this)
                             : W::iconButton(u"star"_s, 11, withAlpha(OrvTheme::textSecondary(), 0.4),
                                             u"Fixar no topo"_s, 18, this);
    connect(m_pin, &QToolButton::clicked, this, [this] { call(m_actions.togglePin); });
    row->addWidget(m_pin);

    auto *nameColumn = new QWidget(this);
    auto *names = new QVBoxLayout(nameColumn);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(2);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(W::text(project.name, 12, OrvTheme::textPrimary(), nameColumn, QFont::DemiBold));
    // mid() clamps to the list, so a project with five tags shows the first two, one with a single
    // tag shows that one, and one without tags adds no chip.
    for (const QString &tag : project.tags.mid(0, 2)) {
        auto *chip = new W::Pill(nameColumn);
        chip->setRadius(8);
        chip->setColors(OrvTheme::surface());
        auto *chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(5, 1, 5, 1);
        chipLayout->addWidget(W::text(tag, 9, OrvTheme::textSecondary(), chip));
        titleLine->addWidget(chip);
    }
    titleLine->addStretch(1);
    names->addLayout(titleLine);
    // Eliding in the middle keeps both the start of the path and its last folder readable.
    auto *path = new ElidedLabel(project.path, Qt::ElideMiddle, 1, nameColumn);
    path->setFont(W::font(9, QFont::Normal, true));
    OrvTheme::setTextColor(path, OrvTheme::textSecondary());
    names->addWidget(path);
    // The name column alone has a stretch, so it takes the width left after the fixed columns (140
    // + 70 + 130 + 220 = 560 pixels), the buttons and the spacing.
    row->addWidget(nameColumn, 1);

    row->addWidget(cell(branchCell(), 140, true, this));
    row->addWidget(cell(aheadBehindCell(), 70, true, this));
    row->addWidget(cell(dirtyCell(), 130, true, this));
    row->addWidget(cell(lastCommitCell(), 220, true, this));

    auto *actionsLayout = new QHBoxLayout;
    actionsLayout->setSpacing(2);
    // Shown for a refresh in progress even when an older snapshot still fills the cells. Without a
    // snapshot the branch cell shows a spinner as well.
    if (m_inFlight)
        actionsLayout->addWidget(new MiniSpinner(this));
    auto *refresh = W::iconButton(u"arrow.clockwise"_s, 10, OrvTheme::textSecondary(), u"Atualizar este repo"_s, 22, this);
    connect(refresh, &QToolButton::clicked, this, [this] { call(m_actions.refresh); });
    actionsLayout->addWidget(refresh);
    auto *folder = W::iconButton(u"folder"_s, 10, OrvTheme::textSecondary(), u"Abrir no gerenciador de arquivos"_s, 22, this);
    connect(folder, &QToolButton::clicked, this, [this] { call(m_actions.openInFileManager); });
    actionsLayout->addWidget(folder);
    row->addLayout(actionsLayout);
}

QWidget *CockpitRow::branchCell()
{
    // The pointer leads into the row's own optional, or is null. The `branch` and `error` cases
    // below dereference it unchecked, which holds because CockpitTexts::branchCell returns them
    // only for a non-null snapshot.
    const RepoSnapshot *s = m_snapshot ? &*m_snapshot : nullptr;
    switch (CockpitTexts::branchCell(s, m_inFlight)) {
    case CockpitTexts::BranchCell::spinner: return new MiniSpinner(this);
    case CockpitTexts::BranchCell::branch: {
        auto *box = new QWidget(this);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        l->addWidget(W::symbol(u"arrow.triangle.branch"_s, 9, OrvTheme::accent(), box));
        auto *name = new ElidedLabel(CockpitTexts::branchText(*s), Qt::ElideRight, 1, box);
        name->setFont(W::font(11, QFont::Medium));
        l->addWidget(name, 1);
        return box;
    }
    case CockpitTexts::BranchCell::notARepo: return W::text(u"não é repo"_s, 10, OrvTheme::red(), this);
    case CockpitTexts::BranchCell::error: {
        auto *label = new ElidedLabel(s->errorText, Qt::ElideRight, 1, this);
        label->setFont(W::font(10));
        OrvTheme::setTextColor(label, OrvTheme::red());
        // The label is cut at 140 pixels, so the tooltip is where the whole error can be read.
        label->setToolTip(s->errorText);
        label->setMaximumWidth(140);
        return label;
    }
    case CockpitTexts::BranchCell::dash: break;
    }
    // Reached through the `dash` case, when there is neither a snapshot nor a refresh in progress.
    return dash(this);
}

QWidget *CockpitRow::aheadBehindCell()
{
    const RepoSnapshot *s = m_snapshot ? &*m_snapshot : nullptr;
    switch (CockpitTexts::aheadBehindCell(s)) {
    case CockpitTexts::AheadBehindCell::dash: return dash(this);
    case CockpitTexts::AheadBehindCell::noUpstream: return W::text(u"sem upstream"_s, 9, OrvTheme::textSecondary(), this);
    case CockpitTexts::AheadBehindCell::counts: break;
    }
    auto *box = new QWidget(this);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    // Both dereferences rely on CockpitTexts::aheadBehindCell, which answers `counts` only for a
    // snapshot in state ok with an upstream and a value in aheadBehind. Loosening that rule would
    // break this line.
    const auto [ahead, behind] = *s->aheadBehind;
    const auto count = [&](const QString &symbol, int n, const QColor &color) {
        l->addWidget(W::symbol(symbol, 10, color, box));
        l->addWidget(W::text(QString::number(n), 10, color, box, QFont::DemiBold, true));
    };
    // Behind comes before ahead, and a zero side is left out: ahead 2 and behind 3 give a down
    // arrow with 3, then an up arrow with 2. When both are zero, the sign added below stands
    // alone.
    if (behind > 0)
        count(u"arrow.down"_s, behind, OrvTheme::orange());
    if (ahead > 0)
        count(u"arrow.up"_s, ahead, OrvTheme::green());
    if (ahead == 0 && behind == 0)
        l->addWidget(W::text(u"\u2261"_s, 11, withAlpha(OrvTheme::green(), 0.7), box, QFont::Bold));
    l->addStretch(1);
    return box;
}

QWidget *CockpitRow::dirtyCell()
{
    // A missing snapshot and one that is not ok both end in a dash, so "limpo" is claimed only for
    // a repository that was really read.
    if (!m_snapshot || m_snapshot->state != RepoSnapshot::State::ok)
        return dash(this);
    auto *box = new QWidget(this);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    const int total = m_snapshot->changedFiles();
    if (total > 0) {
        auto *dot = new W::Pill(box);
        dot->setRadius(3);
        dot->setColors(yellow());
        // A 6 by 6 square with a corner radius of 3 comes out as a round dot.
        dot->setFixedSize(6, 6);
        l->addWidget(dot);
        l->addWidget(W::text(QString::number(total), 11, yellow(), box, QFont::DemiBold, true));
        l->addWidget(W::text(CockpitTexts::changesBreakdown(*m_snapshot), 9, OrvTheme::textSecondary(), box));
        box->setToolTip(u"Staged \u00B7 Unstaged \u00B7 Untracked"_s);
    } else {
        l->addWidget(W::symbol(u"checkmark.seal"_s, 10, OrvTheme::green(), box));
        l->addWidget(W::text(u"limpo"_s, 11, OrvTheme::green(), box));
    }
    l->addStretch(1);
    return box;
}

QWidget *CockpitRow::lastCommitCell()
{
    // The relative time is worked out against the clock at this moment and stays as text until the
    // row is built again.
    const auto line = CockpitTexts::lastCommitLine(m_snapshot ? &*m_snapshot : nullptr, QDateTime::currentDateTimeUtc());
    // A value here means there is a snapshot in state ok with a subject, so m_snapshot can be
    // dereferenced below without another check.
    if (!line)
        return dash(this);
    auto *box = new QWidget(this);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    auto *subject = new ElidedLabel(m_snapshot->lastCommitSubject, Qt::ElideRight, 1, box);
    subject->setFont(W::font(11));
    l->addWidget(subject);
    auto *meta = new ElidedLabel(*line, Qt::ElideRight, 1, box);
    meta->setFont(W::font(9));
    OrvTheme::setTextColor(meta, OrvTheme::textSecondary());
    l->addWidget(meta);
    box->setMaximumWidth(220);
    return box;
}

QMenu *CockpitRow::buildContextMenu(QWidget *parent)
{
    // The entries keep their own copies: the row can be rebuilt while the menu is open.
    auto *menu = new QMenu(parent);
    const Actions a = m_actions;
    // The menu is the context object of each connection, so an entry keeps working after the row
    // is gone and its connection ends with the menu.
    menu->addAction(u"Abrir aba Git"_s, menu, [a] { call(a.open); });
    menu->addAction(u"Abrir no gerenciador de arquivos"_s, menu, [a] { call(a.openInFileManager); });
    menu->addSeparator();
    menu->addAction(u"Atualizar agora"_s, menu, [a] { call(a.refresh); });
    // The label follows the pin state the row was built with, not the state at the time of the
    // click.
    menu->addAction(m_project.isPinned ? u"Desafixar"_s : u"Fixar no topo"_s, menu, [a] { call(a.togglePin); });
    menu->addSeparator();
    QAction *remove = menu->addAction(u"Remover do Cockpit"_s, menu, [a] { call(a.remove); });
    remove->setProperty("destructive", true);
    return menu;
}

void CockpitRow::paintEvent(QPaintEvent *)
{
    // A default QColor is invalid. With neither selection nor hover it stays so, and nothing is
    // painted over the parent's background. Selection is tested first and hides the hover colour.
    QColor background;
    if (m_selected)
        background = OrvTheme::accentDim();
    else if (m_hovering)
        background = OrvTheme::surfaceHover();
    if (!background.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), background);
}

void CockpitRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    // paintEvent reads the flag, so the change shows only after a repaint is requested.
    update();
    QWidget::enterEvent(event);
}

void CockpitRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void CockpitRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The click counts on release and only inside the row, so pressing and then dragging out
    // cancels it. The buttons accept their own left clicks, so ticking or pinning does not also
    // open the repository. The base handler still runs afterwards, so `open` must not delete this
    // row on the spot.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        call(m_actions.open);
    QWidget::mouseReleaseEvent(event);
}

void CockpitRow::contextMenuEvent(QContextMenuEvent *event)
{
    // A refresh rebuilds the rows (and the body they stand in): the menu belongs to the
    // cockpit, which stays.
    QWidget *owner = this;
    // The cockpit is found by its class name, namespace included, so renaming that class would
    // silently end the match. With no such ancestor the row itself owns the menu.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (up->inherits("orv::CockpitView")) {
            owner = up;
            break;
        }
    }
    QMenu *menu = buildContextMenu(owner);
    // popup() returns at once, so the menu cannot be deleted here; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace orv

#include "moc_CockpitRow.cpp"
