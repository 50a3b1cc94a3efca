/*
 * Draws the repository sidebar: local branches, remotes, tags and stashes in collapsible sections,
 * below a header whose buttons open sheets and a popover. The rows are disposable: rebuild()
 * discards them and makes new ones from GitRefsModel when the model signals a change or when a
 * section or stash is toggled. Clicks and menu entries go the other way, through
 * clickLocalBranch(), runEntry() and the show methods, to the model or to a sheet. What must
 * outlive a rebuild, such as expanded ids, the open menu and the typed branch name, is held by the
 * sidebar itself.
 */
#include "ui/git/GitBranchSidebar.h"

#include "git/GitRefsModel.h"
#include "git/GitUpkeepModel.h"
#include "git/TagBumpSuggester.h"
#include "terminal/PlainText.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/git/GitBranchHygieneView.h"
#include "ui/git/GitColors.h"
#include "ui/git/GitMenuActions.h"
#include "ui/git/GitMenus.h"
#include "ui/git/GitPerformanceView.h"
#include "ui/git/GitStagingLogic.h"
#include "ui/git/GitStashDetailView.h"
#include "ui/git/GitWidgets.h"
#include "ui/git/NewTagPopover.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orv {

namespace W = GitWidgets;

// Builds the parts that stay for the sidebar's lifetime: header, scroll area and new-branch
// popover. The sections inside m_content are left to rebuild().
GitBranchSidebar::GitBranchSidebar(GitRefsModel *refs, GitUpkeepModel *upkeep, QWidget *parent)
    : QWidget(parent), m_refs(refs), m_upkeep(upkeep)
{
    W::fill(this, palette().color(QPalette::Window));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->setSpacing(6);
    header->addWidget(W::symbol(QStringLiteral("arrow.triangle.branch"), 11, OrvTheme::accent(), this));
    header->addWidget(W::text(QStringLiteral("Git"), 12, OrvTheme::textPrimary(), this, QFont::DemiBold));
    header->addStretch(1);
    QToolButton *hygiene = W::iconButton(QStringLiteral("scissors"), 12, OrvTheme::textSecondary(),
                                         QStringLiteral("Higiene de branches (mergeadas / stale)"), 28, this);
    connect(hygiene, &QToolButton::clicked, this, &GitBranchSidebar::showHygiene);
    header->addWidget(hygiene);
    QToolButton *perf = W::iconButton(QStringLiteral("gauge.with.dots.needle.50percent"), 12, OrvTheme::textSecondary(),
                                      QStringLiteral("Diagnóstico de performance Git"), 28, this);
    connect(perf, &QToolButton::clicked, this, &GitBranchSidebar::showPerformance);
    header->addWidget(perf);
    m_plus = W::iconButton(QStringLiteral("plus"), 12, OrvTheme::textSecondary(), QStringLiteral("Nova Branch"), 28, this);
    connect(m_plus, &QToolButton::clicked, this, &GitBranchSidebar::showNewBranch);
    header->addWidget(m_plus);
    column->addLayout(header);
    column->addWidget(W::divider(Qt::Horizontal, this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport and there is no horizontal scrolling, so long
    // names have to be elided in their rows.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_sections = new QVBoxLayout(m_content);
    m_sections->setContentsMargins(8, 8, 8, 8);
    m_sections->setSpacing(2);
    scroll->setWidget(m_content);
    column->addWidget(scroll, 1);

    // The new-branch popover.
    m_newBranch = new QFrame(this, Qt::Popup);
    // A Qt::Popup window closes by itself on a click outside it, without going through
    // cancelNewBranch(); the draft name then stays in m_newBranchName.
    m_newBranch->setFrameShape(QFrame::StyledPanel);
    auto *popover = new QVBoxLayout(m_newBranch);
    popover->setContentsMargins(12, 12, 12, 12);
    popover->setSpacing(8);
    popover->addWidget(W::text(QStringLiteral("Nova Branch"), 12, OrvTheme::textPrimary(), m_newBranch, QFont::DemiBold), 0,
                       Qt::AlignHCenter);
    m_newBranchField = new QLineEdit(m_newBranch);
    m_newBranchField->setPlaceholderText(QStringLiteral("Nome da branch"));
    m_newBranchField->setFixedWidth(200);
    m_newBranchField->setFont(W::font(12));
    popover->addWidget(m_newBranchField);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), m_newBranch);
    cancel->setFlat(true);
    buttons->addWidget(cancel);
    m_createBranch = new QPushButton(QStringLiteral("Criar"), m_newBranch);
    m_createBranch->setDefault(true);
    buttons->addWidget(m_createBranch);
    popover->addLayout(buttons);
    // Mirrors each edit into m_newBranchName, from which showNewBranch() restores the draft and
    // createBranch() takes the name. A name of nothing but spaces and tabs keeps the button
    // disabled.
    connect(m_newBranchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_newBranchName = text;
        m_createBranch->setEnabled(!PlainText::trimmedOfSpacesAndTabs(text).isEmpty());
    });
    connect(m_newBranchField, &QLineEdit::returnPressed, this, &GitBranchSidebar::createBranch);
    connect(m_createBranch, &QPushButton::clicked, this, &GitBranchSidebar::createBranch);
    connect(cancel, &QPushButton::clicked, this, &GitBranchSidebar::cancelNewBranch);
    // Set by hand because textChanged has not fired yet for the empty field.
    m_createBranch->setEnabled(false);

    // The three signals share one slot, so any of them redraws all sections. This covers stash
    // details too, which can arrive after their row was expanded.
    if (m_refs) {
        for (auto signal : {&GitRefsModel::refsChanged, &GitRefsModel::branchStateChanged, &GitRefsModel::stashDetailsChanged})
            connect(m_refs, signal, this, &GitBranchSidebar::rebuild);
    }
    rebuild();
}

