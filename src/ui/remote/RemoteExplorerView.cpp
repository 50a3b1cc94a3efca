/*
 * Shows the remote explorer as a header above either the empty-accounts page or the account column
 * with its repository list. Clicks call the explorer model or its part models, whose change
 * signals lead to the refresh methods, and these copy the model's state back into the widgets.
 * Rows and chips are thrown away and rebuilt instead of updated, so their callbacks hold copies of
 * the values they need. Dialogs follow the same path: a button sets a flag in the model, and
 * refreshSheets opens or closes the dialog to match. The widgets must all be built before the
 * first refresh.
 */
#include "ui/remote/RemoteExplorerView.h"

#include "git/remote/GitConfigScanner.h"
#include "git/remote/RemoteAccountsModel.h"
#include "git/remote/RemoteCloneModel.h"
#include "git/remote/RemoteRepoDetailModel.h"
#include "git/remote/RemoteRepoListModel.h"
#include "git/remote/RepoTechDetector.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitToastView.h"
#include "ui/git/GitWidgets.h"
#include "ui/remote/AddAccountSheet.h"
#include "ui/remote/RemoteCloneSheet.h"
#include "ui/remote/RemoteExplorerLogic.h"
#include "ui/remote/RemoteRepoDetailView.h"
#include "ui/remote/RemoteRepoRow.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;

namespace {

QColor providerColor(RemoteProviderType provider)
{
    return RemoteExplorerLogic::providerTint(provider);
}

QString providerSymbol(RemoteProviderType provider)
{
    return provider == RemoteProviderType::github ? u"chevron.left.forwardslash.chevron.right"_s : u"triangle.fill"_s;
}

// The return after the switch serves a value outside the listed sources and falls back to the
// symbol of gitConfig.
QString detectionSourceSymbol(DetectedGitAccount::Source source)
{
    switch (source) {
    case DetectedGitAccount::Source::gitConfig:
        return u"gearshape"_s;
    case DetectedGitAccount::Source::ghCLI:
        return u"terminal"_s;
    case DetectedGitAccount::Source::sshKey:
        return u"key"_s;
    case DetectedGitAccount::Source::localRepo:
        return u"folder"_s;
    }
    return u"gearshape"_s;
}

// Installs the new layout on `owner`, which must not have one yet. Margins default to zero instead
// of the style's own, so a nested box adds no hidden inset.
QHBoxLayout *hbox(QWidget *owner, int spacing, QMargins margins = {})
{
    auto *layout = new QHBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

QVBoxLayout *vbox(QWidget *owner, int spacing, QMargins margins = {})
{
    auto *layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

} // namespace

// ---- AccountRow ----

AccountRow::AccountRow(const RemoteAccount &account, bool isSelected, std::function<void()> onSelect,
                       std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent), m_selected(isSelected), m_onSelect(std::move(onSelect)), m_onRemove(std::move(onRemove))
{
    // Selection is fixed for the life of a row: a change of account is shown by building new rows.
    // Both callbacks are called without a test, so neither may be empty.
    setCursor(Qt::PointingHandCursor);
    auto *layout = hbox(this, 8, {8, 6, 8, 6});
    QLabel *icon = W::symbol(providerSymbol(account.provider), 12, providerColor(account.provider), this);
    // A fixed icon width lines up the names whatever the width of the provider's symbol.
    icon->setFixedWidth(20);
    layout->addWidget(icon);
    auto *texts = new QWidget(this);
    auto *column = vbox(texts, 1);
    QLabel *name = W::text(account.displayName, 11, isSelected ? OrvTheme::accent() : OrvTheme::textPrimary(), texts,
                           isSelected ? QFont::DemiBold : QFont::Normal);
    name->setObjectName(u"displayName"_s);
    column->addWidget(name);
    column->addWidget(W::text(account.username, 9, OrvTheme::textSecondary(), texts));
    layout->addWidget(texts, 1);
    if (isSelected) {
        auto *dot = new QWidget(this);
        dot->setObjectName(u"selectedDot"_s);
        // A radius of 3 on a 6 by 6 square makes a full circle.
        dot->setFixedSize(6, 6);
        dot->setStyleSheet(u"background: %1; border-radius: 3px;"_s.arg(RemoteStyle::css(OrvTheme::accent())));
        layout->addWidget(dot);
    }
}

// An unselected row paints nothing of its own and lets the column's background show through.
void AccountRow::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, OrvTheme::accentDim());
}

// Acts on release and only inside the row, so a press can be abandoned by dragging off it. The
// callback may lead to the rows being rebuilt while it runs; this row survives that because
// clearLayoutLater merely schedules its deletion.
void AccountRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onSelect();
}

void AccountRow::contextMenuEvent(QContextMenuEvent *event)
{
    // The rows are rebuilt whenever the accounts change: the menu belongs to the list
    // they stand in and keeps its own copy of what it runs.
    auto *menu = new QMenu(parentWidget() ? parentWidget() : this);
    // popup returns at once, so the menu lives on the heap and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(symbolIcon(u"trash"_s, OrvTheme::red()), localized("Remover Conta"));
    // The menu is the context object, which ties the connection to the menu's life and not to the
    // row's.
    connect(remove, &QAction::triggered, menu, [onRemove = m_onRemove] { onRemove(); });
    menu->popup(event->globalPos());
}

// ---- DetectedAccountRow ----

