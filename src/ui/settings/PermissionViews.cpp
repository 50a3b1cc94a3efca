/*
 * Draws permissions as cards and hosts them in a settings pane. A PermissionRowView is built from
 * one item's state and does not update itself; when the manager emits permissionsChanged, the
 * pane's rebuild clears the rows and makes new ones through fillPermissionRows. A click on a row's
 * button goes through runPermissionAction, which picks the manager call by the item's id. The pane
 * asks for a fresh reading when it is shown, when the application becomes active again and from
 * its own buttons, and it keeps no status itself.
 */
#include "ui/settings/PermissionViews.h"

#include "ui/base/LayoutTools.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

QColor iconColor(PermissionStatus status)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a status is added; the return below the switch covers a value outside the enum.
    switch (status) {
    case PermissionStatus::granted: return OrvTheme::green();
    case PermissionStatus::denied: return OrvTheme::orange();
    case PermissionStatus::notDetermined: return OrvTheme::accent();
    }
    return OrvTheme::accent();
}

QColor borderColor(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::granted: return withAlpha(OrvTheme::green(), 0.2);
    case PermissionStatus::denied: return withAlpha(OrvTheme::orange(), 0.2);
    case PermissionStatus::notDetermined: return withAlpha(OrvTheme::textSecondary(), 0.1);
    }
    return OrvTheme::border();
}

} // namespace

QString PermissionRowView::badgeText(const PermissionItem &item)
{
    if (!item.applies || item.status == PermissionStatus::granted)
        return {};
    // Tested before isManual, so the accessibility row reads "Corrigir" whether or not it is
    // marked manual.
    if (item.id == u"accessibility")
        return u"Corrigir"_s;
    return item.isManual ? u"Abrir Config."_s : u"Permitir"_s;
}

// Builds the whole card once from the item, adding parts from left to right and returning early: a
// permission that does not apply ends after its symbol and texts, a granted one after the "OK"
// mark, and the rest get a button. Only the status is kept, because paintEvent needs it later.
PermissionRowView::PermissionRowView(const PermissionItem &item, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent), m_status(item.status)
{
    setObjectName(u"permission-"_s + item.id);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setFixedWidth(28);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(symbolIcon(item.icon, item.applies ? iconColor(item.status) : OrvTheme::textSecondary()).pixmap(16, 16));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsStyle::label(item.name, 13, OrvTheme::textPrimary(), this, QFont::Medium));
    auto *description = SettingsStyle::label(item.description, 11, OrvTheme::textSecondary(), this);
    description->setWordWrap(true);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    if (!item.applies)
        return;
    if (item.status == PermissionStatus::granted) {
        auto *ok = SettingsStyle::label(u"OK"_s, 10, OrvTheme::green(), this, QFont::DemiBold);
        ok->setObjectName(u"permissionGranted"_s);
        auto *mark = new QLabel(this);
        mark->setPixmap(symbolIcon(u"checkmark.circle.fill"_s, OrvTheme::green()).pixmap(11, 11));
        row->addWidget(mark);
        row->addWidget(ok);
        return;
    }
    const QColor tint = OrvTheme::accent();
    auto *button = new QPushButton(badgeText(item), this);
    button->setObjectName(u"permissionAction"_s);
    button->setCursor(Qt::PointingHandCursor);
    // HexArgb writes the alpha into the colour, which a plain name() would drop, leaving the
    // button opaque. A denied permission gets the slightly stronger fill, 0.15 against 0.10.
    button->setStyleSheet(u"QPushButton { color: %1; background: %2; border: none; border-radius: 5px; padding: 4px 8px; "
                          u"font-size: 10pt; font-weight: 600; }"_s.arg(tint.name(), withAlpha(tint, item.status == PermissionStatus::denied ? 0.15 : 0.10).name(QColor::HexArgb)));
    // The callback is copied into the connection, so it lives as long as the button needs it; an
    // empty one makes the click do nothing.
    connect(button, &QPushButton::clicked, this, [onAction] {
        if (onAction)
            onAction();
    });
    row->addWidget(button);
}

void PermissionRowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel off each side keeps the thin stroke inside the widget instead of letting the
    // edge clip it: a 200 by 60 card draws from (0.5, 0.5) with a size of 199 by 59.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintGlassCard(p, r, 10);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    p.setPen(QPen(borderColor(m_status), 0.5));
    p.drawPath(path);
}

void runPermissionAction(PermissionsManager &manager, const PermissionItem &item)
{
    if (!item.applies)
        return;
    // The id strings choose the request, so they must match the ones the manager gives its items;
    // an id without a branch here does nothing.
    if (item.id == u"notifications")
        manager.requestNotifications();
    else if (item.id == u"accessibility")
        manager.promptAccessibilityRegistration();
    else if (item.id == u"location")
        manager.requestLocation();
}

void fillPermissionRows(QVBoxLayout *column, PermissionsManager &manager)
{
    clearLayout(column);
    for (const PermissionItem &item : manager.permissions()) {
        PermissionsManager *m = &manager;
        // The item is captured by copy because the loop's reference ends with each turn, while the
        // click comes later. The manager is captured as a pointer and must outlive the rows.
        column->addWidget(new PermissionRowView(item, [m, item] { runPermissionAction(*m, item); }));
    }
}