// Deletes the menu and sheets while the sidebar's members still exist. Left to QWidget's own child
// cleanup, their destroyed handlers would run after m_rebuildWaiting and m_stashShowingDiff are
// gone.
GitBranchSidebar::~GitBranchSidebar()
{
    // Cleared first, so that deleting an open menu does not schedule a rebuild of a sidebar that
    // is going away.
    m_rebuildWaiting = false;
    delete m_menu.data();
    delete m_hygiene.data();
    delete m_performance.data();
    delete m_stashSheet.data();
}

QWidget *GitBranchSidebar::plainText(const QString &text)
{
    QLabel *label = W::text(text, 11, OrvTheme::textSecondary(), m_content);
    label->setContentsMargins(8, 3, 8, 3);
    return label;
}

// Makes a section's title line. The title part is one clickable pill that toggles the section, and
// an optional trailing widget sits beside it, outside the pill, so that clicking it does not fold
// the section.
QWidget *GitBranchSidebar::sectionHeader(const QString &title, const QString &id, QWidget *trailing)
{
    auto *line = new QWidget(m_content);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(4, 2, 0, 2);
    row->setSpacing(4);
    auto *toggle = new W::Pill(line);
    toggle->setCursor(Qt::PointingHandCursor);
    // Gives the toggle a findable name built from the id, such as section-tags.
    toggle->setObjectName(QStringLiteral("section-") + id);
    auto *label = new QHBoxLayout(toggle);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(4);
    QLabel *chevron = W::symbol(isExpanded(id) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 8,
                                OrvTheme::textSecondary(), toggle);
    chevron->setFixedWidth(12);
    label->addWidget(chevron);
    label->addWidget(W::text(title, 10, OrvTheme::textSecondary(), toggle, QFont::DemiBold));
    label->addStretch(1);
    connect(toggle, &W::Pill::clicked, this, [this, id] { toggleSection(id); });
    row->addWidget(toggle, 1);
    if (trailing) {
        // Reparented to the line so that it is deleted together with the header at the next
        // rebuild.
        trailing->setParent(line);
        row->addWidget(trailing);
    }
    return line;
}

