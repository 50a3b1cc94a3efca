/*
 * Builds the first-run permissions screen and keeps it in step with the PermissionsManager. The
 * constructor lays out fixed widgets with empty texts, and rebuild() then fills them from a
 * Summary computed afresh out of the manager's state, so that no widget holds state of its own.
 * The manager's permissionsChanged signal leads back to rebuild(), whether the change came from
 * the first check, a recheck, the repair card or the grant-all button. The one piece of state kept
 * here that affects the display is m_requestingAll, which swaps the grant-all button for a
 * spinner.
 */
#include "ui/shell/PermissionsView.h"

#include "integration/PermissionsManager.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/AccessibilityRepairCard.h"
#include "ui/settings/PermissionViews.h"
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// A wrapped text at a fixed width keeps the height its lines need: the scrolling page
// would otherwise squeeze it and cut lines off.
void keepLines(QLabel *label, int width)
{
    // QLabel measures its current text, so this has to run again after each text change, and with
    // the width the label really gets.
    label->setMinimumHeight(std::max(0, label->heightForWidth(width))); // -1 for an empty text
}

} // namespace

// Derives all the screen's texts and flags without touching a widget. With 3 of 5 granted and no
// request running it gives "3/5 permissões", the grant-all button and "Continuar mesmo assim";
// with 5 of 5, "Começar a usar", no button and an empty note.
PermissionsView::Summary PermissionsView::summary(const PermissionsManager &manager, bool requestingAll)
{
    Summary s;
    s.checked = manager.hasChecked();
    if (!s.checked) {
        // Nothing has been read yet: nothing shows as granted, nothing is offered.
        s.progressText = u"Verificando permissões..."_s;
        // The counts stay 0 and allGranted stays false on this path, so the finish button keeps
        // its cautious wording until real statuses exist.
        s.finishText = u"Continuar mesmo assim"_s;
        return s;
    }
    s.granted = manager.grantedCount();
    s.total = manager.applicableCount();
    // With no applicable permission this compares 0 with 0 and counts as all granted.
    s.allGranted = s.granted == s.total;
    for (const PermissionItem &item : manager.permissions())
        if (item.id == u"accessibility" && item.status != PermissionStatus::granted)
            s.accessibilityNeedsRepair = true;
    // Hidden while a request is running, so a second one cannot be started from the button.
    s.showGrantAll = !s.allGranted && !requestingAll;
    s.progressText = u"%1/%2 permissões"_s.arg(s.granted).arg(s.total);
    s.finishText = s.allGranted ? u"Começar a usar"_s : u"Continuar mesmo assim"_s;
    if (!s.allGranted)
        s.note = s.accessibilityNeedsRepair
                     ? u"Sem Acessibilidade nesta versão o Quick Assist não lê nem devolve texto. Use \"Registrar esta "
                       u"versão\" no cartão acima."_s
                     : u"Permissões manuais podem ser configuradas nas configurações da área de trabalho."_s;
    return s;
}