DetectedAccountRow::DetectedAccountRow(const DetectedGitAccount &detected, std::function<void()> onImport,
                                       std::function<void()> onManualSetup, QWidget *parent)
    : QWidget(parent)
{
    // Lays out an icon with a badge, two lines of text and one button. Since a row shows a single
    // action, it keeps just the callback that belongs to its button and drops the other.
    auto *layout = hbox(this, 10, {10, 10, 10, 10});
    const QColor color = providerColor(detected.provider);

    auto *iconBox = new QWidget(this);
    // The box is larger than the 32 by 32 icon so that the badge can overhang its corner: the
    // badge starts at 24 and is 14 wide, ending at 38, the edge of the box.
    iconBox->setFixedSize(38, 38);
    auto *icon = W::symbol(providerSymbol(detected.provider), 16, color, iconBox);
    icon->setGeometry(0, 0, 32, 32);
    icon->setStyleSheet(u"background: %1; border-radius: 6px;"_s.arg(RemoteStyle::css(withAlpha(color, 0.1))));
    auto *badge = W::symbol(detectionSourceSymbol(detected.source), 7, OrvTheme::textSecondary(), iconBox);
    badge->setGeometry(24, 24, 14, 14);
    badge->setStyleSheet(u"background: %1; border-radius: 7px;"_s.arg(RemoteStyle::css(OrvTheme::bg())));
    layout->addWidget(iconBox);

    auto *texts = new QWidget(this);
    auto *column = vbox(texts, 2);
    auto *first = new QWidget(texts);
    auto *firstLine = hbox(first, 6);
    firstLine->addWidget(W::text(detected.username, 12, OrvTheme::textPrimary(), first, QFont::DemiBold));
    QLabel *pill = W::text(RemoteProvider::displayName(detected.provider), 8, color, first, QFont::Medium);
    pill->setStyleSheet(u"background: %1; border-radius: 3px; padding: 1px 5px;"_s.arg(RemoteStyle::css(withAlpha(color, 0.1))));
    firstLine->addWidget(pill);
    firstLine->addStretch();
    column->addWidget(first);
    auto *second = new QWidget(texts);
    auto *secondLine = hbox(second, 6);
    // E-mail and organisation are optional, and a missing one leaves no gap, because no widget is
    // added for it. The source label is added in either case, so the line is not left empty.
    if (detected.email)
        secondLine->addWidget(W::text(*detected.email, 9, OrvTheme::textSecondary(), second));
    if (detected.organization) {
        secondLine->addWidget(W::symbol(u"building.2"_s, 7, OrvTheme::textSecondary(), second));
        secondLine->addWidget(W::text(*detected.organization, 9, OrvTheme::textSecondary(), second));
    }
    const QColor dim = withAlpha(OrvTheme::textSecondary(), 0.7);
    secondLine->addWidget(W::symbol(detectionSourceSymbol(detected.source), 7, dim, second));
    secondLine->addWidget(W::text(DetectedGitAccount::sourceLabel(detected.source), 9, dim, second));
    secondLine->addStretch();
    column->addWidget(second);
    layout->addWidget(texts, 1);

    // Only the choice of button tells that a token was found; the token itself never shows.
    const bool hasToken = detected.token && !detected.token->isEmpty();
    // A token that is present but empty counts as none, so the row then offers manual setup
    // instead of an import.
    if (hasToken) {
        m_action = RemoteStyle::symbolTextButton(u"arrow.down.circle.fill"_s, localized("Importar"), 10, Qt::white, QFont::Medium, this);
        m_action->setStyleSheet(RemoteStyle::filledButton(OrvTheme::accent(), Qt::white, 5, 10, 5));
        m_action->setToolTip(localized("Importar com token detectado"));
        connect(m_action, &QPushButton::clicked, this, [action = std::move(onImport)] { action(); });
    } else {
        m_action = RemoteStyle::symbolTextButton(u"pencil"_s, localized("Configurar"), 10, OrvTheme::accent(), QFont::Medium, this);
        m_action->setStyleSheet(RemoteStyle::accentPill(5));
        m_action->setToolTip(localized("Token não encontrado — configurar manualmente"));
        connect(m_action, &QPushButton::clicked, this, [action = std::move(onManualSetup)] { action(); });
    }
    layout->addWidget(m_action);
}

void DetectedAccountRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half of the 0.5 pen falls on each side of the path, so drawing it 0.25 inside the edge keeps
    // the outline from being clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    painter.fillPath(path, OrvTheme::bg());
    painter.setPen(QPen(withAlpha(OrvTheme::border(), 0.3), 0.5));
    painter.drawPath(path);
}

// ---- RemoteExplorerView ----

RemoteExplorerView::RemoteExplorerView(RemoteExplorerServices services, std::optional<QString> defaultClonePath,
                                       std::function<void()> close, FilePicking &files, QuickSetupFactory quickSetup,
                                       QWidget *parent)
    : QWidget(parent), m_close(std::move(close)), m_files(files), m_makeQuickSetup(std::move(quickSetup))
{
    // The model reads the stored accounts and starts loading (or scanning) as it is made.
    m_model = new RemoteExplorerViewModel(std::move(services), this);
    // An absent path is passed on as it is; what to use instead is left to the model.
    m_model->setDefaultClonePath(defaultClonePath);

    // No minimum height: in a short window the toast at the bottom edge must stay in view.
    setMinimumWidth(900);
    setAutoFillBackground(true);
    W::fill(this, OrvTheme::bg());
    auto *layout = vbox(this, 0);
    layout->addWidget(buildHeader());
    layout->addWidget(dividerLine(Qt::Horizontal, this));
    // The page order matters: refreshAccounts selects by index, 0 for the empty-accounts page and
    // 1 for the main view. buildMain parents its page to this stack, so the stack has to exist
    // first.
    m_body = new QStackedWidget(this);
    m_emptyScroll = new QScrollArea(m_body);
    m_emptyScroll->setWidgetResizable(true);
    m_emptyScroll->setFrameShape(QFrame::NoFrame);
    m_emptyScroll->setWidget(buildEmptyAccounts());
    m_body->addWidget(m_emptyScroll);
    m_body->addWidget(buildMain());
    layout->addWidget(m_body, 1);

    // The connections are made after the model has already started working. Whatever it changed
    // before this point is picked up by the full round of refreshes at the end of the constructor.
    RemoteAccountsModel &accounts = m_model->accounts();
    connect(&accounts, &RemoteAccountsModel::changed, this, [this] {
        refreshAccounts();
        refreshDetected();
        refreshSheets();
    });
    // Moves the highlight: the rows are rebuilt with the new account marked as selected.
    connect(m_model, &RemoteExplorerViewModel::selectedAccountChanged, this, &RemoteExplorerView::refreshAccounts);
    connect(&m_model->list(), &RemoteRepoListModel::changed, this, [this] {
        refreshList();
        refreshChips();
    });
    // A change in the clone model can alter the header's count, the ticks in the list and whether
    // the clone sheet is wanted, so all three are brought up to date.
    connect(&m_model->clone(), &RemoteCloneModel::changed, this, [this] {
        refreshHeader();
        refreshList();
        refreshSheets();
    });
    connect(&m_model->detail(), &RemoteRepoDetailModel::changed, this, &RemoteExplorerView::refreshSheets);
    connect(m_model, &RemoteExplorerViewModel::toastChanged, this, &RemoteExplorerView::refreshToast);
    connect(m_model, &RemoteExplorerViewModel::quickSetupChanged, this, &RemoteExplorerView::refreshSheets);
    // New detections re-filter while the list is shown, so technology search and chips
    // see them.
    connect(&m_model->detector(), &RepoTechDetector::techsChanged, this, [this] {
        if (m_column->currentWidget() == m_list)
            m_model->list().applyFilters();
        // The chips are rebuilt whatever page is showing, since a detection can bring in a
        // technology that had no chip yet.
        refreshChips();
    });

    // First synchronisation with the model. refreshSheets comes last, so that a dialog wanted from
    // the start opens over a view that is already filled in.
    refreshAccounts();
    refreshDetected();
    refreshList();
    refreshChips();
    refreshHeader();
    refreshToast();
    refreshSheets();
}