// Makes one row for a local or a remote branch. Just local rows react to a click, with a checkout;
// for a remote branch the actions are in the context menu.
QWidget *GitBranchSidebar::branchRow(const GitBranch &branch, bool remote)
{
    // A remote branch is not drawn as current, whatever its isCurrent says.
    const bool current = !remote && branch.isCurrent;
    auto *row = new W::Pill(m_content);
    row->setRadius(4);
    row->setColors(current ? OrvTheme::accentDim() : QColor());
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(6);
    QLabel *icon = W::symbol(remote ? QStringLiteral("cloud") : QStringLiteral("arrow.triangle.branch"), 10,
                             current ? OrvTheme::accent() : OrvTheme::textSecondary(), row);
    icon->setFixedWidth(14);
    layout->addWidget(icon);
    const QString shown = remote ? GitMenus::remoteDisplayName(branch) : branch.name;
    // Elided at the right to fit the row; the full name stays in branch.name, which the handlers
    // below use.
    auto *name = new ElidedLabel(shown, Qt::ElideRight, 1, row);
    name->setObjectName(QStringLiteral("rowText"));
    name->setFont(W::font(11, current ? QFont::DemiBold : QFont::Normal));
    W::setLabelColor(name, current ? OrvTheme::accent() : OrvTheme::textPrimary());
    layout->addWidget(name, 1);
    if (current) {
        auto *dot = new W::Pill(row);
        dot->setFixedSize(6, 6);
        dot->setRadius(3);
        dot->setColors(OrvTheme::accent());
        layout->addWidget(dot);
    }
    // The handlers keep their own copies of name and branch, because the model's list may be
    // replaced while this row still exists.
    const QString name_ = branch.name;
    if (!remote)
        connect(row, &W::Pill::clicked, this, [this, name_] { clickLocalBranch(name_); });
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, branch, remote](const QPoint &point) {
        // The model can be gone by the time of the click. The current branch is read now rather
        // than when the row was built, so the menu fits the present state.
        if (!m_refs)
            return;
        openMenu(remote ? GitMenus::remoteBranch(branch, m_refs->currentBranch())
                        : GitMenus::localBranch(branch, m_refs->currentBranch()),
                 row->mapToGlobal(point));
    });
    return row;
}

QWidget *GitBranchSidebar::tagRow(const GitTag &tag)
{
    // Worked out once per row and used twice: for the small arrow that marks a tag with
    // suggestions, and for the entries of its context menu.
    const QList<TagBumpSuggester::Suggestion> suggestions = TagBumpSuggester::suggestions(tag.name);
    auto *row = new W::Pill(m_content);
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(6);
    QLabel *icon = W::symbol(QStringLiteral("tag"), 10, OrvTheme::orange(), row);
    icon->setFixedWidth(14);
    layout->addWidget(icon);
    QLabel *name = W::text(tag.name, 11, OrvTheme::textPrimary(), row);
    name->setObjectName(QStringLiteral("rowText"));
    layout->addWidget(name);
    layout->addStretch(1);
    if (!suggestions.isEmpty())
        layout->addWidget(W::symbol(QStringLiteral("arrow.up.forward"), 8, withAlpha(OrvTheme::orange(), 0.6), row));
    // The message is optional, and an empty one is treated like a missing one, so no blank label
    // takes up space.
    if (tag.message && !tag.message->isEmpty()) {
        auto *message = new ElidedLabel(*tag.message, Qt::ElideRight, 1, row);
        message->setFont(W::font(9));
        W::setLabelColor(message, OrvTheme::textSecondary());
        layout->addWidget(message);
    }
    const QString tagName = tag.name;
    // A click opens the new-tag popover seeded with this tag's name; it does not check anything
    // out.
    connect(row, &W::Pill::clicked, this, [this, tagName] { showNewTag(tagName); });
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, tag, suggestions](const QPoint &point) {
        openMenu(GitMenus::tag(tag, suggestions), row->mapToGlobal(point));
    });
    return row;
}

