/*
 * Lays out the strip once in the constructor and afterwards only updates it from the view model.
 * Changes of the repository, refs, staging status or search query all lead to refresh, which reads
 * everything again, so it does not matter which signal came first. Clicks go the other way,
 * through the view model's refs part, while typed text goes to its history part. The branch and
 * merge menus are filled just before they open, the pull menu once at construction. The view model
 * is held weakly and tested before each use, as it may be gone while the strip still shows.
 */
#include "ui/git/GitToolbar.h"

#include "app/TabOperations.h"
#include "git/GitHistoryModel.h"
#include "git/GitRefsModel.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/FileExplorerPathBar.h"
#include "ui/git/GitMenuActions.h"
#include "ui/git/GitMenus.h"
#include "ui/git/GitToolbarLogic.h"
#include "ui/git/GitWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>

namespace orv {

namespace W = GitWidgets;

// ---- GitActionButton ---------------------------------------------------------------

GitActionButton::GitActionButton(const QString &label, const QString &symbol, QWidget *parent)
    : QToolButton(parent), m_symbol(symbol)
{
    // The text doubles as the key by which GitToolbar::button finds a button, so changing a label
    // also means changing the lookups in refresh.
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(52, 44);
    setCursor(Qt::PointingHandCursor);
}

void GitActionButton::setActionEnabled(bool enabled)
{
    setEnabled(enabled);
    update();
}

// Replaces the base painting entirely, so the style draws neither a frame nor a menu arrow, even
// on the buttons that carry a menu.
void GitActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown() && isEnabled();
    if (pressed) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, OrvTheme::surfaceHover());
        // Set after the fill, so only the icon and the text fade while pressed.
        painter.setOpacity(0.85);
    }
    const QColor color = isEnabled() ? OrvTheme::textPrimary() : withAlpha(OrvTheme::textSecondary(), 0.5);
    const QFont label = W::font(10, QFont::Medium);
    const int labelHeight = QFontMetrics(label).height();
    const int iconSize = int(W::font(15).pointSizeF() * 1.4);
    // Centres icon, 3-pixel gap and label as one block: with a 21-pixel icon and a 13-pixel label
    // in a height of 44, top is (44 - 21 - 3 - 13) / 2 = 3.
    const int top = (height() - iconSize - 3 - labelHeight) / 2;
    painter.drawPixmap((width() - iconSize) / 2, top, symbolPixmap(m_symbol, iconSize, color, devicePixelRatioF()));
    painter.setFont(label);
    painter.setPen(color);
    painter.drawText(QRect(0, top + iconSize + 3, width(), labelHeight), Qt::AlignCenter, text());
}

// ---- GitToolbar --------------------------------------------------------------------