// The model is a child of this view too, so leaving the sheets to Qt's cleanup of children could
// destroy the model while a sheet still refers to it. A sheet that is not open is a null pointer
// here, and deleting null does nothing.
RemoteExplorerView::~RemoteExplorerView()
{
    // The sheets hold the model; they go first.
    delete m_addSheet.data();
    delete m_detailSheet.data();
    delete m_cloneSheet.data();
    delete m_quickSetup.data();
}

// The clone button is made without text; refreshHeader writes its label and hides it while nothing
// is ticked. The quick-setup button just sets the model's flag, and the dialog itself comes from
// refreshSheets.
QWidget *RemoteExplorerView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    W::fill(header, OrvTheme::surface());
    auto *layout = hbox(header, 12, {16, 10, 16, 10});
    layout->addWidget(W::symbol(u"globe"_s, 16, OrvTheme::accent(), header));
    layout->addWidget(W::text(localized("Explorar Repositórios"), 14, OrvTheme::textPrimary(), header, QFont::DemiBold));
    layout->addStretch();

    m_cloneSelected = RemoteStyle::symbolTextButton(u"arrow.down.circle.fill"_s, QString(), 11, Qt::white, QFont::Medium, header);
    m_cloneSelected->setStyleSheet(RemoteStyle::filledButton(OrvTheme::accent(), Qt::white, 6, 12, 6));
    connect(m_cloneSelected, &QPushButton::clicked, this, [this] { m_model->clone().prepareClone(); });
    layout->addWidget(m_cloneSelected);

    QPushButton *quickSetup =
        RemoteStyle::symbolTextButton(u"wand.and.stars"_s, localized("Setup Rápido"), 11, OrvTheme::accent(), QFont::Medium, header);
    quickSetup->setObjectName(u"quickSetup"_s);
    quickSetup->setStyleSheet(RemoteStyle::accentPill(6));
    quickSetup->setToolTip(localized("Cole uma URL de repositório e configure tudo"));
    connect(quickSetup, &QPushButton::clicked, this, [this] { m_model->setShowingQuickSetup(true); });
    layout->addWidget(quickSetup);

    QToolButton *close = W::iconButton(u"xmark"_s, 12, OrvTheme::textSecondary(), localized("Fechar"), 28, header);
    close->setObjectName(u"closeExplorer"_s);
    connect(close, &QToolButton::clicked, this, [this] {
        // The host may give no close action, in which case the button does nothing.
        if (m_close)
            m_close();
    });
    layout->addWidget(close);
    return header;
}