// Makes a stash row and, if it is expanded, the file area below it. Dereferences m_refs unchecked:
// rebuild(), its caller, has already tested it.
QWidget *GitBranchSidebar::stashRow(const GitStash &stash)
{
    const qint64 index = stash.id;
    // Expansion is remembered by stash index in the sidebar, so it survives the replacement of the
    // row.
    const bool expanded = m_expandedStashIds.contains(index);
    const auto cached = m_refs->stashDetailsCache().constFind(index);
    // Null means that no details are cached for this stash, which differs from cached details with
    // an empty file list; the latter shows a badge of 0 and a note.
    const GitStashDetails *details = cached != m_refs->stashDetailsCache().constEnd() ? &*cached : nullptr;
    const bool loading = m_refs->loadingStashDetails().contains(index);

    auto *box = new QWidget(m_content);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new W::Pill(box);
    line->setObjectName(QStringLiteral("stash-%1").arg(index));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(6);
    QToolButton *chevron = W::iconButton(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 8,
                                         OrvTheme::textSecondary(), {}, 14, line);
    chevron->setFixedWidth(12);
    // The chevron is a button lying on the pill and takes its own clicks, so it is connected to
    // the same toggle as the line below.
    connect(chevron, &QToolButton::clicked, this, [this, index] { toggleStash(index); });
    row->addWidget(chevron);
    QLabel *tray = W::symbol(QStringLiteral("tray"), 10, GitColors::purple(), line);
    tray->setFixedWidth(14);
    row->addWidget(tray);
    auto *message = new ElidedLabel(stash.message, Qt::ElideRight, 1, line);
    message->setObjectName(QStringLiteral("rowText"));
    message->setFont(W::font(11));
    W::setLabelColor(message, OrvTheme::textPrimary());
    row->addWidget(message, 1);
    // The file count appears as soon as details are cached, and stays when the row is collapsed
    // again.
    if (details) {
        QLabel *badge = W::text(QString::number(details->files.size()), 9, OrvTheme::textSecondary(), line, QFont::Normal, true);
        badge->setObjectName(QStringLiteral("stashBadge"));
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 3px; padding: 0 4px; }")
                                 .arg(OrvTheme::surface().name(QColor::HexArgb)));
        row->addWidget(badge);
    }
    connect(line, &W::Pill::clicked, this, [this, index] { toggleStash(index); });
    line->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(line, &QWidget::customContextMenuRequested, this, [this, line, stash](const QPoint &point) {
        openMenu(GitMenus::stash(stash), line->mapToGlobal(point));
    });
    column->addWidget(line);

    if (expanded) {
        auto *area = new QWidget(box);
        auto *areaColumn = new QVBoxLayout(area);
        areaColumn->setContentsMargins(0, 0, 0, 4);
        areaColumn->setSpacing(2);
        // Loading wins over cached details, so during a load the spinner replaces the old file
        // list. With neither a load nor details, the area stays empty.
        if (loading) {
            auto *loadingRow = new QHBoxLayout;
            loadingRow->setContentsMargins(32, 3, 0, 3);
            loadingRow->setSpacing(6);
            loadingRow->addWidget(new MiniSpinner(area));
            loadingRow->addWidget(W::text(QStringLiteral("Carregando arquivos…"), 10, OrvTheme::textSecondary(), area));
            loadingRow->addStretch(1);
            areaColumn->addLayout(loadingRow);
        } else if (details) {
            if (details->files.isEmpty()) {
                QLabel *none = W::text(QStringLiteral("Sem arquivos detectados"), 10, OrvTheme::textSecondary(), area);
                none->setContentsMargins(32, 3, 0, 3);
                areaColumn->addWidget(none);
            }
            for (const GitFileStatus &file : details->files) {
                auto *fileRow = new QHBoxLayout;
                fileRow->setContentsMargins(32, 1, 0, 1);
                fileRow->setSpacing(4);
                QLabel *status = W::symbol(GitStagingLogic::statusSymbol(file.status), 8,
                                           GitColors::named(GitStagingLogic::statusColorName(file.status)), area);
                status->setFixedWidth(10);
                fileRow->addWidget(status);
                // Elided at the left, so a long path keeps its end, the file name, in view.
                auto *path = new ElidedLabel(file.path, Qt::ElideLeft, 1, area);
                path->setFont(W::font(10, QFont::Normal, true));
                W::setLabelColor(path, withAlpha(OrvTheme::textPrimary(), 0.85));
                fileRow->addWidget(path, 1);
                areaColumn->addLayout(fileRow);
            }
            QToolButton *full = W::textButton(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Ver diff completo"), 10,
                                              OrvTheme::accent(), area);
            full->setFont(W::font(10, QFont::Medium));
            connect(full, &QToolButton::clicked, this, [this, index] { showStashDetail(index); });
            auto *fullRow = new QHBoxLayout;
            fullRow->setContentsMargins(24, 2, 0, 0);
            fullRow->addWidget(full);
            fullRow->addStretch(1);
            areaColumn->addLayout(fullRow);
        }
        column->addWidget(area);
    }
    return box;
}