GitToolbar::GitToolbar(TabOperations &tabs, GitViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_tabs(tabs), m_viewModel(viewModel)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pathBar = new FileExplorerPathBar(tabs, false, this);
    // Choosing a folder in the path bar opens it as an explorer tab; the repository of this tab is
    // not changed here.
    connect(m_pathBar, &FileExplorerPathBar::navigateRequested, this,
            [this](const QString &folder) { m_tabs.openTab(TabMode::explorer, folder, false); });
    column->addWidget(m_pathBar);
    column->addWidget(W::divider(Qt::Horizontal, this));

    auto *rowWidget = new QWidget(this);
    W::fill(rowWidget, OrvTheme::surface());
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(14);
    auto *indicator = new QHBoxLayout;
    indicator->setSpacing(4);
    indicator->addWidget(W::symbol(QStringLiteral("arrow.triangle.branch"), 12, OrvTheme::accent(), rowWidget));
    m_branch = W::text({}, 12, OrvTheme::textPrimary(), rowWidget, QFont::DemiBold);
    indicator->addWidget(m_branch);
    // m_badge is declared as a plain QWidget, and the casts to Pill here and in refresh hold only
    // because a Pill is what gets stored. The layout stays for the toolbar's lifetime while
    // refresh replaces its contents.
    m_badge = new W::Pill(rowWidget);
    static_cast<W::Pill *>(m_badge)->setRadius(4);
    m_badgeLayout = new QHBoxLayout(m_badge);
    m_badgeLayout->setContentsMargins(6, 2, 6, 2);
    m_badgeLayout->setSpacing(4);
    indicator->addWidget(m_badge);
    row->addLayout(indicator);
    row->addStretch(1);

    // The view model is tested at click time, not when the button is made. Only buttons made here
    // enter m_buttons, so button() finds Fetch, Pull, Push, Stash and Pop, but not Branch or
    // Merge, which come from menuButton.
    const auto action = [this, rowWidget](const QString &label, const QString &symbol, auto run) {
        auto *button = new GitActionButton(label, symbol, rowWidget);
        connect(button, &QToolButton::clicked, this, [this, run] {
            if (m_viewModel)
                run(m_viewModel->refs());
        });
        m_buttons << button;
        return button;
    };
    const auto divider = [rowWidget] {
        auto *line = new QWidget(rowWidget);
        line->setFixedSize(5, 26);
        line->setObjectName(QStringLiteral("groupDivider"));
        auto *inner = new QWidget(line);
        // The 1-pixel line sits at x = 2 of 5, leaving two pixels free on either side.
        inner->setGeometry(2, 0, 1, 26);
        W::fill(inner, withAlpha(OrvTheme::border(), 0.6));
        return line;
    };
    // Writes the new menu into the member passed as `menu`, which rebuildMenus later fills. The
    // button is the menu's parent because setMenu does not take ownership. With InstantPopup a
    // press opens the menu at once, so no click handler is needed.
    const auto menuButton = [this, rowWidget](const QString &label, const QString &symbol, const QString &tip, QMenu *&menu) {
        auto *button = new GitActionButton(label, symbol, rowWidget);
        button->setToolTip(tip);
        menu = new QMenu(button);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        // Either menu about to open refills both, so the entries reflect the branches known at
        // that moment and no signal has to keep them current.
        connect(menu, &QMenu::aboutToShow, this, &GitToolbar::rebuildMenus);
        return button;
    };

    auto *groups = new QHBoxLayout;
    groups->setSpacing(6);
    auto *sync = new QHBoxLayout;
    sync->setSpacing(0);
    // The toolbar's Fetch prunes: the plain fetch lives in the pull options.
    sync->addWidget(action(QStringLiteral("Fetch"), QStringLiteral("arrow.clockwise"), [](GitRefsModel &m) { m.fetch(true); }));
    sync->addWidget(action(QStringLiteral("Pull"), QStringLiteral("arrow.down.to.line"), [](GitRefsModel &m) { m.pull(); }));
    auto *chevron = new QToolButton(rowWidget);
    chevron->setAutoRaise(true);
    chevron->setFixedSize(12, 44);
    chevron->setIcon(QIcon(symbolPixmap(QStringLiteral("chevron.down"), 9, OrvTheme::textSecondary(), devicePixelRatioF())));
    chevron->setToolTip(QStringLiteral("Opções de Pull / Fetch"));
    chevron->setAccessibleName(chevron->toolTip());
    chevron->setPopupMode(QToolButton::InstantPopup);
    chevron->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_pullMenu = new QMenu(chevron);
    chevron->setMenu(m_pullMenu);
    // These options take no input from the repository, so one fill is enough. The view model is
    // still looked up when an entry is chosen.
    GitMenuActions::populate(m_pullMenu, GitMenus::pullOptions(),
                             [this](const GitMenuEntry &entry) { GitMenuActions::run(m_viewModel ? &m_viewModel->refs() : nullptr, entry); });
    sync->addWidget(chevron);
    sync->addWidget(action(QStringLiteral("Push"), QStringLiteral("arrow.up.to.line"), [](GitRefsModel &m) { m.push(); }));
    groups->addLayout(sync);
    groups->addWidget(divider());
    auto *branchGroup = new QHBoxLayout;
    branchGroup->setSpacing(0);
    branchGroup->addWidget(menuButton(QStringLiteral("Branch"), QStringLiteral("arrow.triangle.branch"),
                                      QStringLiteral("Trocar de branch"), m_branchMenu));
    branchGroup->addWidget(menuButton(QStringLiteral("Merge"), QStringLiteral("arrow.triangle.merge"),
                                      QStringLiteral("Merge ou Rebase de branches"), m_mergeMenu));
    groups->addLayout(branchGroup);
    groups->addWidget(divider());
    auto *stashGroup = new QHBoxLayout;
    stashGroup->setSpacing(0);
    stashGroup->addWidget(action(QStringLiteral("Stash"), QStringLiteral("tray.and.arrow.down"),
                                 [](GitRefsModel &m) { m.stashSave(std::nullopt); }));
    stashGroup->addWidget(action(QStringLiteral("Pop"), QStringLiteral("tray.and.arrow.up"), [](GitRefsModel &m) {
        m.stashPop(0);
    }));
    groups->addLayout(stashGroup);
    row->addLayout(groups);
    row->addStretch(1);

    QToolButton *explore = W::textButton(QStringLiteral("globe"), QStringLiteral("Explorar Repos"), 11,
                                         OrvTheme::textSecondary(), rowWidget);
    explore->setToolTip(QStringLiteral("Explorar Repos"));
    explore->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 5px; padding: 4px 8px; }")
                               .arg(OrvTheme::surfaceHover().name(QColor::HexArgb)));
    connect(explore, &QToolButton::clicked, this, [this] { m_tabs.openTab(TabMode::remoteRepos); });
    row->addWidget(explore);
    auto *vline = W::divider(Qt::Vertical, rowWidget);
    vline->setFixedHeight(16);
    row->addWidget(vline);
    auto *searchBox = new W::Pill(rowWidget);
    searchBox->setRadius(6);
    searchBox->setColors(OrvTheme::surface(), OrvTheme::border(), 0.5);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 4, 8, 4);
    searchRow->setSpacing(4);
    searchRow->addWidget(W::symbol(QStringLiteral("magnifyingglass"), 12, OrvTheme::textSecondary(), searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Buscar commits..."));
    m_search->setFont(W::font(12));
    m_search->setMaximumWidth(180);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_search);
    row->addWidget(searchBox);
    // textEdited fires only for the user's own edits, not for setText, so refresh can write the
    // query into the field without sending it back to the history model.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_viewModel)
            m_viewModel->history().setSearchQuery(text);
    });
    column->addWidget(rowWidget);

    // Without a view model nothing is connected and refresh returns at once, which leaves the
    // branch text empty.
    if (m_viewModel) {
        connect(m_viewModel, &GitViewModel::repositoryChanged, this, &GitToolbar::refresh);
        // Both signals have the same type, which lets one loop connect them.
        for (auto signal : {&GitRefsModel::branchStateChanged, &GitRefsModel::refsChanged})
            connect(&m_viewModel->refs(), signal, this, &GitToolbar::refresh);
        connect(&m_viewModel->staging(), &GitStagingModel::statusChanged, this, &GitToolbar::refresh);
        connect(&m_viewModel->history(), &GitHistoryModel::searchQueryChanged, this, &GitToolbar::refresh);
    }
    // Fills the strip with the current state, since the signals report only later changes.
    refresh();
}

