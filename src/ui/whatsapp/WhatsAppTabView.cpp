#include "ui/whatsapp/WhatsAppTabView.h"

#include "config/ConfigStore.h"
#include "config/WhatsAppSettings.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/whatsapp/WhatsAppChatListView.h"
#include "ui/whatsapp/WhatsAppChatView.h"
#include "ui/whatsapp/WhatsAppQRCodeView.h"
#include "ui/whatsapp/WhatsAppViewLogic.h"
#include "ui/whatsapp/WhatsAppWidgets.h"
#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppPaths.h"
#include "whatsapp/WhatsAppStore.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace Logic = WhatsAppViewLogic;
using WhatsAppWidgets::ButtonStyle;

namespace {

void fillWith(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
}

// A centred column that fills its space: the frame of every placeholder.
QWidget *placeholderFrame(const char *name, int spacing, QVBoxLayout *&column, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    frame->setObjectName(QString::fromLatin1(name));
    column = new QVBoxLayout(frame);
    column->setSpacing(spacing);
    column->addStretch(1);
    return frame;
}

void addCentred(QVBoxLayout *column, QWidget *widget)
{
    // A wrapping label takes the whole width it may have (then wraps inside it); aligned
    // in the column it would get the width of its size hint and cut its lines.
    auto *label = qobject_cast<QLabel *>(widget);
    if (label && label->wordWrap()) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(label, 1000);
        row->addStretch(1);
        column->addLayout(row);
        return;
    }
    column->addWidget(widget, 0, Qt::AlignHCenter);
}

// The data folder as the user knows it: "~" for the home folder.
QString homeRelative(const QString &path)
{
    const QString home = QDir::homePath();
    return path.startsWith(home + u'/') ? u"~"_s + path.mid(home.size()) : path;
}

QLabel *wrapped(QLabel *label, int maxWidth)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(maxWidth);
    return label;
}

