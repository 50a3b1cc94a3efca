#include "ui/whatsapp/WhatsAppSettingsSection.h"

#include "config/ConfigStore.h"
#include "config/WhatsAppSettings.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/whatsapp/WhatsAppSettingsLogic.h"
#include "ui/whatsapp/WhatsAppViewLogic.h"
#include "ui/whatsapp/WhatsAppWidgets.h"
#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppPaths.h"
#include "whatsapp/WhatsAppStore.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace SettingsLogic = WhatsAppSettingsLogic;
using SettingsStyle::label;

namespace {

// A pill of the installation's progress: its label in its colour on a faint capsule.
class StagePill final : public QLabel {
public:
    StagePill(const SettingsLogic::Pill &pill, QWidget *parent) : QLabel(pill.label, parent)
    {
        setObjectName(u"stagePill:"_s + pill.label);
        setTextFormat(Qt::PlainText);
        setFont(scaledFont(font(), 10, QFont::Medium));
        m_color = pill.state == SettingsLogic::PillState::done ? OrvTheme::green()
            : pill.state == SettingsLogic::PillState::active   ? OrvTheme::accent()
                                                       : OrvTheme::textSecondary();
        m_fill = withAlpha(m_color, pill.state == SettingsLogic::PillState::waiting ? 0.10 : 0.25);
        OrvTheme::setTextColor(this, m_color);
        setContentsMargins(8, 3, 8, 3);
        setProperty("pillState", int(pill.state));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
    QColor m_fill;
};

QColor installTint(SettingsLogic::InstallCard::Tint tint)
{
    switch (tint) {
    case SettingsLogic::InstallCard::Tint::green: return OrvTheme::green();
    case SettingsLogic::InstallCard::Tint::red: return OrvTheme::red();
    case SettingsLogic::InstallCard::Tint::secondary: break;
    }
    return OrvTheme::textSecondary();
}

QWidget *installRow(const QString &symbol, const QColor &tint, const QString &title, const QString &subtitle,
                    QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"installRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *icon = new QLabel(row);
    icon->setPixmap(symbolPixmap(symbol, 14, tint, row->devicePixelRatioF()));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = label(title, 12, OrvTheme::textPrimary(), row, 500);
    titleLabel->setObjectName(u"installTitle"_s);
    texts->addWidget(titleLabel);
    QLabel *subtitleLabel = label(subtitle, 11, OrvTheme::textSecondary(), row);
    subtitleLabel->setObjectName(u"installSubtitle"_s);
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    line->addLayout(texts, 1);
    return row;
}

QWidget *nodeHelp(QWidget *parent)
{
    auto *box = new SettingsStyle::RoundedFrame(6, withAlpha(OrvTheme::orange(), 0.10), Qt::transparent, parent);
    box->setObjectName(u"nodeHelp"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    column->addWidget(label(u"Como instalar Node.js:"_s, 11, OrvTheme::textPrimary(), box, 600));
    column->addWidget(label(u"1. Baixe o Node.js em https://nodejs.org/"_s, 11, OrvTheme::textPrimary(), box));
    QLabel *command = label(u"2. No terminal, rode: sudo apt install nodejs npm"_s, 11, OrvTheme::textPrimary(), box);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(command);
    return box;
}

} // namespace

WhatsAppSettingsSection::WhatsAppSettingsSection(ConfigStore &config, WhatsAppStore &store,
                                                 std::function<void()> openWhatsAppTab, QWidget *parent)
    : SettingsScroll(parent), m_config(config), m_store(store), m_openWhatsAppTab(std::move(openWhatsAppTab))
{
    auto *master = new SettingsSection(
        u"Integração WhatsApp"_s, u"message.fill"_s,
        u"Ao ativar, o OrvaneTerm instala automaticamente o serviço local que conecta com o WhatsApp Web (Baileys + "
        "SQLite). Nada é instalado na sua máquina antes disso. Use por sua conta e risco — clientes não oficiais podem "
        "violar os Termos do WhatsApp."_s,
        widget());
    m_switch = new SettingsStyle::Switch(u"Ativar WhatsApp"_s, master);
    m_switch->setObjectName(u"whatsAppSwitch"_s);
    master->content()->addWidget(m_switch);
    column()->addWidget(master);
    connect(m_switch, &QCheckBox::toggled, this, &WhatsAppSettingsSection::onSwitchChanged);

    m_dynamic = new QWidget(widget());
    auto *dynamicColumn = new QVBoxLayout(m_dynamic);
    dynamicColumn->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(m_dynamic);
    column()->addStretch(1);

    WhatsAppInstaller &installer = m_store.installer();
    connect(&installer, &WhatsAppInstaller::stageChanged, this, &WhatsAppSettingsSection::refresh);
    connect(&installer, &WhatsAppInstaller::lastLogLineChanged, this, &WhatsAppSettingsSection::refresh);
    connect(&m_store.bridge(), &WhatsAppBridgeService::runningChanged, this, &WhatsAppSettingsSection::refresh);
    connect(&m_store.bridge(), &WhatsAppBridgeService::lastErrorChanged, this, &WhatsAppSettingsSection::refresh);
    connect(&m_store, &WhatsAppStore::sessionsChanged, this, &WhatsAppSettingsSection::refresh);
    connect(&m_store, &WhatsAppStore::statusesChanged, this, &WhatsAppSettingsSection::refresh);
    refresh();
}

WhatsAppSettingsSection::~WhatsAppSettingsSection()
{
    delete m_sheet.data();
}

bool WhatsAppSettingsSection::isEnabledSwitchOn() const
{
    return m_switch->isChecked();
}

void WhatsAppSettingsSection::setEnabledSwitch(bool on)
{
    m_switch->setChecked(on);
}

void WhatsAppSettingsSection::showEvent(QShowEvent *event)
{
    SettingsScroll::showEvent(event);
    // Loading the stored value is not a change of the switch: it stores nothing.
    const bool enabled = m_config.get(Settings::whatsappEnabled);
    {
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(enabled);
    }
    refresh();
    if (enabled)
        m_store.boot();
}

void WhatsAppSettingsSection::onSwitchChanged(bool on)
{
    m_config.set(Settings::whatsappEnabled, on);
    refresh();
    if (on)
        enable();
    else
        m_store.bridge().stop(); // a running installation goes on
}

void WhatsAppSettingsSection::enable()
{
    installThen(true);
}

void WhatsAppSettingsSection::installThen(bool bootAfter)
{
    WhatsAppInstaller &installer = m_store.installer();
    if (installer.isInstalled()) {
        installer.markReady();
        if (bootAfter)
            m_store.boot();
        return;
    }
    if (bootAfter) {
        // Tied to the installer, not to this pane: closing the settings does not stop it.
        WhatsAppStore *store = &m_store;
        connect(
            &installer, &WhatsAppInstaller::runFinished, &installer,
            [store, &installer] {
                if (installer.stage().kind == WhatsAppInstaller::Stage::Kind::ready)
                    store->boot();
            },
            Qt::SingleShotConnection);
    }
    installer.runInstall(false);
}

void WhatsAppSettingsSection::refresh()
{
    if (m_cards) {
        m_cards->hide();
        m_cards->deleteLater();
    }
    m_cards = new QWidget(m_dynamic);
    auto *cards = new QVBoxLayout(m_cards);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    m_dynamic->layout()->addWidget(m_cards);

    const int visible = SettingsLogic::visibleCards(m_switch->isChecked(), m_store.installer().stage());
    if (visible >= 2) {
        auto *install = new SettingsSection(
            u"Instalação automática"_s, u"shippingbox.fill"_s,
            u"O OrvaneTerm copia o bridge para "_s + WhatsAppPaths::runtimeDir()
                + u"/ e instala as dependências localmente. Você precisa de Node.js 18+ instalado (sudo apt install "
                  "nodejs npm)."_s,
            m_cards);
        install->setObjectName(u"installCard"_s);
        fillInstallCard(install);
        cards->addWidget(install);
    }
    if (visible >= 4) {
        auto *accounts = new SettingsSection(
            u"Contas conectadas"_s, u"person.2.fill"_s,
            u"Cada conta abre uma sessão Baileys independente. Você pode parear até 4 dispositivos por número."_s, m_cards);
        accounts->setObjectName(u"accountsCard"_s);
        fillAccountsCard(accounts);
        cards->addWidget(accounts);
        auto *bridge = new SettingsSection(u"Status do bridge"_s, u"bolt.horizontal.circle"_s,
                                           u"Processo Node.js que conecta com os servidores do WhatsApp."_s, m_cards);
        bridge->setObjectName(u"bridgeCard"_s);
        fillBridgeCard(bridge);
        cards->addWidget(bridge);
    }
}

void WhatsAppSettingsSection::fillInstallCard(SettingsSection *card)
{
    WhatsAppInstaller &installer = m_store.installer();
    const WhatsAppInstaller::Stage stage = installer.stage();
    const SettingsLogic::InstallCard look = SettingsLogic::installCard(stage, WhatsAppPaths::runtimeDir());
    QWidget *owner = card;
    if (look.kind == SettingsLogic::InstallCard::Kind::working) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new MiniSpinner(owner));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = label(look.title, 12, OrvTheme::textPrimary(), owner, 500);
        title->setObjectName(u"installTitle"_s);
        texts->addWidget(title);
        if (!installer.lastLogLine().isEmpty()) {
            auto *log = new ElidedLabel(installer.lastLogLine(), Qt::ElideRight, 2, owner);
            log->setObjectName(u"installLog"_s);
            log->setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 10));
            OrvTheme::setTextColor(log, OrvTheme::textSecondary());
            texts->addWidget(log);
        }
        row->addLayout(texts, 1);
        QPushButton *cancel = SettingsStyle::smallButton(look.button, {}, owner);
        cancel->setObjectName(u"installCancel"_s);
        connect(cancel, &QPushButton::clicked, &installer, [&installer] { installer.cancel(); });
        row->addWidget(cancel);
        card->content()->addLayout(row);
        auto *pills = new QHBoxLayout;
        pills->setSpacing(4);
        for (const SettingsLogic::Pill &pill : SettingsLogic::stagePills(stage))
            pills->addWidget(new StagePill(pill, owner));
        pills->addStretch(1);
        card->content()->addLayout(pills);
        return;
    }

    card->content()->addWidget(installRow(look.symbol, installTint(look.tint), look.title, look.subtitle, owner));
    if (look.showNodeHelp)
        card->content()->addWidget(nodeHelp(owner));
    QPushButton *action = look.button == u"Reinstalar" ? SettingsStyle::smallButton(look.button, {}, owner)
                                                        : SettingsStyle::prominentButton(look.button, owner);
    action->setObjectName(u"installAction"_s);
    auto *line = new QHBoxLayout;
    if (look.button != u"Instalar agora")
        line->addStretch(1);
    line->addWidget(action);
    if (look.button == u"Instalar agora")
        line->addStretch(1);
    card->content()->addLayout(line);
    WhatsAppStore *store = &m_store;
    if (look.button == u"Instalar agora") {
        connect(action, &QPushButton::clicked, this, [this] { installThen(false); });
    } else {
        // A reinstall stops the bridge first (its files are replaced under it) and boots
        // it again after a successful run.
        connect(action, &QPushButton::clicked, store, [store] { store->reinstallBridge(); });
    }
}