PermissionsPaneView::PermissionsPaneView(PermissionsManager &manager, QWidget *parent)
    : QWidget(parent), m_manager(manager)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new SettingsScroll(this);
    page->addWidget(scroll);

    auto *status = new SettingsSection(
        u"Status das Permissões"_s, u"lock.shield"_s,
        u"Veja o estado atual de cada permissão. Clique para ligar ou re-solicitar o que se aplica a esta sessão."_s,
        scroll->widget());
    m_checking = SettingsStyle::label(u"Verificando permissões..."_s, 12, OrvTheme::textSecondary(), status);
    status->content()->addWidget(m_checking);
    // rebuild refills only this inner layout, so the checking line above it and the summary below
    // keep their places.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    status->content()->addLayout(m_rows);
    auto *summaryRow = new QHBoxLayout;
    m_summary = SettingsStyle::label(QString(), 11, OrvTheme::textSecondary(), status);
    m_summary->setObjectName(u"permissionsSummary"_s);
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch(1);
    QPushButton *recheck = SettingsStyle::smallButton(u"Verificar Novamente"_s, {}, status);
    connect(recheck, &QPushButton::clicked, this, [this] { m_manager.refreshStatuses(); });
    summaryRow->addWidget(recheck);
    status->content()->addLayout(summaryRow);
    scroll->column()->addWidget(status);

    auto *quick = new SettingsSection(u"Ações Rápidas"_s, u"bolt.shield"_s,
                                      u"Solicita de uma vez as permissões que o app pode pedir sozinho."_s,
                                      scroll->widget());
    auto *quickRow = new QHBoxLayout;
    QPushButton *all = SettingsStyle::prominentButton(u"Re-solicitar Todas as Automáticas"_s, quick);
    all->setIcon(symbolIcon(u"bolt.shield.fill"_s, Qt::white));
    connect(all, &QPushButton::clicked, this, [this] { m_manager.requestAllAutomatic([this] { m_manager.refreshStatuses(); }); });
    quickRow->addWidget(all);
    quickRow->addStretch(1);
    quick->content()->addLayout(quickRow);
    scroll->column()->addWidget(quick);

    auto *reset = new SettingsSection(u"Refazer Onboarding"_s, u"arrow.counterclockwise"_s,
                                      u"Reexibe a tela de permissões ao reabrir o app, permitindo configurar tudo novamente."_s,
                                      scroll->widget());
    auto *resetRow = new QHBoxLayout;
    QPushButton *resetButton = SettingsStyle::destructiveButton(u"Resetar Onboarding de Permissões"_s, reset);
    resetButton->setObjectName(u"resetOnboarding"_s);
    resetRow->addWidget(resetButton);
    resetRow->addStretch(1);
    m_resetConfirmed = new QWidget(reset);
    auto *confirmed = new QHBoxLayout(m_resetConfirmed);
    confirmed->setContentsMargins(0, 0, 0, 0);
    confirmed->setSpacing(4);
    auto *mark = new QLabel(m_resetConfirmed);
    mark->setPixmap(symbolIcon(u"checkmark.circle.fill"_s, OrvTheme::green()).pixmap(12, 12));
    confirmed->addWidget(mark);
    confirmed->addWidget(SettingsStyle::label(u"Reabra o app para ver o onboarding"_s, 11, OrvTheme::textSecondary(), m_resetConfirmed));
    // Shown once the reset button is pressed; nothing in this class hides it again.
    m_resetConfirmed->hide();
    resetRow->addWidget(m_resetConfirmed);
    connect(resetButton, &QPushButton::clicked, this, [this] {
        m_manager.resetOnboarding();
        m_resetConfirmed->show();
    });
    reset->content()->addLayout(resetRow);
    scroll->column()->addWidget(reset);
    scroll->column()->addStretch(1);

    connect(&m_manager, &PermissionsManager::permissionsChanged, this, &PermissionsPaneView::rebuild);
    // A filter on the application object sees events for other objects too, which is why
    // eventFilter checks the receiver. Qt drops the filter when this pane is destroyed.
    qApp->installEventFilter(this);
    rebuild();
}

void PermissionsPaneView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_manager.checkAllPermissions();
}

bool PermissionsPaneView::eventFilter(QObject *watched, QEvent *event)
{
    // Coming back from the desktop's settings: read the statuses again.
    if (watched == qApp && event->type() == QEvent::ApplicationActivate && isVisible())
        m_manager.refreshStatuses();
    return QWidget::eventFilter(watched, event);
}

void PermissionsPaneView::rebuild()
{
    m_checking->setVisible(!m_manager.hasChecked());
    m_summary->setVisible(m_manager.hasChecked());
    // Until the first check is done there are no statuses to show, so the rows are left alone and
    // the checking line stands in for them.
    if (!m_manager.hasChecked())
        return;
    fillPermissionRows(m_rows, m_manager);
    // With 2 granted of 4 that apply this reads "2/4 permissões ativas".
    m_summary->setText(u"%1/%2 permissões ativas"_s.arg(m_manager.grantedCount()).arg(m_manager.applicableCount()));
}

} // namespace orv

#include "moc_PermissionViews.cpp"