// Builds all the states of the page once: spinner, nothing found and detected accounts. They share
// the space below the buttons, and refreshDetected shows or hides them as scanArea says.
QWidget *RemoteExplorerView::buildEmptyAccounts()
{
    // Made without a parent because the constructor hands the page to the scroll area, which takes
    // ownership.
    m_emptyAccounts = new QWidget;
    auto *layout = vbox(m_emptyAccounts, 24, {40, 0, 40, 0});
    layout->setAlignment(Qt::AlignHCenter);
    layout->addSpacing(40 - 24);
    const auto centred = [&](QWidget *widget) { layout->addWidget(widget, 0, Qt::AlignHCenter); };
    centred(W::symbol(u"person.badge.plus"_s, 40, withAlpha(OrvTheme::textSecondary(), 0.5), m_emptyAccounts));
    centred(W::text(localized("Nenhuma conta configurada"), 14, OrvTheme::textSecondary(), m_emptyAccounts, QFont::Medium));
    QLabel *hint = W::text(localized("Adicione uma conta GitHub ou Azure DevOps para explorar repositórios"), 12,
                           withAlpha(OrvTheme::textSecondary(), 0.7), m_emptyAccounts);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    centred(hint);

    // Quick-setup card.
    auto *card = new QPushButton(m_emptyAccounts);
    card->setObjectName(u"quickSetupCard"_s);
    // Its words are child labels: the card says them itself.
    card->setAccessibleName(localized("Setup Rápido"));
    card->setAccessibleDescription(localized("Cole uma URL e configure tudo automaticamente"));
    card->setToolTip(localized("Cole uma URL e configure tudo automaticamente"));
    card->setCursor(Qt::PointingHandCursor);
    card->setMaximumWidth(360);
    card->setStyleSheet(u"QPushButton { border: none; border-radius: 10px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }"_s
                            .arg(RemoteStyle::css(OrvTheme::accent()), RemoteStyle::css(withAlpha(OrvTheme::accent(), 0.8))));
    auto *cardLayout = hbox(card, 8, {16, 10, 16, 10});
    cardLayout->addWidget(W::symbol(u"wand.and.stars"_s, 14, Qt::white, card));
    auto *cardTexts = new QWidget(card);
    // Without this the text block would sit between the pointer and the card, and clicks on the
    // words would not go straight to the button.
    cardTexts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *cardColumn = vbox(cardTexts, 1);
    cardColumn->addWidget(W::text(localized("Setup Rápido"), 13, Qt::white, cardTexts, QFont::DemiBold));
    cardColumn->addWidget(W::text(localized("Cole uma URL e configure tudo automaticamente"), 10, withAlpha(Qt::white, 0.8), cardTexts));
    cardLayout->addWidget(cardTexts, 1);
    // A push button works out its size from its own text and icon and ignores child widgets, so
    // the minimum is taken from the inner layout. This must follow the adding of the children. The
    // bound of 360 matches the maximum width set above.
    card->setMinimumSize(cardLayout->sizeHint().boundedTo(QSize(360, 200)));
    connect(card, &QPushButton::clicked, this, [this] { m_model->setShowingQuickSetup(true); });
    centred(card);

    // Buttons.
    auto *buttons = new QWidget(m_emptyAccounts);
    auto *buttonRow = hbox(buttons, 10);
    QPushButton *add = RemoteStyle::symbolTextButton(u"plus.circle.fill"_s, localized("Adicionar Conta"), 12, OrvTheme::textPrimary(),
                                        QFont::Medium, buttons);
    add->setObjectName(u"addAccount"_s);
    connect(add, &QPushButton::clicked, this, [this] { m_model->accounts().setShowingAddAccount(true); });
    m_detect = RemoteStyle::symbolTextButton(u"magnifyingglass"_s, localized("Detectar Contas"), 12, OrvTheme::textPrimary(),
                                QFont::Medium, buttons);
    // Starts a scan; the button is disabled by refreshDetected until the model reports that the
    // scan has ended.
    connect(m_detect, &QPushButton::clicked, this, [this] { m_model->accounts().scanLocalGitConfigs(); });
    buttonRow->addWidget(add);
    buttonRow->addWidget(m_detect);
    centred(buttons);

    m_scanning = new QWidget(m_emptyAccounts);
    auto *scanning = vbox(m_scanning, 8, {0, 8, 0, 0});
    scanning->addWidget(new MiniSpinner(m_scanning), 0, Qt::AlignHCenter);
    scanning->addWidget(W::text(localized("Buscando configurações Git na máquina..."), 11, OrvTheme::textSecondary(), m_scanning),
                        0, Qt::AlignHCenter);
    centred(m_scanning);

    m_noneFound = new QWidget(m_emptyAccounts);
    auto *none = vbox(m_noneFound, 8, {0, 8, 0, 0});
    none->addWidget(W::symbol(u"questionmark.folder"_s, 24, withAlpha(OrvTheme::textSecondary(), 0.4), m_noneFound), 0,
                    Qt::AlignHCenter);
    none->addWidget(W::text(localized("Nenhuma configuração Git detectada"), 12, withAlpha(OrvTheme::textSecondary(), 0.7),
                            m_noneFound), 0, Qt::AlignHCenter);
    none->addWidget(W::text(localized("Configure manualmente usando o botão acima"), 10,
                            withAlpha(OrvTheme::textSecondary(), 0.5), m_noneFound), 0, Qt::AlignHCenter);
    centred(m_noneFound);

    m_detectedCard = new W::Pill(m_emptyAccounts);
    // The member is held as a type without the pill's setters, hence the casts. They hold as long
    // as the line above creates a Pill.
    static_cast<W::Pill *>(m_detectedCard)->setColors(OrvTheme::surface(), withAlpha(OrvTheme::border(), 0.5));
    static_cast<W::Pill *>(m_detectedCard)->setRadius(10);
    m_detectedCard->setMaximumWidth(500);
    auto *cardBox = vbox(m_detectedCard, 10, {12, 12, 12, 12});
    auto *cardHeader = new QWidget(m_detectedCard);
    auto *cardHeaderRow = hbox(cardHeader, 6, {4, 0, 4, 0});
    cardHeaderRow->addWidget(W::symbol(u"sparkle"_s, 12, RemoteExplorerLogic::namedColor(u"yellow"_s), cardHeader));
    cardHeaderRow->addWidget(W::text(localized("Contas detectadas na máquina"), 12, OrvTheme::textPrimary(), cardHeader, QFont::DemiBold));
    cardHeaderRow->addStretch();
    m_detectedCount = W::text(QString(), 10, OrvTheme::textSecondary(), cardHeader);
    cardHeaderRow->addWidget(m_detectedCount);
    cardBox->addWidget(cardHeader);
    auto *rows = new QWidget(m_detectedCard);
    // Left empty here. refreshDetected clears and refills this inner layout, which keeps the
    // card's heading out of its reach.
    m_detectedRows = vbox(rows, 10);
    cardBox->addWidget(rows);
    layout->addWidget(m_detectedCard);
    // qMin gives 420, so with the maximum set above the card can be between 420 and 500 wide.
    m_detectedCard->setMinimumWidth(qMin(500, 420));
    layout->setAlignment(m_detectedCard, Qt::AlignHCenter);

    layout->addStretch();
    return m_emptyAccounts;
}

// Builds the fixed-width account column and, beside it, the toolbar over a stack of four pages:
// loading, error, empty and list. refreshList picks the page by widget, so the order of adding
// them carries no meaning here, unlike in the outer stack.
QWidget *RemoteExplorerView::buildMain()
{
    m_main = new QWidget(m_body);
    auto *layout = hbox(m_main, 0);

    auto *sidebar = new QWidget(m_main);
    sidebar->setFixedWidth(220);
    sidebar->setAutoFillBackground(true);
    W::fill(sidebar, OrvTheme::bg());
    auto *sideColumn = vbox(sidebar, 0);
    auto *sideHeader = new QWidget(sidebar);
    auto *sideHeaderRow = hbox(sideHeader, 6, {12, 8, 12, 8});
    sideHeaderRow->addWidget(W::text(u"CONTAS"_s, 10, OrvTheme::textSecondary(), sideHeader, QFont::DemiBold));
    sideHeaderRow->addStretch();
    QToolButton *add = W::iconButton(u"plus"_s, 12, OrvTheme::textSecondary(), localized("Adicionar Conta"), 28, sideHeader);
    add->setObjectName(u"addAccountColumn"_s);
    connect(add, &QToolButton::clicked, this, [this] { m_model->accounts().setShowingAddAccount(true); });
    sideHeaderRow->addWidget(add);
    sideColumn->addWidget(sideHeader);
    sideColumn->addWidget(dividerLine(Qt::Horizontal, sidebar));
    auto *accountScroll = new QScrollArea(sidebar);
    accountScroll->setWidgetResizable(true);
    accountScroll->setFrameShape(QFrame::NoFrame);
    auto *accountHolder = new QWidget(accountScroll);
    auto *accountColumn = vbox(accountHolder, 2, {8, 8, 8, 8});
    // The rows get a holder of their own so that refreshAccounts can empty their layout without
    // removing the stretch below, which keeps a short list at the top.
    auto *rows = new QWidget(accountHolder);
    m_accountRows = vbox(rows, 2);
    accountColumn->addWidget(rows);
    accountColumn->addStretch();
    accountScroll->setWidget(accountHolder);
    sideColumn->addWidget(accountScroll, 1);
    layout->addWidget(sidebar);
    layout->addWidget(dividerLine(Qt::Vertical, m_main));

    auto *column = new QWidget(m_main);
    auto *columnLayout = vbox(column, 0);
    columnLayout->addWidget(buildToolbar());
    columnLayout->addWidget(dividerLine(Qt::Horizontal, column));
    // Has to be created before the state pages, because buildStatePage uses it as their parent.
    m_column = new QStackedWidget(column);

    m_loadingPage = new QWidget(m_column);
    auto *loading = vbox(m_loadingPage, 12);
    loading->addStretch();
    auto *bar = new QProgressBar(m_loadingPage);
    // Equal limits of zero put the bar in its busy state, as the length of a load is not known.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    loading->addWidget(bar, 0, Qt::AlignHCenter);
    loading->addWidget(W::text(localized("Carregando repositórios..."), 12, OrvTheme::textSecondary(), m_loadingPage), 0,
                       Qt::AlignHCenter);
    loading->addStretch();
    m_column->addWidget(m_loadingPage);

    m_errorPage = buildStatePage(u"exclamationmark.triangle"_s, 32, OrvTheme::orange(), &m_errorText);
    m_errorText->setWordWrap(true);
    // Lets the user select and copy the error message.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *retry = new QPushButton(localized("Tentar Novamente"), m_errorPage);
    retry->setObjectName(u"retry"_s);
    retry->setDefault(true);
    connect(retry, &QPushButton::clicked, this, [this] { m_model->list().loadRepositories(); });
    // buildStatePage leaves four items: stretch, symbol, text, stretch. Index 3 puts the button
    // below the text and pushes the closing stretch to index 4, so the group stays centred. A
    // change to that page's items needs a change here.
    static_cast<QVBoxLayout *>(m_errorPage->layout())->insertWidget(3, retry, 0, Qt::AlignHCenter);
    m_column->addWidget(m_errorPage);

    m_emptyPage = buildStatePage(u"doc.text.magnifyingglass"_s, 32, withAlpha(OrvTheme::textSecondary(), 0.5), &m_emptyText);
    m_emptyText->setFont(W::font(13));
    m_column->addWidget(m_emptyPage);

    m_list = new RemoteRepoListView(m_model->detector(), m_column);
    // The list reports clicks through these callbacks and changes no model itself; the result
    // comes back through refreshList.
    m_list->onToggleSelect = [this](const RemoteRepository &repo) { m_model->clone().toggleCloneSelection(repo.id); };
    m_list->onOpen = [this](const RemoteRepository &repo) { m_model->detail().openRepoDetail(repo); };
    m_list->onClone = [this](const RemoteRepository &repo) {
        // prepareClone takes no repository, so the selection is first replaced by this one. Ticks
        // set earlier on other rows are dropped.
        m_model->clone().setSelectedForClone({repo.id});
        m_model->clone().prepareClone();
    };
    m_column->addWidget(m_list);
    columnLayout->addWidget(m_column, 1);
    layout->addWidget(column, 1);
    return m_main;
}