// A row's menu belongs to the sidebar, not to the row: the rows go at every rebuild.
// Its entries carry their values, and a rebuild asked for while it is open waits until
// it has closed, so the row it was opened on stays in view under it.
void GitBranchSidebar::openMenu(const QList<GitMenuEntry> &entries, const QPoint &globalPosition)
{
    // One menu at a time. If the old one had a rebuild waiting, its destroyed handler schedules it
    // now; by the time that rebuild runs, the new menu is on screen and rebuild() puts it off
    // again.
    delete m_menu.data();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    GitMenuActions::populate(menu, entries, [this](const GitMenuEntry &entry) { runEntry(entry); });
    // Runs the postponed rebuild once the menu is gone. exchange() reads and clears the flag in
    // one step, and the zero timer moves the work out of the menu's destruction into the event
    // loop.
    connect(menu, &QObject::destroyed, this, [this] {
        if (std::exchange(m_rebuildWaiting, false))
            QTimer::singleShot(0, this, &GitBranchSidebar::rebuild);
    });
    m_menu = menu;
    menu->popup(globalPosition);
}

// Replaces all rows with new ones from the model. Without a model it returns early and leaves the
// present rows alone.
void GitBranchSidebar::rebuild()
{
    if (!m_refs)
        return;
    // Several requests during one open menu collapse into this single flag, so one rebuild follows
    // when it closes.
    if (m_menu && m_menu->isVisible()) {
        m_rebuildWaiting = true;
        return;
    }
    // A row's own click can be what asked for the rebuild: the old rows go on the next
    // turn of the loop, out of the view at once.
    while (QLayoutItem *item = m_sections->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() passes ownership of the layout item to the caller. Deleting it does not delete
        // the widget it held, and the closing stretch is an item without a widget.
        delete item;
    }
    // The old button leaves with its header. Until the new one is made, nothing may use it as an
    // anchor.
    m_tagPlus = nullptr;
    const auto divider = [this] {
        auto *box = new QWidget(m_content);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->addWidget(W::divider(Qt::Horizontal, box));
        m_sections->addWidget(box);
    };
    m_sections->addWidget(sectionHeader(QStringLiteral("BRANCHES"), QStringLiteral("local"), nullptr));
    if (isExpanded(QStringLiteral("local"))) {
        for (const GitBranch &branch : m_refs->localBranches())
            m_sections->addWidget(branchRow(branch, false));
    }
    divider();
    m_sections->addWidget(sectionHeader(QStringLiteral("REMOTES"), QStringLiteral("remote"), nullptr));
    if (isExpanded(QStringLiteral("remote"))) {
        for (const GitBranch &branch : m_refs->remoteBranches())
            m_sections->addWidget(branchRow(branch, true));
    }
    divider();
    // Created before its header because sectionHeader() takes it as the trailing widget and
    // reparents it.
    m_tagPlus = W::iconButton(QStringLiteral("plus"), 9, OrvTheme::textSecondary(), QStringLiteral("Criar nova tag"), 16,
                              m_content);
    connect(m_tagPlus, &QToolButton::clicked, this, [this] { showNewTag(QString()); });
    m_sections->addWidget(sectionHeader(QStringLiteral("TAGS"), QStringLiteral("tags"), m_tagPlus));
    if (isExpanded(QStringLiteral("tags"))) {
        // Tags and stashes get a placeholder line when empty; rowTexts() repeats the same wording
        // and has to change with it.
        if (m_refs->tags().isEmpty())
            m_sections->addWidget(plainText(QStringLiteral("Nenhuma tag")));
        for (const GitTag &tag : m_refs->tags())
            m_sections->addWidget(tagRow(tag));
    }
    divider();
    m_sections->addWidget(sectionHeader(QStringLiteral("STASHES"), QStringLiteral("stashes"), nullptr));
    if (isExpanded(QStringLiteral("stashes"))) {
        if (m_refs->stashes().isEmpty())
            m_sections->addWidget(plainText(QStringLiteral("Nenhum stash")));
        for (const GitStash &stash : m_refs->stashes())
            m_sections->addWidget(stashRow(stash));
    }
    // Takes up the spare height, so short sections stay at the top instead of spreading out.
    m_sections->addStretch(1);
}