void WhatsAppSettingsSection::fillAccountsCard(SettingsSection *card)
{
    QWidget *owner = card;
    const QList<WASession> &sessions = m_store.sessions();
    if (sessions.isEmpty()) {
        QLabel *none = label(u"Nenhuma conta conectada."_s, 11, OrvTheme::textSecondary(), owner);
        none->setObjectName(u"noAccounts"_s);
        card->content()->addWidget(none);
    }
    for (const WASession &session : sessions) {
        auto *row = new SettingsStyle::RoundedFrame(6, OrvTheme::surface(), OrvTheme::border(), owner);
        row->setObjectName(u"accountRow:"_s + session.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(10);
        const auto look = WhatsAppViewLogic::settingsStatus(
            WhatsAppViewLogic::effectiveStatus(session, m_store.status(session.id)));
        line->addWidget(WhatsAppWidgets::dot(WhatsAppWidgets::tintColor(look.dot), row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = label(session.displayName(), 12, OrvTheme::textPrimary(), row, 500);
        name->setObjectName(u"accountName"_s);
        texts->addWidget(name);
        QLabel *status = label(look.text, 11, OrvTheme::textSecondary(), row);
        status->setObjectName(u"accountStatus"_s);
        texts->addWidget(status);
        line->addLayout(texts, 1);
        const QString id = session.id;
        QPushButton *logout = SettingsStyle::smallButton(u"Logout"_s, {}, row);
        logout->setObjectName(u"accountLogout"_s);
        logout->setEnabled(!m_busyAccounts.contains(u"logout:"_s + id));
        connect(logout, &QPushButton::clicked, this, [this, id] { runAccountAction(id, false); });
        line->addWidget(logout);
        QPushButton *remove = SettingsStyle::destructiveButton(u"Remover"_s, row);
        remove->setObjectName(u"accountRemove"_s);
        remove->setEnabled(!m_busyAccounts.contains(u"remove:"_s + id));
        // Removing deletes the paired session on this computer: it asks first.
        connect(remove, &QPushButton::clicked, this, [this, id, name = session.displayName()] {
            WhatsAppWidgets::askBeforeRemoving(
                this, u"Remover conta"_s,
                u"Remover a conta “%1”?\n\nA sessão do WhatsApp é apagada deste computador, com as conversas "
                "carregadas. Para usar o número de novo, será preciso pareá-lo outra vez."_s.arg(name),
                u"Remover"_s, [this, id] { runAccountAction(id, true); });
        });
        line->addWidget(remove);
        card->content()->addWidget(row);
    }
    if (m_actionError) {
        QLabel *error = label(*m_actionError, 11, OrvTheme::red(), owner);
        error->setObjectName(u"accountActionError"_s);
        error->setWordWrap(true);
        card->content()->addWidget(error);
    }
    auto *line = new QHBoxLayout;
    line->addStretch(1);
    QPushButton *add = SettingsStyle::prominentButton(u"Adicionar Número"_s, owner);
    add->setObjectName(u"addAccount"_s);
    add->setEnabled(m_store.bridge().isRunning() && !m_adding);
    connect(add, &QPushButton::clicked, this, &WhatsAppSettingsSection::openAddSheet);
    line->addWidget(add);
    card->content()->addLayout(line);
}

void WhatsAppSettingsSection::fillBridgeCard(SettingsSection *card)
{
    QWidget *owner = card;
    WhatsAppBridgeService &bridge = m_store.bridge();
    const bool running = bridge.isRunning();
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    auto *icon = new QLabel(owner);
    icon->setObjectName(running ? u"bridgeRunningIcon"_s : u"bridgeStoppedIcon"_s);
    icon->setPixmap(symbolPixmap(running ? u"checkmark.circle.fill"_s : u"xmark.circle"_s, 14,
                                 running ? OrvTheme::green() : OrvTheme::textSecondary(), owner->devicePixelRatioF()));
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *state = label(running ? u"Em execução"_s : u"Parado"_s, 12, OrvTheme::textPrimary(), owner, 500);
    state->setObjectName(u"bridgeState"_s);
    texts->addWidget(state);
    if (const std::optional<QString> error = bridge.lastError()) {
        QLabel *errorLabel = label(*error, 11, OrvTheme::red(), owner);
        errorLabel->setObjectName(u"bridgeLastError"_s);
        errorLabel->setWordWrap(true);
        texts->addWidget(errorLabel);
    }
    line->addLayout(texts, 1);
    WhatsAppStore *store = &m_store;
    QPushButton *action = running ? SettingsStyle::smallButton(u"Reiniciar"_s, {}, owner)
                                  : SettingsStyle::prominentButton(u"Iniciar"_s, owner);
    action->setObjectName(u"bridgeAction"_s);
    connect(action, &QPushButton::clicked, store, [store, running] {
        if (running)
            store->bridge().stop();
        store->boot();
    });
    line->addWidget(action);
    card->content()->addLayout(line);
}

void WhatsAppSettingsSection::openAddSheet()
{
    m_newLabel.clear();
    if (m_sheet)
        m_sheet->deleteLater();
    m_sheet = new QDialog(this);
    m_sheet->setObjectName(u"addAccountSheet"_s);
    m_sheet->setWindowTitle(u"Nova conta WhatsApp"_s);
    m_sheet->setFixedWidth(360);
    auto *column = new QVBoxLayout(m_sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(label(u"Nova conta WhatsApp"_s, 13, OrvTheme::textPrimary(), m_sheet, 600));
    column->addWidget(label(u"Dê um nome para identificar esta conta (ex: Pessoal, Trabalho)."_s, 11,
                            OrvTheme::textSecondary(), m_sheet));
    m_labelField = new QLineEdit(m_sheet);
    m_labelField->setObjectName(u"accountLabel"_s);
    m_labelField->setPlaceholderText(u"Nome da conta"_s);
    m_labelField->setFixedWidth(280);
    connect(m_labelField, &QLineEdit::textChanged, this, [this](const QString &text) { m_newLabel = text; });
    column->addWidget(m_labelField);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = SettingsStyle::smallButton(u"Cancelar"_s, {}, m_sheet);
    cancel->setObjectName(u"addAccountCancel"_s);
    connect(cancel, &QPushButton::clicked, m_sheet, &QDialog::reject);
    buttons->addWidget(cancel);
    QPushButton *add = SettingsStyle::prominentButton(u"Adicionar"_s, m_sheet);
    add->setObjectName(u"addAccountConfirm"_s);
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, &WhatsAppSettingsSection::addAccount);
    buttons->addWidget(add);
    column->addLayout(buttons);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->open();
}

void WhatsAppSettingsSection::addAccount()
{
    const QString accountName = SettingsLogic::accountLabel(m_newLabel);
    // The sheet closes before the request is made.
    if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
    }
    if (m_adding)
        return;
    m_adding = true;
    refresh();
    QPointer<WhatsAppSettingsSection> self(this);
    const auto openTab = m_openWhatsAppTab;
    m_store.addSession(accountName, [self, openTab](BridgeResult<QString> added) {
        if (added && openTab)
            openTab();
        if (!self)
            return;
        self->m_adding = false;
        if (!added)
            self->m_actionError = added.error().description();
        self->refresh();
    });
}

void WhatsAppSettingsSection::runAccountAction(const QString &id, bool remove)
{
    const QString busyKey = (remove ? u"remove:"_s : u"logout:"_s) + id;
    if (m_busyAccounts.contains(busyKey))
        return;
    m_busyAccounts.insert(busyKey);
    refresh();
    QPointer<WhatsAppSettingsSection> self(this);
    auto done = [self, busyKey](BridgeResult<void> result) {
        if (!self)
            return;
        self->m_busyAccounts.remove(busyKey);
        // An error stays until a later failure replaces it.
        if (!result)
            self->m_actionError = result.error().description();
        self->refresh();
    };
    if (remove)
        m_store.removeSession(id, done);
    else
        m_store.logoutSession(id, done);
}

QDialog *WhatsAppSettingsSection::addSheet() const
{
    return m_sheet;
}

} // namespace orv

#include "moc_WhatsAppSettingsSection.cpp"