// Makes a centred symbol over an empty text and hands the label back through `text`, which must
// not be null, so that refreshList can fill it later. The page owns the label. Callers may add
// widgets by index, so the order of the items is part of the contract.
QWidget *RemoteExplorerView::buildStatePage(const QString &symbolName, qreal points, const QColor &color, QLabel **text)
{
    auto *page = new QWidget(m_column);
    auto *layout = vbox(page, 12);
    layout->addStretch();
    layout->addWidget(W::symbol(symbolName, points, color, page), 0, Qt::AlignHCenter);
    *text = W::text(QString(), 12, OrvTheme::textSecondary(), page);
    (*text)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*text, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// Builds two lines: search, sorting, counter, selection and reload above, technology chips below.
// Most of the changing content is left blank for refreshList and refreshChips, which makes this a
// one-time setup that must run before them.
QWidget *RemoteExplorerView::buildToolbar()
{
    auto *toolbar = new QWidget(m_main);
    toolbar->setAutoFillBackground(true);
    W::fill(toolbar, withAlpha(OrvTheme::surface(), 0.5));
    auto *column = vbox(toolbar, 0);
    auto *first = new QWidget(toolbar);
    auto *row = hbox(first, 8, {12, 8, 12, 8});

    auto *searchBox = new W::Pill(first);
    searchBox->setColors(OrvTheme::surface(), OrvTheme::border());
    searchBox->setRadius(6);
    auto *searchRow = hbox(searchBox, 4, {8, 5, 8, 5});
    searchRow->addWidget(W::symbol(u"magnifyingglass"_s, 12, OrvTheme::textSecondary(), searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setFrame(false);
    m_search->setFont(W::font(12));
    m_search->setPlaceholderText(localized("Buscar por nome, descrição, tech…"));
    m_search->setMinimumWidth(220);
    m_search->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    // textEdited reports the user's typing and not setText, so refreshList can write the model's
    // query into the field without sending it round again.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->list().setSearchQuery(text); });
    // Enter asks for filtering directly, in addition to the query set while typing.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_model->list().applyFilters(); });
    searchRow->addWidget(m_search, 1);
    m_clearSearch = W::iconButton(u"xmark.circle.fill"_s, 10, OrvTheme::textSecondary(), localized("Limpar busca"), 18, searchBox);
    // The field is not cleared here: the model's query is, and refreshList then brings the field
    // in line with it.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_model->list().setSearchQuery(QString()); });
    searchRow->addWidget(m_clearSearch);
    row->addWidget(searchBox);

    m_sort = new QToolButton(first);
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sort->setFont(W::font(11));
    m_sort->setCursor(Qt::PointingHandCursor);
    m_sort->setIcon(symbolIcon(u"arrow.up.arrow.down"_s, OrvTheme::textSecondary()));
    // Qt's own menu arrow is hidden because refreshList ends the button's text with one.
    m_sort->setStyleSheet(u"QToolButton { color: %1; background: %2; border: 0.5px solid %3; border-radius: 6px; padding: 4px 8px; }"
                          u" QToolButton::menu-indicator { image: none; width: 0; }"_s
                              .arg(RemoteStyle::css(OrvTheme::textSecondary()), RemoteStyle::css(OrvTheme::surface()),
                                   RemoteStyle::css(OrvTheme::border())));
    auto *sortMenu = new QMenu(m_sort);
    // The entries are made anew on each opening, so the check mark follows the current option.
    // clear() deletes the old actions, which the menu owns, and their connections go with them.
    connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] {
        sortMenu->clear();
        for (const RepoSortOption option : RepoSortOptions::allCases()) {
            QAction *action = sortMenu->addAction(RepoSortOptions::label(option));
            if (option == m_model->list().sortOption())
                action->setIcon(symbolIcon(u"checkmark"_s));
            connect(action, &QAction::triggered, this, [this, option] {
                // Setting the option and reordering the list are separate calls, so the new option
                // is stored before applyFilters runs.
                m_model->list().setSortOption(option);
                m_model->list().applyFilters();
            });
        }
    });
    m_sort->setMenu(sortMenu);
    row->addWidget(m_sort);
    row->addStretch();

    m_counter = W::text(QString(), 11, OrvTheme::textSecondary(), first, QFont::Medium);
    row->addWidget(m_counter);
    m_detecting = new QWidget(first);
    auto *detecting = hbox(m_detecting, 3);
    detecting->addWidget(new MiniSpinner(m_detecting));
    detecting->addWidget(W::text(localized("Detectando tech…"), 9, OrvTheme::textSecondary(), m_detecting));
    row->addWidget(m_detecting);

    m_selectAll = new QToolButton(first);
    m_selectAll->setAutoRaise(true);
    m_selectAll->setFont(W::font(11));
    m_selectAll->setCursor(Qt::PointingHandCursor);
    m_selectAll->setStyleSheet(u"QToolButton { color: %1; border: none; }"_s.arg(RemoteStyle::css(OrvTheme::accent())));
    // Uses the same test as the button's label, so a click does what the label says. The
    // comparison is made at the click, from the current list. Deselecting empties the whole
    // selection: with a and b listed and a, b and c ticked, c is cleared as well.
    connect(m_selectAll, &QToolButton::clicked, this, [this] {
        QStringList listed;
        for (const RemoteRepository &repo : m_model->list().filteredRepositories())
            listed.append(repo.id);
        if (RemoteExplorerLogic::allListedSelected(m_model->clone().selectedForClone(), listed))
            m_model->clone().setSelectedForClone({});
        else
            m_model->clone().selectAllForClone();
    });
    row->addWidget(m_selectAll);

    QToolButton *reload = W::iconButton(u"arrow.clockwise"_s, 12, OrvTheme::textSecondary(), localized("Recarregar tudo"), 24, first);
    reload->setObjectName(u"reload"_s);
    connect(reload, &QToolButton::clicked, this, [this] { m_model->list().loadRepositories(); });
    row->addWidget(reload);
    column->addWidget(first);

    // Both scroll bars are off because the line is just as high as a chip, and a bar would cover
    // it. refreshChips sets that height and hides the line when there is nothing to show.
    m_chipScroll = new QScrollArea(toolbar);
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setWidgetResizable(true);
    m_chipScroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    m_chipHolder = new QWidget(m_chipScroll);
    m_chipHolder->setStyleSheet(u"background: transparent;"_s);
    // The layout is not kept in a member; refreshChips gets it back from the holder. The bottom
    // margin of 8 is counted again in the height set there, so the two have to change together.
    hbox(m_chipHolder, 5, {12, 0, 12, 8});
    m_chipScroll->setWidget(m_chipHolder);
    column->addWidget(m_chipScroll);
    return toolbar;
}

// Reads the rows from the layout instead of from the holder's children. Replaced rows that still
// await deletion have already been taken out of the layout and so do not appear.
QList<AccountRow *> RemoteExplorerView::accountRows() const
{
    QList<AccountRow *> rows;
    for (int index = 0; index < m_accountRows->count(); ++index) {
        if (auto *row = qobject_cast<AccountRow *>(m_accountRows->itemAt(index)->widget()))
            rows.append(row);
    }
    return rows;
}

QList<DetectedAccountRow *> RemoteExplorerView::detectedRows() const
{
    QList<DetectedAccountRow *> rows;
    for (int index = 0; index < m_detectedRows->count(); ++index) {
        if (auto *row = qobject_cast<DetectedAccountRow *>(m_detectedRows->itemAt(index)->widget()))
            rows.append(row);
    }
    return rows;
}

// Null while no such dialog is open; the same holds for the other sheet getters below.
AddAccountSheet *RemoteExplorerView::addAccountSheet() const
{
    return m_addSheet;
}

RemoteRepoDetailView *RemoteExplorerView::detailSheet() const
{
    return m_detailSheet;
}

RemoteCloneSheet *RemoteExplorerView::cloneSheet() const
{
    return m_cloneSheet;
}

GitToastView *RemoteExplorerView::toast() const
{
    return m_toast;
}

QWidget *RemoteExplorerView::chipRow() const
{
    return m_chipScroll;
}

QWidget *RemoteExplorerView::repoColumnPage() const
{
    return m_column->currentWidget();
}

// Switches between the two outer pages and rebuilds the account rows. It runs both when the
// accounts change and when the selection does, since a row cannot change its highlight after it is
// made.
void RemoteExplorerView::refreshAccounts()
{
    const QList<RemoteAccount> &accounts = m_model->accounts().accounts();
    m_body->setCurrentIndex(accounts.isEmpty() ? 0 : 1);
    RemoteStyle::clearLayoutLater(m_accountRows);
    const std::optional<RemoteAccount> &selected = m_model->selectedAccount();
    for (const RemoteAccount &account : accounts) {
        const bool isSelected = selected && selected->id == account.id;
        // The callbacks capture a copy of the account, as the model's list may have changed by the
        // time one runs. Adding the row to the layout gives it its parent.
        auto *row = new AccountRow(
            account, isSelected, [this, account] { m_model->accounts().selectAccount(account); },
            [this, account] { confirmRemoveAccount(account); });
        m_accountRows->addWidget(row);
    }
}

void RemoteExplorerView::confirmRemoveAccount(const RemoteAccount &account)
{
    // A removed account loses its token in the keychain: signing in again is the only way back.
    auto *box = new QMessageBox(QMessageBox::Warning, u"Remover Conta"_s,
                                u"Remover a conta “%1”?\n\nO token guardado para ela no chaveiro é apagado. Para "
                                "voltar a usá-la, será preciso entrar de novo."_s.arg(account.displayName),
                                QMessageBox::NoButton, this);
    box->setObjectName(u"removeAccountConfirmation"_s);
    // The display name is part of the message; plain text keeps any markup in it from being
    // interpreted.
    box->setTextFormat(Qt::PlainText);
    QPushButton *remove = box->addButton(u"Remover"_s, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(u"Cancelar"_s, QMessageBox::RejectRole);
    // Enter and Escape both land on cancel, so removal takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // finished arrives for any way of closing, hence the comparison with the button clicked. The
    // account is held by value because its row, and the model's entry, may be gone before the user
    // answers.
    connect(box, &QMessageBox::finished, this, [this, box, remove, account] {
        if (box->clickedButton() == static_cast<QAbstractButton *>(remove))
            m_model->accounts().removeAccount(account);
    });
    // open returns at once and blocks just the parent window, so the answer is handled in the
    // connection above and not after this line.
    box->open();
}

void RemoteExplorerView::refreshDetected()
{
    const RemoteAccountsModel &accounts = m_model->accounts();
    const RemoteExplorerLogic::ScanArea area =
        RemoteExplorerLogic::scanArea(accounts.isScanning(), accounts.detectedAccounts().size(), accounts.hasScanned());
    m_detect->setEnabled(!accounts.isScanning());
    m_scanning->setVisible(area.indicator);
    m_noneFound->setVisible(area.noneFound);
    m_detectedCard->setVisible(area.results);
    // The accounts model also signals changes that leave the detections alone. Comparing with the
    // list last shown avoids rebuilding the rows for those. The visibility updates stand before
    // this return because they depend on the scan's state as well.
    if (accounts.detectedAccounts() == m_shownDetected)
        return;
    m_shownDetected = accounts.detectedAccounts();
    m_detectedCount->setText(RemoteExplorerLogic::fillCounts(localized("%lld encontrada(s)"), {m_shownDetected.size()}));
    RemoteStyle::clearLayoutLater(m_detectedRows);
    for (const DetectedGitAccount &detected : m_shownDetected) {
        // Both actions get a copy of the detection; the row decides which of them it uses.
        m_detectedRows->addWidget(new DetectedAccountRow(
            detected, [this, detected] { m_model->accounts().importDetectedAccount(detected); },
            [this, detected] { m_model->accounts().prefillFromDetected(detected); }));
    }
}

// Brings the toolbar and the repository column in line with the list and clone models. It changes
// neither model, so it can run after any of their signals, however often they come.
void RemoteExplorerView::refreshList()
{
    const RemoteRepoListModel &list = m_model->list();
    const QSet<QString> &selected = m_model->clone().selectedForClone();

    // Writing the text moves the cursor to the end. Skipping equal text leaves the cursor in place
    // while the user edits in the middle of the query.
    if (m_search->text() != list.searchQuery())
        m_search->setText(list.searchQuery());
    m_clearSearch->setVisible(!list.searchQuery().isEmpty());
    m_sort->setText(RepoSortOptions::label(list.sortOption()) + u"  ▾"_s);

    const qsizetype filtered = list.filteredRepositories().size();
    const qsizetype total = list.repositories().size();
    // With 12 of 40 repositories passing, this reads "12 de 40" in the accent colour; with all 40
    // passing, "40 repos" in the secondary colour.
    m_counter->setText(RemoteExplorerLogic::counterText(filtered, total));
    W::setLabelColor(m_counter, RemoteExplorerLogic::counterIsFiltered(filtered, total) ? OrvTheme::accent()
                                                                                       : OrvTheme::textSecondary());
    m_detecting->setVisible(list.isDetectingTechs());

    // Ticks are compared with what the filters let through, so a ticked repository that is
    // filtered out has no effect on the button's text.
    QStringList listed;
    listed.reserve(filtered);
    for (const RemoteRepository &repo : list.filteredRepositories())
        listed.append(repo.id);
    m_selectAll->setText(RemoteExplorerLogic::selectAllText(selected, listed));
    m_selectAll->setEnabled(filtered > 0);

    // Both texts are set before the page is chosen, so a page does not appear with the text of an
    // earlier state.
    m_errorText->setText(list.errorMessage().value_or(QString()));
    m_emptyText->setText(RemoteExplorerLogic::emptyReposText(list.searchQuery()));
    switch (RemoteExplorerLogic::repoColumn(list.isLoading(), total, list.errorMessage().has_value(), filtered)) {
    case RemoteExplorerLogic::RepoColumn::loading:
        m_column->setCurrentWidget(m_loadingPage);
        break;
    case RemoteExplorerLogic::RepoColumn::error:
        m_column->setCurrentWidget(m_errorPage);
        break;
    case RemoteExplorerLogic::RepoColumn::empty:
        m_column->setCurrentWidget(m_emptyPage);
        break;
    case RemoteExplorerLogic::RepoColumn::list:
        m_column->setCurrentWidget(m_list);
        break;
    }
    // The list is kept up to date even while another page covers it, ready for the moment it is
    // shown.
    m_list->setRepositories(list.filteredRepositories(), selected);
}

// Rebuilds the whole line, often as the result of a click on one of its own chips. That works
// because the old chips are deleted later and not during their own signal.
void RemoteExplorerView::refreshChips()
{
    const RemoteRepoListModel &list = m_model->list();
    const QList<RepoTech> available = list.availableTechs();
    const QSet<RepoTech> &filters = list.selectedTechFilters();
    // Active filters keep the line visible even with no technology available; otherwise the user
    // could not reach the chip that clears them.
    m_chipScroll->setVisible(!available.isEmpty() || !filters.isEmpty());
    QLayout *row = m_chipHolder->layout();
    RemoteStyle::clearLayoutLater(row);
    const auto chip = [this, row](const QString &label, bool selected, const QColor &color, std::function<void()> action) {
        auto *button = new QPushButton(label, m_chipHolder);
        button->setFont(W::font(10, selected ? QFont::DemiBold : QFont::Normal));
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        button->setChecked(selected);
        // The circle is 7 wide with 3.5 free on each side, 14 in all, and the pixmap is scaled
        // down to the 10 by 10 icon size.
        QPixmap dot(14, 14);
        dot.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is copied into the icon below.
            QPainter painter(&dot);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            // A selected chip has the same colour as its background, so the dot is lightened to
            // stay visible.
            painter.setBrush(selected ? color.lighter(130) : color);
            painter.drawEllipse(QRectF(3.5, 3.5, 7, 7));
        }
        button->setIcon(QIcon(dot));
        button->setIconSize(QSize(10, 10));
        button->setStyleSheet(
            u"QPushButton { color: %1; background: %2; border: 0.5px solid %3; border-radius: 10px; padding: 3px 8px; }"_s
                .arg(RemoteStyle::css(selected ? QColor(Qt::white) : OrvTheme::textPrimary()),
                     RemoteStyle::css(selected ? color : OrvTheme::surface()),
                     RemoteStyle::css(selected ? color : OrvTheme::border())));
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        row->addWidget(button);
    };
    // This chip stands for having no filter: it shows as selected exactly when the filter set is
    // empty, and a click empties the set and filters again.
    chip(localized("Todas"), filters.isEmpty(), OrvTheme::accent(), [this] {
        m_model->list().clearTechFilters();
        m_model->list().applyFilters();
    });
    QFrame *divider = dividerLine(Qt::Vertical, m_chipHolder);
    divider->setFixedHeight(18);
    row->addWidget(divider);
    for (const RepoTech tech : available) {
        chip(RepoTechs::label(tech), filters.contains(tech), RemoteExplorerLogic::techColor(tech),
             [this, tech] { m_model->list().toggleTechFilter(tech); });
    }
    // The stretch was removed together with the old chips, so a new one is needed to hold the
    // chips to the left.
    static_cast<QHBoxLayout *>(row)->addStretch();
    // A chip's text, its padding and border, and the row's bottom inset; style sheets
    // give no size hint before the chips are polished.
    m_chipScroll->setFixedHeight(QFontMetrics(W::font(10, QFont::DemiBold)).height() + 10 + 8);
}

// A count of zero hides the button, so its text with 0 is not seen. With three ticks it reads
// "Clonar 3 selecionados".
void RemoteExplorerView::refreshHeader()
{
    const qsizetype count = m_model->clone().selectedForClone().size();
    m_cloneSelected->setVisible(count > 0);
    m_cloneSelected->setText(RemoteExplorerLogic::fillCounts(localized("Clonar %lld selecionados"), {count}));
}

// At most one toast is up: the previous one is discarded first, also when the model has no new
// message.
void RemoteExplorerView::refreshToast()
{
    GitToastView::discard(m_toast);
    if (!m_model->toastMessage())
        return;
    const bool isError = m_model->toastIsError();
    // Stays empty for an ordinary message; an error gets a function that tells the model the toast
    // was dismissed.
    std::function<void()> dismiss;
    if (isError) {
        // The guarded pointer turns a dismissal into a no-op once the model is gone.
        dismiss = [model = QPointer<RemoteExplorerViewModel>(m_model)] {
            if (model)
                model->dismissToast();
        };
    }
    m_toast = new GitToastView(*m_model->toastMessage(), isError, std::move(dismiss), this);
    m_toast->show();
    // The toast is a sibling of the header and the page stack, not part of the layout, so it has
    // to be lifted above them and placed by hand.
    m_toast->raise();
    placeToast();
}

// Centres the toast 16 above the bottom edge and leaves at least 16 on each side. In a view of 900
// by 600, a toast of 300 by 40 goes to x 300, y 544; one that asks for 1000 is cut to 868 and
// starts at x 16.
void RemoteExplorerView::placeToast()
{
    if (!m_toast)
        return;
    m_toast->adjustSize();
    const QSize size = m_toast->sizeHint().boundedTo(QSize(width() - 32, height()));
    m_toast->setGeometry((width() - size.width()) / 2, height() - 16 - size.height(), size.width(), size.height());
}

// No layout manages the toast, so it is placed again on each resize. Resizes without a toast are
// handled by the test in placeToast.
void RemoteExplorerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeToast();
}