QHBoxLayout *buttonRow(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

void closeRow(QHBoxLayout *row)
{
    row->addStretch(1);
}

// One account of the sidebar: dot, name and status word; the whole row is the button.
class SessionRow final : public QWidget {
public:
    SessionRow(const WASession &session, const Logic::StatusLook &look, bool selected, std::function<void()> choose,
               QWidget *parent)
        : QWidget(parent), m_selected(selected), m_choose(std::move(choose))
    {
        setObjectName(u"sessionRow:"_s + session.id);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
        row->addWidget(WhatsAppWidgets::dot(WhatsAppWidgets::tintColor(look.dot), this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        // A long name is cut to one line; the status stays below it.
        auto *name = new ElidedLabel(session.displayName(), Qt::ElideRight, 1, this);
        name->setObjectName(u"sessionName"_s);
        name->setFont(scaledFont(font(), 12, QFont::Medium));
        texts->addWidget(name);
        QLabel *status = WhatsAppWidgets::text(look.text, 10, this, 400, true);
        status->setObjectName(u"sessionStatus"_s);
        texts->addWidget(status);
        row->addLayout(texts, 1);
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvTheme::surfaceHover());
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_choose();
    }

private:
    bool m_selected;
    std::function<void()> m_choose;
};

} // namespace

// The sidebar, the chat list of the selected account and its right-hand pane.
class WhatsAppTabView::Columns final : public QWidget {
public:
    Columns(WhatsAppStore &store, const Actions &actions, QWidget *parent)
        : QWidget(parent), m_store(store), m_actions(actions)
    {
        setObjectName(u"whatsAppColumns"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);

        auto *sidebar = new QWidget(this);
        sidebar->setObjectName(u"sessionSidebar"_s);
        sidebar->setFixedWidth(200);
        fillWith(sidebar, OrvTheme::surface());
        auto *sideColumn = new QVBoxLayout(sidebar);
        sideColumn->setContentsMargins(0, 0, 0, 0);
        sideColumn->setSpacing(0);
        auto *header = WhatsAppWidgets::text(u"Contas"_s, 11, sidebar, 600, true);
        header->setContentsMargins(12, 12, 12, 6);
        sideColumn->addWidget(header);
        auto *scroll = new QScrollArea(sidebar);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *rowsHost = new QWidget(scroll);
        rowsHost->setAutoFillBackground(false);
        m_rows = new QVBoxLayout(rowsHost);
        m_rows->setContentsMargins(6, 0, 6, 0);
        m_rows->setSpacing(4);
        scroll->setWidget(rowsHost);
        sideColumn->addWidget(scroll, 1);
        sideColumn->addWidget(dividerLine(Qt::Horizontal, sidebar));
        auto *manage = new QPushButton(symbolIcon(u"gearshape"_s, OrvTheme::textSecondary()),
                                       u"Gerenciar contas em Settings"_s, sidebar);
        manage->setObjectName(u"manageAccounts"_s);
        manage->setFlat(true);
        manage->setFont(scaledFont(font(), 11));
        manage->setStyleSheet(u"QPushButton { border: none; padding: 10px; text-align: left; }"_s);
        OrvTheme::setTextColor(manage, OrvTheme::textSecondary());
        connect(manage, &QPushButton::clicked, this, [this] { m_actions.openSettings(); });
        sideColumn->addWidget(manage);
        row->addWidget(sidebar);
        row->addWidget(dividerLine(Qt::Vertical, this));

        m_rest = new QHBoxLayout;
        m_rest->setSpacing(0);
        row->addLayout(m_rest, 1);

        connect(&m_store, &WhatsAppStore::sessionsChanged, this, &Columns::refreshAll);
        connect(&m_store, &WhatsAppStore::statusesChanged, this, &Columns::refreshAll);
        connect(&m_store, &WhatsAppStore::activeSessionChanged, this, &Columns::refreshAll);
        connect(&m_store, &WhatsAppStore::qrCodesChanged, this, &Columns::refreshPane);
        connect(&m_store, &WhatsAppStore::activeChatChanged, this, &Columns::refreshPane);
        refreshAll();
    }

private:
    void refreshAll()
    {
        refreshSidebar();
        refreshColumns();
    }

    void refreshSidebar()
    {
        while (QLayoutItem *item = m_rows->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        const std::optional<QString> active = m_store.activeSessionId();
        for (const WASession &session : m_store.sessions()) {
            const auto look = Logic::sidebarStatus(Logic::effectiveStatus(session, m_store.status(session.id)));
            const QString id = session.id;
            m_rows->addWidget(new SessionRow(session, look, active == id,
                                             [this, id] {
                                                 m_store.setActiveSessionId(id);
                                                 m_store.loadChats(id);
                                             },
                                             m_rows->parentWidget()));
        }
        m_rows->addStretch(1);
    }

    void refreshColumns()
    {
        const std::optional<QString> active = m_store.activeSessionId();
        if (active && m_list && m_list->sessionId() == *active) {
            refreshPane();
            return;
        }
        while (QLayoutItem *item = m_rest->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        m_list = nullptr;
        m_pane = nullptr;
        m_paneKey.clear();
        if (!active) {
            m_rest->addStretch(1);
            auto *hint = WhatsAppWidgets::text(u"Selecione uma conta na barra lateral"_s, 13, this, 400, true);
            hint->setObjectName(u"selectAccountHint"_s);
            m_rest->addWidget(hint);
            m_rest->addStretch(1);
            return;
        }
        m_list = new WhatsAppChatListView(m_store, *active, this);
        m_rest->addWidget(m_list);
        m_rest->addWidget(dividerLine(Qt::Vertical, this));
        m_paneHost = new QWidget(this);
        m_paneHost->setObjectName(u"rightPane"_s);
        auto *hostLayout = new QVBoxLayout(m_paneHost);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        m_rest->addWidget(m_paneHost, 1);
        refreshPane();
    }

    void refreshPane()
    {
        if (!m_list || !m_paneHost)
            return;
        const QString sessionId = m_list->sessionId();
        const std::optional<QString> qr = m_store.qrCode(sessionId);
        const Logic::RightPane pane = Logic::rightPane(m_store.status(sessionId), qr.has_value());
        const std::optional<QString> chat = m_store.activeChatId();
        QString key;
        switch (pane.kind) {
        case Logic::RightPane::Kind::pairing: key = u"pairing"_s; break;
        case Logic::RightPane::Kind::status: key = u"status:"_s + pane.placeholder.title; break;
        case Logic::RightPane::Kind::chatArea: key = chat ? u"chat"_s : u"noChat"_s; break;
        }
        if (key == m_paneKey && m_pane) {
            // The same kind of pane follows in place: a new QR code, another chat.
            if (m_qrView)
                m_qrView->setContent(qr.value_or(QString()), Logic::pairingLabel(m_store.sessions(), sessionId));
            else if (auto *chatView = qobject_cast<WhatsAppChatView *>(m_pane.data()))
                chatView->setChatId(*chat);
            return;
        }
        if (m_pane) {
            m_pane->hide();
            m_pane->deleteLater();
        }
        m_qrView = nullptr;
        m_paneKey = key;
        QWidget *made = nullptr;
        switch (pane.kind) {
        case Logic::RightPane::Kind::pairing: made = pairingPane(sessionId, qr.value_or(QString())); break;
        case Logic::RightPane::Kind::status: made = statusPlaceholder(pane.placeholder, sessionId); break;
        case Logic::RightPane::Kind::chatArea:
            made = chat ? static_cast<QWidget *>(new WhatsAppChatView(m_store, sessionId, *chat, m_actions.askAgent, m_paneHost))
                        : noChatPlaceholder();
            break;
        }
        m_pane = made;
        m_paneHost->layout()->addWidget(made);
    }

    QWidget *pairingPane(const QString &sessionId, const QString &dataUrl)
    {
        WhatsAppStore *store = &m_store;
        auto *frame = new QWidget(m_paneHost);
        frame->setObjectName(u"pairingFrame"_s);
        fillWith(frame, OrvTheme::bg());
        auto *column = new QVBoxLayout(frame);
        // Cancelling a pairing deletes the pending account; a failed removal leaves it.
        m_qrView = new WhatsAppQRCodeView(dataUrl, Logic::pairingLabel(m_store.sessions(), sessionId),
                                          [store, sessionId] { store->removeSession(sessionId); }, frame);
        m_qrView->setObjectName(u"pairingView"_s);
        column->addStretch(1);
        column->addWidget(m_qrView, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return frame;
    }

    QWidget *noChatPlaceholder()
    {
        QVBoxLayout *column = nullptr;
        QWidget *frame = placeholderFrame("noChatPlaceholder", 8, column, m_paneHost);
        fillWith(frame, OrvTheme::bg());
        addCentred(column, WhatsAppWidgets::symbol(u"message.circle"_s, 28, OrvTheme::textSecondary(), frame));
        addCentred(column, WhatsAppWidgets::text(u"Selecione uma conversa"_s, 13, frame, 400, true));
        column->addStretch(1);
        return frame;
    }

    QWidget *statusPlaceholder(const Logic::StatusPlaceholder &look, const QString &sessionId)
    {
        QVBoxLayout *column = nullptr;
        QWidget *frame = placeholderFrame("statusPlaceholder", 8, column, m_paneHost);
        fillWith(frame, OrvTheme::bg());
        addCentred(column, WhatsAppWidgets::symbol(look.symbol, 24, OrvTheme::textSecondary(), frame));
        QLabel *title = WhatsAppWidgets::text(look.title, 13, frame, 600);
        title->setObjectName(u"statusTitle"_s);
        addCentred(column, title);
        if (look.subtitle) {
            QLabel *subtitle = wrapped(WhatsAppWidgets::text(*look.subtitle, 11, frame, 400, true), 320);
            subtitle->setObjectName(u"statusSubtitle"_s);
            addCentred(column, subtitle);
        }
        const QStringList buttons = look.buttons();
        if (!buttons.isEmpty()) {
            column->addSpacing(4);
            QHBoxLayout *row = buttonRow(column);
            WhatsAppStore *store = &m_store;
            const auto openSettings = m_actions.openSettings;
            for (const QString &title : buttons) {
                const ButtonStyle style = title == u"Tentar reconectar" ? ButtonStyle::bordered
                    : title == u"Parear novamente"                   ? ButtonStyle::prominent
                                                                     : ButtonStyle::standard;
                QPushButton *b = WhatsAppWidgets::button(title, style, frame);
                row->addWidget(b);
                if (title == u"Tentar reconectar")
                    connect(b, &QPushButton::clicked, frame, [store] { store->boot(); });
                else if (title == u"Parear novamente")
                    // Pairing again removes the account first: it asks before.
                    connect(b, &QPushButton::clicked, frame, [frame, store, sessionId, openSettings] {
                        WhatsAppWidgets::askBeforeRemoving(
                            frame, u"Parear novamente"_s,
                            u"Remover a conta “%1” e pareá-la de novo?\n\nA sessão atual é apagada deste "
                            "computador e um novo código QR aparece para parear o número."_s
                                .arg(Logic::accountName(store->sessions(), sessionId)),
                            u"Parear novamente"_s,
                            [store, sessionId, openSettings] { Logic::pairAgain(*store, sessionId, openSettings); });
                    });
                else
                    connect(b, &QPushButton::clicked, frame, [openSettings] { openSettings(); });
            }
            closeRow(row);
        }
        column->addStretch(1);
        return frame;
    }

    WhatsAppStore &m_store;
    const Actions &m_actions;
    QVBoxLayout *m_rows = nullptr;
    QHBoxLayout *m_rest = nullptr;
    QPointer<WhatsAppChatListView> m_list;
    QPointer<QWidget> m_paneHost;
    QPointer<QWidget> m_pane;
    QPointer<WhatsAppQRCodeView> m_qrView;
    QString m_paneKey;
};

WhatsAppTabView::WhatsAppTabView(ConfigStore &config, WhatsAppStore &store, Actions actions, QWidget *parent)
    : QWidget(parent), m_config(config), m_store(store), m_actions(std::move(actions))
{
    fillWith(this, OrvTheme::bg());
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    connect(&m_config, &ConfigStore::changed, this, [this](const QString &key) {
        if (key == QLatin1String(Settings::whatsappEnabled.key))
            refresh();
    });
    WhatsAppInstaller &installer = m_store.installer();
    connect(&installer, &WhatsAppInstaller::stageChanged, this, &WhatsAppTabView::refresh);
    connect(&installer, &WhatsAppInstaller::lastLogLineChanged, this, &WhatsAppTabView::refresh);
    connect(&m_store.bridge(), &WhatsAppBridgeService::runningChanged, this, &WhatsAppTabView::refresh);
    connect(&m_store.bridge(), &WhatsAppBridgeService::lastErrorChanged, this, &WhatsAppTabView::refresh);
    connect(&m_store, &WhatsAppStore::sessionsChanged, this, &WhatsAppTabView::refresh);
    refresh();
    // After the constructor: the host adds the view first, then the boot may report.
    QTimer::singleShot(0, this, &WhatsAppTabView::startUp);
}

WhatsAppTabView::~WhatsAppTabView() = default;

void WhatsAppTabView::startUp()
{
    if (!m_config.get(Settings::whatsappEnabled))
        return;
    // Bound to this view: when the tab's content goes, the rest of the start-up does too.
    QPointer<WhatsAppTabView> self(this);
    m_store.boot([self] {
        if (!self)
            return;
        WhatsAppStore &store = self->m_store;
        if (store.sessions().isEmpty())
            return;
        if (!store.activeSessionId())
            store.setActiveSessionId(store.sessions().first().id);
        if (const std::optional<QString> active = store.activeSessionId())
            store.loadChats(*active);
    });
}

void WhatsAppTabView::refresh()
{
    const auto screen = Logic::screen(m_config.get(Settings::whatsappEnabled), m_store.installer().stage(),
                                      m_store.bridge().isRunning(), !m_store.sessions().isEmpty());
    // The columns follow the store themselves; a placeholder is cheap and drawn anew.
    if (m_current && m_screen == int(screen) && screen == Logic::Screen::columns)
        return;
    if (m_current) {
        // Later: the change may come from a click on a button of the old screen.
        m_current->hide();
        m_current->deleteLater();
    }
    m_screen = int(screen);
    m_current = makeScreen(int(screen));
    m_body->addWidget(m_current);
}

QWidget *WhatsAppTabView::makeScreen(int screenValue)
{
    const auto screen = Logic::Screen(screenValue);
    if (screen == Logic::Screen::columns)
        return new Columns(m_store, m_actions, this);

    WhatsAppStore *store = &m_store;
    WhatsAppInstaller *installer = &m_store.installer();
    const auto openSettings = m_actions.openSettings;
    const auto settingsButton = [openSettings](QWidget *parent, ButtonStyle style) {
        QPushButton *b = WhatsAppWidgets::button(u"Abrir Configurações"_s, style, parent);
        QObject::connect(b, &QPushButton::clicked, parent, [openSettings] { openSettings(); });
        return b;
    };
    QVBoxLayout *column = nullptr;
    QWidget *frame = nullptr;
    switch (screen) {
    case Logic::Screen::disabled: {
        frame = placeholderFrame("disabledPlaceholder", 14, column, this);
        addCentred(column, WhatsAppWidgets::symbol(u"message.badge.waveform"_s, 40, OrvTheme::green(), frame));
        addCentred(column, WhatsAppWidgets::text(u"WhatsApp não está ativo"_s, 14, frame, 600));
        addCentred(column, wrapped(WhatsAppWidgets::text(u"Ative a integração em Settings > WhatsApp. O OrvaneTerm cuida da "
                                                         "instalação automaticamente."_s,
                                                         12, frame, 400, true),
                                   360));
        addCentred(column, settingsButton(frame, ButtonStyle::prominent));
        break;
    }
    case Logic::Screen::installerProgress: {
        frame = placeholderFrame("installerProgressPlaceholder", 14, column, this);
        addCentred(column, new MiniSpinner(frame, 32));
        QLabel *stage = WhatsAppWidgets::text(Logic::installerProgressText(installer->stage()), 13, frame, 500);
        stage->setObjectName(u"installerStage"_s);
        addCentred(column, stage);
        const QString log = installer->lastLogLine();
        if (!log.isEmpty()) {
            auto *line = new ElidedLabel(log, Qt::ElideRight, 2, frame);
            line->setObjectName(u"installerLog"_s);
            line->setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 10));
            OrvTheme::setTextColor(line, OrvTheme::textSecondary());
            line->setAlignment(Qt::AlignHCenter);
            line->setMaximumWidth(420);
            auto *row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(line, 1000);
            row->addStretch(1);
            column->addLayout(row);
        }
        addCentred(column, wrapped(WhatsAppWidgets::text(u"Esta é a primeira vez que você ativa o WhatsApp neste app. As "
                                                         "dependências são instaladas localmente em "_s
                                                             + homeRelative(WhatsAppPaths::dataDir()) + u"/."_s,
                                                         11, frame, 400, true),
                                   420));
        break;
    }
    case Logic::Screen::installerFailed: {
        frame = placeholderFrame("installerFailedPlaceholder", 12, column, this);
        addCentred(column, WhatsAppWidgets::symbol(u"exclamationmark.triangle.fill"_s, 36, OrvTheme::red(), frame));
        addCentred(column, WhatsAppWidgets::text(u"Falha ao instalar o bridge"_s, 14, frame, 600));
        QLabel *failure = wrapped(WhatsAppWidgets::text(installer->stage().description(), 11, frame, 400, true), 420);
        failure->setObjectName(u"installerFailure"_s);
        addCentred(column, failure);
        QHBoxLayout *row = buttonRow(column);
        QPushButton *retry = WhatsAppWidgets::button(u"Tentar novamente"_s, ButtonStyle::prominent, frame);
        // As everywhere a reinstall starts: the bridge stops first and boots after success.
        connect(retry, &QPushButton::clicked, frame, [store] { store->reinstallBridge(); });
        row->addWidget(retry);
        row->addWidget(settingsButton(frame, ButtonStyle::standard));
        closeRow(row);
        break;
    }
    case Logic::Screen::bridgeStarting: {
        frame = placeholderFrame("bridgeStartingPlaceholder", 12, column, this);
        const std::optional<QString> lastError = store->bridge().lastError();
        if (!lastError) {
            addCentred(column, new MiniSpinner(frame, 20));
            addCentred(column, WhatsAppWidgets::text(u"Iniciando bridge do WhatsApp..."_s, 12, frame, 400, true));
            break;
        }
        addCentred(column, WhatsAppWidgets::symbol(u"exclamationmark.triangle.fill"_s, 28, OrvTheme::orange(), frame));
        addCentred(column, WhatsAppWidgets::text(u"Não foi possível iniciar o bridge"_s, 13, frame, 600));
        QLabel *error = wrapped(WhatsAppWidgets::text(*lastError, 12, frame), 360);
        error->setObjectName(u"bridgeError"_s);
        OrvTheme::setTextColor(error, OrvTheme::red());
        addCentred(column, error);
        QHBoxLayout *row = buttonRow(column);
        QPushButton *retry = WhatsAppWidgets::button(u"Tentar novamente"_s, ButtonStyle::prominent, frame);
        connect(retry, &QPushButton::clicked, frame, [store] { store->boot(); });
        row->addWidget(retry);
        row->addWidget(settingsButton(frame, ButtonStyle::standard));
        closeRow(row);
        break;
    }
    case Logic::Screen::emptyState: {
        frame = placeholderFrame("emptyStatePlaceholder", 10, column, this);
        addCentred(column, WhatsAppWidgets::symbol(u"message.circle.fill"_s, 40, OrvTheme::green(), frame));
        addCentred(column, WhatsAppWidgets::text(u"Conecte um número do WhatsApp"_s, 14, frame, 600));
        addCentred(column, wrapped(WhatsAppWidgets::text(u"Pareie o aparelho via QR code. Você também pode gerenciar contas "
                                                         "em Settings > WhatsApp."_s,
                                                         12, frame, 400, true),
                                   360));
        QHBoxLayout *row = buttonRow(column);
        QPushButton *pair = WhatsAppWidgets::button(u"Parear agora"_s, ButtonStyle::prominent, frame);
        pair->setObjectName(u"pairNow"_s);
        connect(pair, &QPushButton::clicked, frame, [store, openSettings] { Logic::pairNow(*store, openSettings); });
        row->addWidget(pair);
        row->addWidget(settingsButton(frame, ButtonStyle::standard));
        closeRow(row);
        break;
    }
    case Logic::Screen::columns: break;
    }
    column->addStretch(1);
    return frame;
}

} // namespace orv

#include "moc_WhatsAppTabView.cpp"