// Keeps a reference to the manager, which must therefore outlive the view. The order of the
// addWidget calls is the order on the page; the final rebuild() needs every member widget to exist
// already.
PermissionsView::PermissionsView(PermissionsManager &manager, std::function<void()> onComplete, QWidget *parent)
    : QWidget(parent), m_manager(manager), m_onComplete(std::move(onComplete))
{
    setObjectName(u"permissionsOnboarding"_s);
    // A plain QWidget paints its palette's Window colour only with this switched on.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, OrvTheme::bg());
    setPalette(palette);

    // The page scrolls when the window is shorter than the content.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *pageScroll = new QScrollArea(this);
    pageScroll->setWidgetResizable(true);
    pageScroll->setFrameShape(QFrame::NoFrame);
    pageScroll->viewport()->setAutoFillBackground(false);
    page->addWidget(pageScroll, 1);
    auto *body = new QWidget(pageScroll);
    body->setAutoFillBackground(false);
    pageScroll->setWidget(body);
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(30, 30, 30, 30);
    // Equal stretches above and below centre the content in a tall window and shrink away in a
    // short one.
    outer->addStretch(1);
    auto *content = new QVBoxLayout;
    content->setSpacing(20);
    outer->addLayout(content);
    outer->addStretch(1);
    // Wrapped texts get their width fixed, so their height follows it.
    const auto centred = [content](QWidget *widget, int width) {
        widget->setFixedWidth(width);
        content->addWidget(widget, 0, Qt::AlignHCenter);
    };

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    auto *shield = new QLabel(header);
    shield->setPixmap(symbolPixmap(u"shield.checkered"_s, 36, OrvTheme::accent(), devicePixelRatioF()));
    headerColumn->addWidget(shield, 0, Qt::AlignHCenter);
    auto *title = SettingsStyle::label(u"Bem-vindo ao OrvOperator"_s, 20, OrvTheme::textPrimary(), header, 700);
    headerColumn->addWidget(title, 0, Qt::AlignHCenter);
    auto *intro = SettingsStyle::label(
        u"O atalho que corrige texto em outros apps precisa de Acessibilidade nesta versão. Se essa permissão ficar "
        u"laranja, \"Corrigir\" liga as tecnologias assistivas da sessão."_s,
        12, OrvTheme::textSecondary(), header);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignHCenter);
    keepLines(intro, 440);
    headerColumn->addWidget(intro);
    centred(header, 440);

    // The card's actions capture this pointer by value, so they depend on the manager and not on
    // the view.
    PermissionsManager *m = &m_manager;
    m_repairCard = new AccessibilityRepairCard(
        AccessibilityRepairCard::Actions{[m] { m->promptAccessibilityRegistration(); }, nullptr,
                                         [m] { m->refreshStatuses(); }},
        this);
    centred(m_repairCard, 440);
    // The label is found by object name. Its 416 pixels are the card's 440 less 12 on either side;
    // a change to the card's width must be made here too.
    if (auto *explanation = m_repairCard->findChild<QLabel *>(u"accessibilityExplanation"_s))
        keepLines(explanation, 440 - 2 * 12);

    m_grantAll = SettingsStyle::prominentButton(u"Liberar Tudo de Uma Vez"_s, this);
    m_grantAll->setObjectName(u"grantAll"_s);
    m_grantAll->setIcon(symbolIcon(u"bolt.shield.fill"_s, Qt::white));
    connect(m_grantAll, &QPushButton::clicked, this, &PermissionsView::grantAll);
    centred(m_grantAll, 260);

    // Takes the place of the grant-all button: rebuild() shows it exactly while m_requestingAll is
    // set.
    m_requesting = new QWidget(this);
    auto *requestingRow = new QHBoxLayout(m_requesting);
    requestingRow->setContentsMargins(0, 0, 0, 0);
    requestingRow->setSpacing(8);
    requestingRow->addWidget(new MiniSpinner(m_requesting));
    requestingRow->addWidget(SettingsStyle::label(u"Solicitando permissões..."_s, 11, OrvTheme::textSecondary(), m_requesting));
    centred(m_requesting, 260);

    // The list scrolls by itself between 240 and 320 pixels high, so many rows do not push the
    // rest of the page away.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMaximumHeight(320);
    scroll->setMinimumHeight(240);
    auto *list = new QWidget(scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    scroll->setWidget(list);
    centred(scroll, 440);

    auto *footer = new QWidget(this);
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(8);
    auto *progressRow = new QHBoxLayout;
    progressRow->setSpacing(8);
    m_progressText = SettingsStyle::label(QString(), 11, OrvTheme::textSecondary(), footer);
    m_progressText->setObjectName(u"permissionsProgress"_s);
    progressRow->addWidget(m_progressText);
    m_progress = new QProgressBar(footer);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(u"QProgressBar { background: %1; border: none; border-radius: 3px; }"
                              u"QProgressBar::chunk { background: %2; border-radius: 3px; }"_s.arg(
                                  OrvTheme::surface().name(), OrvTheme::accent().name()));
    progressRow->addWidget(m_progress, 1);
    auto *progressHolder = new QWidget(footer);
    progressHolder->setLayout(progressRow);
    progressHolder->setFixedWidth(260);
    // A layout set on a widget takes the style's margins by default; clearing them leaves the full
    // 260 pixels to the text and bar.
    progressRow->setContentsMargins(0, 0, 0, 0);
    footerColumn->addWidget(progressHolder, 0, Qt::AlignHCenter);
    m_finish = SettingsStyle::prominentButton(QString(), footer);
    m_finish->setObjectName(u"finishOnboarding"_s);
    m_finish->setMinimumWidth(200);
    connect(m_finish, &QPushButton::clicked, this, &PermissionsView::finish);
    footerColumn->addWidget(m_finish, 0, Qt::AlignHCenter);
    m_note = SettingsStyle::label(QString(), 10, OrvTheme::textSecondary(), footer);
    m_note->setObjectName(u"permissionsNote"_s);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignHCenter);
    m_note->setFixedWidth(380);
    footerColumn->addWidget(m_note, 0, Qt::AlignHCenter);
    auto *recheck = new QPushButton(u"Verificar novamente"_s, footer);
    recheck->setObjectName(u"recheckPermissions"_s);
    recheck->setFlat(true);
    recheck->setCursor(Qt::PointingHandCursor);
    recheck->setStyleSheet(u"QPushButton { color: %1; border: none; font-size: 10pt; }"_s.arg(OrvTheme::accent().name()));
    connect(recheck, &QPushButton::clicked, this, [this] { m_manager.refreshStatuses(); });
    footerColumn->addWidget(recheck, 0, Qt::AlignHCenter);
    // The count and the finish button stay below the scrolled page, in view in the first
    // window (900 × 619) whatever the list's length.
    footer->setFixedWidth(440);
    auto *footerBar = new QWidget(this);
    footerBar->setObjectName(u"permissionsFooter"_s);
    auto *footerRow = new QHBoxLayout(footerBar);
    footerRow->setContentsMargins(30, 10, 30, 14);
    footerRow->addWidget(footer, 0, Qt::AlignHCenter);
    page->addWidget(footerBar);

    // Connected before the first check can start, so its result reaches the screen.
    connect(&m_manager, &PermissionsManager::permissionsChanged, this, &PermissionsView::rebuild);
    // Installed on the application because activation events go to it and not to this widget; Qt
    // drops the filter when the view is destroyed.
    qApp->installEventFilter(this);
    // Gives the empty labels their first texts, here the checking state if the manager has read
    // nothing yet.
    rebuild();
}

void PermissionsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; the flag limits the full check to the
    // first one.
    if (m_checkStarted)
        return;
    m_checkStarted = true;
    // After the first frame: the screen says it is checking while the probes run.
    QTimer::singleShot(0, this, [this] { m_manager.checkAllPermissions(); });
}

bool PermissionsView::eventFilter(QObject *watched, QEvent *event)
{
    // Back from the desktop's settings: read the statuses again.
    if (watched == qApp && event->type() == QEvent::ApplicationActivate && m_manager.hasChecked())
        m_manager.refreshStatuses();
    // The base class returns false, so no event is swallowed.
    return QWidget::eventFilter(watched, event);
}

// Safe to repeat at any time: it recomputes everything and sets each widget outright, in both
// directions.
void PermissionsView::rebuild()
{
    const Summary s = summary(m_manager, m_requestingAll);
    fillPermissionRows(m_rows, m_manager);
    m_repairCard->setVisible(s.accessibilityNeedsRepair);
    m_grantAll->setVisible(s.showGrantAll);
    m_requesting->setVisible(m_requestingAll);
    m_progressText->setText(s.progressText);
    // A range of 0 to 0 would turn QProgressBar into a busy indicator, so the maximum is at least
    // 1; with a total of 0 the bar is simply empty.
    m_progress->setRange(0, std::max(s.total, 1));
    m_progress->setValue(s.granted);
    m_progress->setVisible(s.checked);
    m_finish->setText(s.finishText);
    const QColor tint = s.allGranted ? OrvTheme::accent() : mixColors(OrvTheme::textSecondary(), OrvTheme::bg(), 0.35);
    m_finish->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                            u"padding: 7px 16px; font-weight: 600; }"_s.arg(tint.name()));
    m_note->setText(s.note);
    // Must follow setText(): it measures the new note, and for an empty one resets the minimum to
    // 0 so the previous height does not linger. The 380 matches the label's fixed width.
    keepLines(m_note, 380);
    m_note->setVisible(!s.note.isEmpty());
}

void PermissionsView::grantAll()
{
    // Set before the request starts, so the spinner shows at once and rebuilds triggered by status
    // changes meanwhile keep it.
    m_requestingAll = true;
    rebuild();
    // The completion may arrive after the screen has been closed; the guarded pointer is then null
    // and the callback does nothing.
    QPointer<PermissionsView> self(this);
    m_manager.requestAllAutomatic([self] {
        if (!self)
            return;
        self->m_requestingAll = false;
        self->rebuild();
    });
}

// Runs whatever the number of permissions granted, because the button is never disabled.
void PermissionsView::finish()
{
    // Recorded before the callback, so whatever takes over the window already finds the onboarding
    // complete.
    m_manager.markOnboardingComplete();
    // An empty std::function would throw when called. The call comes last, and no member is
    // touched after it.
    if (m_onComplete)
        m_onComplete();
}

} // namespace orv

#include "moc_PermissionsView.cpp"