void GitBranchSidebar::toggleSection(const QString &section)
{
    // remove() tells whether the id was present. An expanded section is thus taken out and stays
    // out, while a collapsed one makes remove() return false and is inserted.
    if (!m_expandedSections.remove(section))
        m_expandedSections.insert(section);
    rebuild();
}

// Lists a section's row texts from the model rather than from the widgets, with the same names and
// placeholders that rebuild() uses. While a rebuild waits for a menu to close, it can therefore be
// ahead of what is on screen. Files of expanded stashes are not included.
QStringList GitBranchSidebar::rowTexts(const QString &section) const
{
    // A collapsed section shows no rows, so it gives an empty list here, without the placeholder.
    if (!m_refs || !isExpanded(section))
        return {};
    QStringList texts;
    if (section == QLatin1String("local")) {
        for (const GitBranch &branch : m_refs->localBranches())
            texts << branch.name;
    } else if (section == QLatin1String("remote")) {
        for (const GitBranch &branch : m_refs->remoteBranches())
            texts << GitMenus::remoteDisplayName(branch);
    } else if (section == QLatin1String("tags")) {
        for (const GitTag &tag : m_refs->tags())
            texts << tag.name;
        if (texts.isEmpty())
            texts << QStringLiteral("Nenhuma tag");
    } else if (section == QLatin1String("stashes")) {
        for (const GitStash &stash : m_refs->stashes())
            texts << stash.message;
        if (texts.isEmpty())
            texts << QStringLiteral("Nenhum stash");
    }
    return texts;
}

// Checks out the clicked branch after looking it up in the model's present list, since the row may
// be older than that list. A name that is missing or already current does nothing.
void GitBranchSidebar::clickLocalBranch(const QString &name)
{
    if (!m_refs)
        return;
    for (const GitBranch &branch : m_refs->localBranches()) {
        if (branch.name == name && !branch.isCurrent) {
            m_refs->checkoutBranch(name);
            // Leaves at once, so the loop does not go on through the branch list after the model
            // was asked to change branches.
            return;
        }
    }
}

// Carries out a menu entry. The two operations that open something of the sidebar's own are
// handled here, and the rest go to GitMenuActions with the model.
void GitBranchSidebar::runEntry(const GitMenuEntry &entry)
{
    switch (entry.op) {
    case GitOp::openTagPopover: showNewTag(entry.argument); return;
    case GitOp::showStashDiff: showStashDetail(entry.argument.toLongLong()); return;
    default: GitMenuActions::run(m_refs, entry); return;
    }
}

void GitBranchSidebar::toggleStash(qint64 index)
{
    if (m_expandedStashIds.remove(index)) {
        rebuild();
        return;
    }
    // The index is stored and the rows rebuilt before the details are requested, so the row opens
    // at once. When the details arrive, stashDetailsChanged triggers another rebuild that fills
    // the area. Collapsing needs no request.
    m_expandedStashIds.insert(index);
    rebuild();
    if (m_refs)
        m_refs->loadStashDetails(index, false);
}

// ---- Popovers and sheets -----------------------------------------------------------