// Returns null for an unknown label, so callers test the result.
GitActionButton *GitToolbar::button(const QString &label) const
{
    for (GitActionButton *button : m_buttons) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

QString GitToolbar::badgeText() const
{
    QStringList parts;
    // The search is recursive because the counts sit in boxes inside the badge. Icon labels have
    // no text and are skipped: 2 behind and 3 ahead give "2 3".
    for (const QLabel *label : m_badge->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            parts << label->text();
    }
    return parts.join(QLatin1Char(' '));
}

void GitToolbar::refresh()
{
    if (!m_viewModel)
        return;
    const GitRefsModel &refs = m_viewModel->refs();
    if (m_pathBar->path() != m_viewModel->repoPath())
        m_pathBar->setPath(m_viewModel->repoPath());
    m_branch->setText(refs.currentBranch());
    const QString &query = m_viewModel->history().searchQuery();
    // Writing the same text again would move the cursor to the end and drop the selection, which
    // would disturb someone typing, as each edit can lead back here through searchQueryChanged.
    if (m_search->text() != query)
        m_search->setText(query);

    // The badge is rebuilt whole; it holds at most two small labels.
    while (QLayoutItem *item = m_badgeLayout->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted, the widget first because it
        // is reached through the item. Deleting at once, not later, also keeps old labels out of
        // badgeText.
        delete item->widget();
        delete item;
    }
    const GitToolbarLogic::Badge badge = GitToolbarLogic::badge(refs.hasUpstream(), refs.aheadBehind(), refs.currentBranch());
    auto *pill = static_cast<W::Pill *>(m_badge);
    switch (badge.kind) {
    case GitToolbarLogic::Badge::Kind::none: m_badge->hide(); break;
    case GitToolbarLogic::Badge::Kind::counts: {
        pill->setColors(OrvTheme::surface(), OrvTheme::border(), 0.5);
        m_badgeLayout->setContentsMargins(6, 2, 6, 2);
        // Adds one arrow and its number in a box of their own, so each count can carry its own
        // tooltip.
        const auto part = [this](const QString &symbol, qint64 count, const QColor &color, const QString &tip) {
            auto *box = new QWidget(m_badge);
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(2);
            row->addWidget(W::symbol(symbol, 8, color, box));
            row->addWidget(W::text(QString::number(count), 10, color, box, QFont::DemiBold, true));
            box->setToolTip(tip);
            m_badgeLayout->addWidget(box);
        };
        // Behind comes before ahead, and a zero count is left out: 0 behind and 3 ahead show only
        // the up arrow with 3.
        if (badge.behind >= 1)
            part(QStringLiteral("arrow.down"), badge.behind, OrvTheme::orange(), badge.behindTip);
        if (badge.ahead >= 1)
            part(QStringLiteral("arrow.up"), badge.ahead, OrvTheme::green(), badge.aheadTip);
        // Clears the text that the no-upstream case may have left on the badge itself.
        m_badge->setToolTip({});
        m_badge->show();
        break;
    }
    case GitToolbarLogic::Badge::Kind::noUpstream:
        // The margins and colours are set again in each visible case because the same pill serves
        // both.
        pill->setColors({}, withAlpha(OrvTheme::border(), 0.6), 0.5);
        m_badgeLayout->setContentsMargins(5, 2, 5, 2);
        m_badgeLayout->addWidget(W::text(QStringLiteral("sem upstream"), 9, withAlpha(OrvTheme::textSecondary(), 0.8),
                                         m_badge, QFont::Medium));
        m_badge->setToolTip(QStringLiteral("Branch local sem tracking — push com -u para configurar"));
        m_badge->show();
        break;
    }
    // Stash needs at least one staged or unstaged file, and Pop at least one stash. Both are
    // decided again on every refresh, so statusChanged and refsChanged keep them current.
    if (GitActionButton *stash = button(QStringLiteral("Stash")))
        stash->setActionEnabled(GitToolbarLogic::hasStashableChanges(m_viewModel->staging().stagedFiles(),
                                                                           m_viewModel->staging().unstagedFiles()));
    if (GitActionButton *pop = button(QStringLiteral("Pop")))
        pop->setActionEnabled(GitToolbarLogic::canPop(refs.stashes()));
}

void GitToolbar::rebuildMenus()
{
    if (!m_viewModel)
        return;
    GitRefsModel &refs = m_viewModel->refs();
    // Runs when an entry is picked, which is after this method has returned, so it looks up the
    // view model again instead of keeping `refs`.
    const auto chosen = [this](const GitMenuEntry &entry) { GitMenuActions::run(m_viewModel ? &m_viewModel->refs() : nullptr, entry); };
    // Emptied first, otherwise each opening would append the same entries again.
    m_branchMenu->clear();
    GitMenuActions::populate(m_branchMenu,
                             GitMenus::branchSwitcher(refs.localBranches(), refs.remoteBranches()), chosen);
    m_mergeMenu->clear();
    GitMenuActions::populate(m_mergeMenu,
                             GitMenus::mergeRebase(refs.currentBranch(), refs.localBranches(), refs.remoteBranches()),
                             chosen);
}

} // namespace orv

#include "moc_GitToolbar.cpp"
