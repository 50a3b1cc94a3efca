/*
 * Keeps two pieces of state, the last probe result and the watched folders, and draws them
 * together with the config and the publisher's status in updateView(). Handlers change the state
 * or the config first and then call updateView(), so no handler has to know which widgets depend
 * on what. Edits to the folders all pass through storeRoots(), which keeps the member, the stored
 * setting and the publisher in step. A timer that runs only while the widget is shown repeats the
 * probe.
 */
#include "ui/settings/FinderIntegrationSettings.h"

#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "integration/FinderStatusPublisher.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/FinderIntegrationSettingsLogic.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orv {

namespace L = FinderIntegrationSettingsLogic;

FinderIntegrationSettings::FinderIntegrationSettings(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    // Filled in once here so that later calls need no check; calling an empty std::function would
    // throw. Tests can pass their own probe instead of reading the disk.
    if (!m_services.extensionInstalled)
        m_services.extensionInstalled = [] { return L::extensionInstalled(); };
    m_extensionInstalled = m_services.extensionInstalled();
    // An empty list means the automatic choice of folders, not that no folder is watched.
    m_roots = m_services.config.get(Settings::finderWatchedRoots);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsSection(
        QStringLiteral("Extensão do gerenciador de arquivos"), QStringLiteral("macwindow"),
        QStringLiteral("Coloca o OrvaneTerm no menu de contexto do gerenciador de arquivos (Nautilus) e marca os "
                       "ícones com o status do git."),
        this);
    outer->addWidget(section);

    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    m_statusIcon = new QLabel(section);
    status->addWidget(m_statusIcon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_statusTitle = SettingsStyle::label(QString(), 12, OrvTheme::textPrimary(), section);
    QFont medium = m_statusTitle->font();
    medium.setWeight(QFont::Medium);
    m_statusTitle->setFont(medium);
    m_statusTitle->setObjectName(QStringLiteral("finderExtensionState"));
    m_statusDetail = SettingsStyle::label(QString(), 11, OrvTheme::textSecondary(), section);
    m_statusDetail->setWordWrap(true);
    texts->addWidget(m_statusTitle);
    texts->addWidget(m_statusDetail);
    status->addLayout(texts, 1);
    section->content()->addLayout(status);

    auto *badges = new SettingsStyle::Switch(QStringLiteral("Marcar ícones com o status do git"), section);
    badges->setObjectName(QStringLiteral("finderBadgesEnabled"));
    // Set before the connection below, so loading the stored value neither rewrites it nor wakes
    // the publisher.
    badges->setChecked(m_services.config.get(Settings::finderBadgesEnabled));
    m_badgeSwitch = badges;
    section->content()->addWidget(badges);
    connect(badges, &QCheckBox::toggled, this, [this](bool on) {
        // Stored before updateView() runs, because that reads the setting from the config and not
        // from the switch. In the other order the folder details would show or hide for the old
        // value.
        m_services.config.set(Settings::finderBadgesEnabled, on);
        if (m_services.publisher) {
            if (on)
                m_services.publisher->setNeedsPublish();
            else
                m_services.publisher->clear();
        }
        updateView();
    });

    // One parent for the folder list, its buttons and the publication line, so that updateView()
    // can hide them all at once when badges are off.
    m_details = new QWidget(section);
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(6);
    m_rootsCaption = SettingsStyle::label(QString(), 11, OrvTheme::textSecondary(), m_details);
    details->addWidget(m_rootsCaption);
    m_rootsList = new QListWidget(m_details);
    m_rootsList->setObjectName(QStringLiteral("finderWatchedRoots"));
    m_rootsList->setTextElideMode(Qt::ElideLeft); // the end of a path says most
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(m_rootsCaption->font().pointSizeF());
    m_rootsList->setFont(mono);
    m_rootsList->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid %1; }").arg(OrvTheme::border().name()));
    details->addWidget(m_rootsList);
    auto *buttons = new QHBoxLayout;
    QPushButton *add = SettingsStyle::smallButton(QStringLiteral("Adicionar pasta…"), {}, m_details);
    add->setObjectName(QStringLiteral("finderAddRoot"));
    m_remove = SettingsStyle::smallButton(QStringLiteral("Remover"), {}, m_details);
    m_remove->setObjectName(QStringLiteral("finderRemoveRoot"));
    m_automatic = SettingsStyle::smallButton(QStringLiteral("Voltar ao automático"), {}, m_details);
    m_automatic->setObjectName(QStringLiteral("finderAutomaticRoots"));
    buttons->addWidget(add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(m_automatic);
    details->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &FinderIntegrationSettings::addRoots);
    connect(m_remove, &QPushButton::clicked, this, &FinderIntegrationSettings::removeSelectedRoot);
    connect(m_automatic, &QPushButton::clicked, this, &FinderIntegrationSettings::backToAutomatic);
    // The row is -1 when nothing is current, which disables the button.
    connect(m_rootsList, &QListWidget::currentRowChanged, this,
            [this](int row) { m_remove->setEnabled(row >= 0); });

    auto *publish = new QHBoxLayout;
    publish->setSpacing(6);
    m_publishStatus = SettingsStyle::label(QString(), 11, OrvTheme::textSecondary(), m_details);
    m_publishStatus->setObjectName(QStringLiteral("finderPublishStatus"));
    publish->addWidget(m_publishStatus);
    publish->addStretch(1);
    QPushButton *now = SettingsStyle::smallButton(QStringLiteral("Atualizar agora"), {}, m_details);
    now->setObjectName(QStringLiteral("finderPublishNow"));
    publish->addWidget(now);
    details->addLayout(publish);
    connect(now, &QPushButton::clicked, this, [this] {
        if (m_services.publisher)
            m_services.publisher->publishNow();
    });
    // Publications can finish without a click here, so the status line follows the publisher's
    // signal as well. Without a publisher there is nothing to connect to.
    if (m_services.publisher)
        connect(m_services.publisher, &FinderStatusPublisher::statusChanged, this, &FinderIntegrationSettings::updateView);
    section->content()->addWidget(m_details);

    // Created stopped; showEvent() starts it and hideEvent() stops it, so a hidden pane does not
    // probe the disk.
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(3000);
    connect(m_statusTimer, &QTimer::timeout, this, &FinderIntegrationSettings::refreshExtensionState);
    // Comes last because updateView() writes to nearly every widget created above.
    updateView();
}

void FinderIntegrationSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_statusTimer->start();
}

void FinderIntegrationSettings::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_statusTimer->stop();
}

void FinderIntegrationSettings::refreshExtensionState()
{
    const bool installed = m_services.extensionInstalled();
    // Most ticks end here. Redrawing regardless would refill the folder list every three seconds
    // and drop the user's selection.
    if (installed == m_extensionInstalled)
        return;
    m_extensionInstalled = installed;
    updateView();
}

void FinderIntegrationSettings::addRoots()
{
    if (!m_services.pickFolders)
        return;
    const std::optional<QStringList> picked = m_services.pickFolders(this);
    // A cancelled picker and an empty choice both leave the folders as they are.
    if (!picked || picked->isEmpty())
        return;
    // The folders watched automatically at this moment become the base of the first manual list,
    // so adding one folder does not drop the others. They count only while m_roots is empty;
    // without a publisher the base is empty too.
    const QStringList automatic = m_services.publisher ? m_services.publisher->resolvedRoots() : QStringList();
    storeRoots(L::addedRoots(m_roots, automatic, *picked));
}

void FinderIntegrationSettings::removeSelectedRoot()
{
    const QListWidgetItem *item = m_rootsList->currentItem();
    if (!item)
        return;
    // The item's text is the stored path itself, as updateView() adds it, so it matches exactly.
    // Removing the last folder leaves an empty list and so returns to the automatic choice.
    storeRoots(L::removedRoot(m_roots, item->text()));
}

void FinderIntegrationSettings::backToAutomatic()
{
    storeRoots({});
}

void FinderIntegrationSettings::storeRoots(const QStringList &roots)
{
    m_roots = roots;
    // The new list is stored before the publisher is told that a publication is due.
    m_services.config.set(Settings::finderWatchedRoots, roots);
    if (m_services.publisher)
        m_services.publisher->setNeedsPublish();
    updateView();
}

void FinderIntegrationSettings::updateView()
{
    const bool installed = m_extensionInstalled;
    m_statusIcon->setPixmap(symbolPixmap(installed ? QStringLiteral("checkmark.circle.fill")
                                                   : QStringLiteral("exclamationmark.triangle.fill"),
                                         14, installed ? OrvTheme::green() : OrvTheme::orange(), devicePixelRatioF()));
    m_statusTitle->setText(L::statusTitle(installed));
    m_statusDetail->setText(L::statusDetail(installed));
    // Only the switch depends on the extension. The details below follow the stored setting, so
    // with badges on the folders can be edited even while the extension is absent.
    m_badgeSwitch->setEnabled(installed);

    const bool badges = m_services.config.get(Settings::finderBadgesEnabled);
    m_details->setVisible(badges);
    m_rootsCaption->setText(L::rootsCaption(m_roots));
    // Refilled from scratch, which loses the current row; that is why the remove button is
    // disabled below until a row is picked again.
    m_rootsList->clear();
    m_rootsList->addItems(m_roots);
    m_rootsList->setVisible(!m_roots.isEmpty());
    m_rootsList->setFixedHeight(L::listHeight(m_roots.size()));
    m_remove->setEnabled(false);
    m_automatic->setVisible(!m_roots.isEmpty());
    // Without a publisher the time is absent, and the text says nothing has been published yet.
    m_publishStatus->setText(L::publishStatus(m_services.publisher ? m_services.publisher->lastPublishedAt()
                                                                   : std::nullopt,
                                              m_services.publisher ? m_services.publisher->lastPublishedRepos() : 0));
}

} // namespace orv

#include "moc_FinderIntegrationSettings.cpp"
