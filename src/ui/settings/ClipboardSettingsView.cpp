/*
 * Lays out the clipboard history pane and keeps it in step with the settings and the store.
 * Controls write through m_logic and do not update the rest of the pane themselves. The resulting
 * change signals from the settings and the store queue one refresh(), which rereads every value
 * and rebuilds the list of ignored applications. While refresh() sets the controls their signals
 * are blocked, so showing a value does not write it back.
 */
#include "ui/settings/ClipboardSettingsView.h"

#include "config/ClipboardSettings.h"
#include "config/ConfigStore.h"
#include "tools/ClipboardHistoryStore.h"
#include "ui/base/OrvTheme.h"
#include "ui/settings/SettingsStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orv {

namespace {

// Returns true only when the erase button was clicked; cancelling or pressing Escape counts as no.
// exec() blocks the caller but keeps events running, so the pane can still refresh behind the box.
bool askBeforeClearing(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Apagar não fixados"),
                    QStringLiteral("Apagar todos os itens não fixados do histórico de clipboard? Itens fixados ficam."),
                    QMessageBox::NoButton, parent);
    QPushButton *erase = box.addButton(QStringLiteral("Apagar"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == erase;
}

} // namespace

// Controls are created and connected first, and the closing refresh() gives them their stored
// values. m_confirm starts out as the message box above.
ClipboardSettingsView::ClipboardSettingsView(ConfigStore &config, ClipboardHistoryStore &store, QWidget *parent)
    : QWidget(parent), m_logic(config, store), m_confirm(&askBeforeClearing)
{
    using namespace SettingsStyle;
    setObjectName(QStringLiteral("clipboardSettings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *inner = new QWidget(this);
    inner->setMaximumWidth(520);
    auto *stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    column->addWidget(inner, 0, Qt::AlignLeft);
    column->addStretch(1);

    auto *head = new QVBoxLayout;
    head->setSpacing(4);
    head->addWidget(label(QStringLiteral("Histórico de clipboard"), 13, OrvTheme::textPrimary(), inner, 600));
    auto *caption = label(QStringLiteral("Desligado por padrão. Ligado, o app guarda o texto que você copia por um "
                                         "tempo curto, só nesta máquina."),
                          11, OrvTheme::textSecondary(), inner);
    caption->setWordWrap(true);
    head->addWidget(caption);
    stack->addLayout(head);

    // Availability is read here once for this notice and for the switch below; refresh() reads it
    // again for the part under the switch.
    if (!m_logic.isAvailable()) {
        auto *unavailable = label(QStringLiteral("Histórico de clipboard indisponível nesta sessão: em sessões Wayland, "
                                                 "o sistema só entrega o clipboard ao app em primeiro plano."),
                                  11, OrvTheme::orange(), inner);
        unavailable->setObjectName(QStringLiteral("clipboardUnavailable"));
        unavailable->setWordWrap(true);
        stack->addWidget(unavailable);
    }

    auto *enable = new Switch(QStringLiteral("Capturar o que eu copio"), inner);
    enable->setObjectName(QStringLiteral("clipboardEnabled"));
    enable->setEnabled(m_logic.isAvailable());
    // toggled also fires when code changes the switch, which is why refresh() blocks its signals.
    connect(enable, &QCheckBox::toggled, this, [this](bool on) { m_logic.setEnabled(on); });
    m_enableSwitch = enable;
    stack->addWidget(enable);

    m_enabledPart = new QWidget(inner);
    m_enabledPart->setObjectName(QStringLiteral("clipboardEnabledPart"));
    auto *part = new QVBoxLayout(m_enabledPart);
    part->setContentsMargins(0, 0, 0, 0);
    part->setSpacing(14);
    auto *pause = new Switch(QStringLiteral("Pausar captura agora"), m_enabledPart);
    pause->setObjectName(QStringLiteral("clipboardPaused"));
    connect(pause, &QCheckBox::toggled, this, [this](bool on) { m_logic.setPaused(on); });
    m_pauseSwitch = pause;
    part->addWidget(pause);

    auto *hoursRow = new QHBoxLayout;
    hoursRow->addWidget(label(QStringLiteral("Guardar por"), 12, OrvTheme::textPrimary(), m_enabledPart));
    m_hours = new QSpinBox(m_enabledPart);
    m_hours->setObjectName(QStringLiteral("clipboardHours"));
    // The limits are the ones the logic clamps to. The range is set before valueChanged is
    // connected: a new spin box holds 0, so the range moves it to 1, and with the connection in
    // place that 1 would overwrite the stored hours.
    m_hours->setRange(ClipboardSettingsLogic::kMinHours, ClipboardSettingsLogic::kMaxHours);
    m_hours->setSingleStep(1);
    m_hours->setSuffix(QStringLiteral(" hora(s)"));
    m_hours->setFixedWidth(200);
    // Each change is stored at once, including values passed while typing: entering 24 can store 2
    // first. This handler asks for no pruning; that is left to the button beside it.
    connect(m_hours, &QSpinBox::valueChanged, this, [this](int hours) { m_logic.setRetentionHours(hours); });
    hoursRow->addWidget(m_hours);
    auto *apply = smallButton(QStringLiteral("Aplicar agora"), {}, m_enabledPart);
    apply->setObjectName(QStringLiteral("clipboardApplyNow"));
    connect(apply, &QPushButton::clicked, this, [this] { m_logic.applyRetentionNow(); });
    hoursRow->addWidget(apply);
    hoursRow->addStretch(1);
    part->addLayout(hoursRow);
    part->addWidget(label(QStringLiteral("Itens fixados não expiram."), 10, OrvTheme::textSecondary(), m_enabledPart));
    part->addWidget(dividerLine(Qt::Horizontal, m_enabledPart));

    auto *excluded = new QVBoxLayout;
    excluded->setSpacing(6);
    excluded->addWidget(label(QStringLiteral("Aplicativos ignorados"), 12, OrvTheme::textPrimary(), m_enabledPart, 600));
    auto *explain = label(QStringLiteral("Nada copiado nestes apps entra no histórico. Conteúdo marcado como sigiloso pelo "
                                         "app de origem e texto que parece segredo também são descartados."),
                          10, OrvTheme::textSecondary(), m_enabledPart);
    explain->setWordWrap(true);
    excluded->addWidget(explain);
    m_excludedRows = new QVBoxLayout;
    m_excludedRows->setSpacing(6);
    excluded->addLayout(m_excludedRows);
    auto *addRow = new QHBoxLayout;
    m_newApp = new QLineEdit(m_enabledPart);
    m_newApp->setObjectName(QStringLiteral("clipboardNewApp"));
    m_newApp->setPlaceholderText(QStringLiteral("com.exemplo.app"));
    m_newApp->setFixedWidth(240);
    addRow->addWidget(m_newApp);
    auto *add = smallButton(QStringLiteral("Adicionar"), {}, m_enabledPart);
    add->setObjectName(QStringLiteral("clipboardAddApp"));
    // The text is cleared only after a successful add, so a refused id can be corrected. The new
    // row is not made here; it comes with the refresh that the settings change queues.
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_logic.addExcludedApp(m_newApp->text()))
            m_newApp->clear();
    });
    addRow->addWidget(add);
    addRow->addStretch(1);
    excluded->addLayout(addRow);
    part->addLayout(excluded);
    part->addWidget(dividerLine(Qt::Horizontal, m_enabledPart));