void GitBranchSidebar::showNewBranch()
{
    // Brings back a draft left when the popover was closed by a click outside it.
    m_newBranchField->setText(m_newBranchName);
    // The popover needs its real size before show(), because the position is worked out from its
    // width.
    m_newBranch->adjustSize();
    // Centres the popover under the plus button: with a button 28 wide and a popover 224 wide, x
    // is 14 - 112 = -98, so it starts 98 pixels left of the button.
    m_newBranch->move(m_plus->mapToGlobal(QPoint(m_plus->width() / 2 - m_newBranch->width() / 2, m_plus->height())));
    m_newBranch->show();
    m_newBranchField->setFocus();
}

bool GitBranchSidebar::isShowingNewBranch() const
{
    return m_newBranch->isVisible();
}

void GitBranchSidebar::createBranch()
{
    // Takes a trimmed copy of its own, which stays valid when m_newBranchName is cleared below.
    const QString name = PlainText::trimmedOfSpacesAndTabs(m_newBranchName).toString();
    // Needed despite the disabled button, because Return in the field calls this directly. The
    // popover stays open in that case.
    if (name.isEmpty())
        return;
    if (m_refs)
        m_refs->createBranch(name);
    m_newBranch->hide();
    m_newBranchName.clear();
    m_newBranchField->clear();
}

// Unlike a click outside the popover, cancelling throws the draft away.
void GitBranchSidebar::cancelNewBranch()
{
    m_newBranch->hide();
    m_newBranchName.clear();
    m_newBranchField->clear();
}

// Opens the new-tag popover, seeded with an existing tag's name from a row or a menu, or with an
// empty string from the plus button.
void GitBranchSidebar::showNewTag(const QString &seedTag)
{
    m_newTagSourceName = seedTag;
    // Replaces any earlier popover, as the seed is passed at construction.
    delete m_newTag.data();
    m_newTag = new NewTagPopover(m_refs, seedTag, this);
    // Before the first full rebuild there is no plus button, so the sidebar itself serves as
    // anchor. The popover's top left corner goes to the anchor's bottom right one.
    QWidget *anchor = m_tagPlus ? static_cast<QWidget *>(m_tagPlus) : this;
    m_newTag->adjustSize();
    m_newTag->move(anchor->mapToGlobal(QPoint(anchor->width(), anchor->height())));
    m_newTag->show();
}

NewTagPopover *GitBranchSidebar::newTagPopover() const { return m_newTag; }
GitBranchHygieneView *GitBranchSidebar::hygieneSheet() const { return m_hygiene; }
GitPerformanceView *GitBranchSidebar::performanceSheet() const { return m_performance; }
GitStashDetailView *GitBranchSidebar::stashSheet() const { return m_stashSheet; }

void GitBranchSidebar::showHygiene()
{
    // Closing deletes the sheet and empties the pointer, so the next opening builds a new one with
    // fresh state. While a sheet exists it is reused.
    if (!m_hygiene) {
        m_hygiene = new GitBranchHygieneView(m_upkeep, this);
        m_hygiene->setAttribute(Qt::WA_DeleteOnClose);
    }
    // open() shows the sheet window-modal and returns at once, without a nested event loop.
    m_hygiene->open();
}

void GitBranchSidebar::showPerformance()
{
    // Same lifetime as the hygiene sheet: one at a time, deleted on closing and built anew for the
    // next opening.
    if (!m_performance) {
        m_performance = new GitPerformanceView(m_upkeep, this);
        m_performance->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_performance->open();
}

void GitBranchSidebar::showStashDetail(qint64 index)
{
    // A sheet belongs to one stash, so an old one is replaced, not reused. It must go before the
    // next line: its destroyed handler resets m_stashShowingDiff and would otherwise wipe the new
    // index.
    delete m_stashSheet.data();
    m_stashShowingDiff = index;
    m_stashSheet = new GitStashDetailView(m_refs, index, this);
    m_stashSheet->setAttribute(Qt::WA_DeleteOnClose);
    // Runs whichever way the sheet ends, by closing or by deletion, so m_stashShowingDiff has a
    // value only while a sheet exists.
    connect(m_stashSheet, &QObject::destroyed, this, [this] { m_stashShowingDiff.reset(); });
    m_stashSheet->open();
}

} // namespace orv

#include "moc_GitBranchSidebar.cpp"