// Makes the open dialogs match the model's flags, with the same three cases for each: flag on and
// no dialog opens one, flag off and a dialog closes it, otherwise nothing happens. Because of that
// last case it can be called after any signal, and again from within itself.
void RemoteExplorerView::refreshSheets()
{
    // Each sheet is made from the model's values when its flag turns on and clears its
    // flag when it closes, however it was closed.
    RemoteAccountsModel &accounts = m_model->accounts();
    if (accounts.isShowingAddAccount() && !m_addSheet) {
        m_addSheet = new AddAccountSheet(*m_model, this);
        // Runs both when the user closes the dialog and when accept is called below. The member is
        // cleared before the flag, since clearing the flag can bring control back to
        // refreshSheets, which would otherwise find a dialog still to be closed. The lambda keeps
        // its own pointer for the deletion.
        connect(m_addSheet, &QDialog::finished, this, [this, sheet = m_addSheet] {
            m_addSheet = nullptr;
            // The dialog is still emitting its signal at this point, so it cannot be deleted
            // directly.
            sheet->deleteLater();
            // A sign-in waiting in the browser is cancelled with the dialog that started it,
            // whichever way the dialog was closed.
            m_model->accounts().cancelBrowserLogin();
            m_model->accounts().setShowingAddAccount(false);
        });
        m_addSheet->open();
    } else if (!accounts.isShowingAddAccount() && m_addSheet) {
        m_addSheet->accept();
    }

    RemoteRepoDetailModel &detail = m_model->detail();
    // The flag alone is not enough here: the dialog is built from the selected repository, which
    // is dereferenced on the next line and so must be present.
    if (detail.isShowingDetail() && !m_detailSheet && detail.selectedRepo()) {
        m_detailSheet = new RemoteRepoDetailView(*m_model, *detail.selectedRepo(), this);
        connect(m_detailSheet, &QDialog::finished, this, [this, sheet = m_detailSheet] {
            m_detailSheet = nullptr;
            sheet->deleteLater();
            m_model->detail().setShowingDetail(false);
        });
        m_detailSheet->open();
    } else if (!detail.isShowingDetail() && m_detailSheet) {
        m_detailSheet->accept();
    }

    RemoteCloneModel &clone = m_model->clone();
    if (clone.isShowingCloneSheet() && !m_cloneSheet) {
        m_cloneSheet = new RemoteCloneSheet(*m_model, m_files, this);
        // Closing clears just the sheet's flag and does not stop a clone run, which belongs to the
        // model.
        connect(m_cloneSheet, &QDialog::finished, this, [this, sheet = m_cloneSheet] {
            m_cloneSheet = nullptr;
            sheet->deleteLater();
            m_model->clone().setShowingCloneSheet(false);
        });
        m_cloneSheet->open();
    } else if (!clone.isShowingCloneSheet() && m_cloneSheet) {
        m_cloneSheet->accept();
    }

    if (m_model->isShowingQuickSetup() && !m_quickSetup) {
        // The factory is optional. Without one the flag is turned off again, or the model would go
        // on reporting a dialog that is not there.
        if (!m_makeQuickSetup) {
            // The wizard is not part of this build: nothing to present.
            m_model->setShowingQuickSetup(false);
            // Leaves the whole method, which is harmless while this is its last block; a sheet
            // handled after it would be skipped.
            return;
        }
        // The factory's result is connected and opened without a test, so it must return a dialog
        // and not null.
        m_quickSetup = m_makeQuickSetup(*m_model, m_files, this);
        connect(m_quickSetup, &QDialog::finished, this, [this, sheet = m_quickSetup] {
            m_quickSetup = nullptr;
            sheet->deleteLater();
            m_model->setShowingQuickSetup(false);
        });
        m_quickSetup->open();
    } else if (!m_model->isShowingQuickSetup() && m_quickSetup) {
        m_quickSetup->accept();
    }
}

} // namespace orv

#include "moc_RemoteExplorerView.cpp"