    auto *countRow = new QHBoxLayout;
    m_count = label(QString(), 11, OrvTheme::textSecondary(), m_enabledPart);
    m_count->setObjectName(QStringLiteral("clipboardCount"));
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    auto *clear = destructiveButton(QStringLiteral("Apagar não fixados"), m_enabledPart);
    clear->setObjectName(QStringLiteral("clipboardClearUnpinned"));
    connect(clear, &QPushButton::clicked, this, [this] {
        // Without a confirm function nothing is erased.
        if (m_confirm && m_confirm(this))
            m_logic.clearUnpinned();
    });
    countRow->addWidget(clear);
    part->addLayout(countRow);
    stack->addWidget(m_enabledPart);

    // A burst of announcements makes one redraw.
    auto queueRefresh = [this] {
        // If three changes arrive within one handler, the first queues a refresh and the other two
        // return here.
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        // The queued call runs after the current handler has returned, so a row is not rebuilt
        // while its own remove button is still delivering a click.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before refreshing, so a change announced during the refresh queues
                // another one and is not lost.
                m_refreshQueued = false;
                refresh();
            },
            Qt::QueuedConnection);
    };
    // Only the three settings shown in this pane cause a redraw. With this as context, the
    // connection ends when the view is destroyed.
    connect(&config, &ConfigStore::changed, this, [queueRefresh](const QString &key) {
        if (Settings::clipboardHistoryEnabled.is(key) || Settings::clipboardRetentionHours.is(key) ||
            Settings::clipboardExcludedApps.is(key))
            queueRefresh();
    });
    connect(&store, &ClipboardHistoryStore::entriesChanged, this, queueRefresh);
    connect(&store, &ClipboardHistoryStore::pausedChanged, this, queueRefresh);
    refresh();
}

void ClipboardSettingsView::refresh()
{
    {
        // Without the blockers, setChecked() and setValue() would run the handlers above, storing
        // the settings again and starting or stopping the capture. They are released at the end of
        // this block.
        const QSignalBlocker blockEnable(m_enableSwitch);
        static_cast<QCheckBox *>(m_enableSwitch)->setChecked(m_logic.isEnabled());
        const QSignalBlocker blockPause(m_pauseSwitch);
        static_cast<QCheckBox *>(m_pauseSwitch)->setChecked(m_logic.isPaused());
        const QSignalBlocker blockHours(m_hours);
        // The spin box limits what it shows to its range, and with signals blocked a limited value
        // is not written back.
        m_hours->setValue(m_logic.retentionHours());
    }
    // The controls below the switch show only while capture is both possible and turned on.
    m_enabledPart->setVisible(m_logic.isAvailable() && m_logic.isEnabled());
    m_count->setText(m_logic.countText());
    rebuildExcluded();
}

void ClipboardSettingsView::rebuildExcluded()
{
    // takeAt() hands over the layout item but not its widget, so the two are freed separately. It
    // returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_excludedRows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const QString &app : m_logic.excludedApps()) {
        auto *row = new QWidget(m_enabledPart);
        row->setObjectName(QStringLiteral("excludedApp"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(SettingsStyle::label(app, 11, OrvTheme::textPrimary(), row, 400, true));
        line->addStretch(1);
        auto *remove = SettingsStyle::iconButton(QStringLiteral("xmark"), OrvTheme::textSecondary(),
                                                 QStringLiteral("Remover"), row);
        remove->setObjectName(QStringLiteral("removeExcludedApp"));
        // The id is captured by value because the list being walked is gone when the click comes.
        // The click changes the setting only, and the next refresh drops the row.
        connect(remove, &QPushButton::clicked, this, [this, app] { m_logic.removeExcludedApp(app); });
        line->addWidget(remove);
        m_excludedRows->addWidget(row);
        // A child created under a parent that is already visible starts hidden, so it is shown
        // explicitly. While m_enabledPart is hidden, the row appears together with it.
        row->show();
    }
}

} // namespace orv

#include "moc_ClipboardSettingsView.cpp"
