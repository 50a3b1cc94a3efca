/*
 * Shows the stored MCP server list as rows and turns each user action into a new whole list. Row
 * buttons, the form and the delete box end in addServer, editServer, setServerEnabled or
 * deleteServer, which build a changed copy of m_servers and hand it to saveAndRestart. That stores
 * secrets, writes the config, adopts the list and starts the servers. In the other direction,
 * reload reads the config into m_servers and sets m_unreadable, and rebuildRows redraws from those
 * two and the manager's statuses. While m_unreadable is set, m_servers is empty and the four
 * change methods do nothing.
 */
#include "ui/settings/MCPSettingsView.h"

#include "config/ConfigStore.h"
#include "config/McpSettings.h"
#include "mcp/MCPManager.h"
#include "mcp/MCPServerList.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/StatusDot.h"
#include "ui/settings/MCPImportSheet.h"
#include "ui/settings/MCPServerFormView.h"
#include "ui/settings/MCPSettingsLogic.h"
#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QFontDatabase>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

namespace {

QColor toneColor(MCPSettingsLogic::Tone tone)
{
    switch (tone) {
    case MCPSettingsLogic::Tone::green:
        return OrvTheme::green();
    case MCPSettingsLogic::Tone::red:
        return OrvTheme::red();
    case MCPSettingsLogic::Tone::yellow:
        return QColor(0xd4, 0xa0, 0x17);
    case MCPSettingsLogic::Tone::grey:
        return QColor(Qt::gray);
    case MCPSettingsLogic::Tone::secondary:
        return OrvTheme::textSecondary();
    }
    // Reached only by a value outside the enumerators; the result is an invalid QColor. Without a
    // default case, a compiler can warn when a new tone is added but not mapped.
    return {};
}


} // namespace

// Builds the fixed widgets once, with the notice, problem and repair areas hidden, then connects
// the signals and loads. Later updates only show, hide or refill these widgets; the server rows
// alone are created anew.
MCPSettingsView::MCPSettingsView(ConfigStore &config, MCPManager &manager, QWidget *parent)
    : QWidget(parent), m_config(config), m_manager(manager)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    QLabel *title = SettingsStyle::label(QStringLiteral("MCP Servers"), 14, OrvTheme::textPrimary(), this, QFont::DemiBold);
    header->addWidget(title);
    header->addStretch();
    m_add = SettingsStyle::smallButton(QStringLiteral("Adicionar"), QStringLiteral("plus.circle"), this);
    // No existing entry means the form adds a server instead of replacing one.
    connect(m_add, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    header->addWidget(m_add);
    column->addLayout(header);

    auto *imports = new QHBoxLayout;
    for (MCPImportSource source : {MCPImportSource::claudeDesktop, MCPImportSource::cursor}) {
        auto *b = SettingsStyle::smallButton(QStringLiteral("Importar ") + MCPConfigImporter::sourceName(source),
                                             source == MCPImportSource::cursor ? QStringLiteral("cursorarrow.rays")
                                                                                : QStringLiteral("message.fill"),
                                             this);
        connect(b, &QPushButton::clicked, this, [this, source] { openImport(source); });
        m_importButtons.append(b);
        imports->addWidget(b);
    }
    imports->addStretch();
    column->addLayout(imports);

    m_notice = SettingsStyle::label({}, 11, OrvTheme::green(), this);
    m_notice->hide();
    column->addWidget(m_notice);

    m_problem = SettingsStyle::label({}, 11, OrvTheme::red(), this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    column->addWidget(m_problem);

    // The repair of an unreadable list: its text, editable, stored only once it reads.
    m_repair = new QWidget(this);
    auto *repair = new QVBoxLayout(m_repair);
    repair->setContentsMargins(0, 0, 0, 0);
    m_rawText = new QPlainTextEdit(m_repair);
    m_rawText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_rawText->setMaximumHeight(160);
    repair->addWidget(m_rawText);
    auto *saveRaw = SettingsStyle::smallButton(QStringLiteral("Salvar lista corrigida"), {}, m_repair);
    // The typed text is parsed before anything is written, so text that still fails leaves the
    // stored list as it was. The problem label is already visible in this state, so only its
    // wording changes.
    connect(saveRaw, &QPushButton::clicked, this, [this] {
        const auto parsed = MCPServerList::parse(m_rawText->toPlainText());
        if (!parsed) {
            m_problem->setText(QStringLiteral("A lista continua ilegível: ") + parsed.error().reason + QLatin1Char('.'));
            return;
        }
        m_config.setText(Settings::mcpServers.key, m_rawText->toPlainText());
        // Reloading first clears m_unreadable and fills m_servers from the corrected text.
        // Starting the servers before that would pass the empty list kept while the text was
        // unreadable.
        reload();
        m_manager.startServers(m_servers);
    });
    repair->addWidget(saveRaw, 0, Qt::AlignLeft);
    m_repair->hide();
    column->addWidget(m_repair);

    // The rows have a host and layout of their own, so rebuildRows can empty that layout without
    // touching the hints below it.
    m_rowsHost = new QWidget(this);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    column->addWidget(m_rowsHost);

    QLabel *hint1 = SettingsStyle::label(
        QStringLiteral("MCPs conectam ferramentas externas (WhatsApp, Azure DevOps, etc.) ao agente."), 11,
        OrvTheme::textSecondary(), this);
    QLabel *hint2 = SettingsStyle::label(QStringLiteral("No prompt, use @nome_do_servidor só se quiser forçar um MCP. "
                                                        "Caso contrário, a IA decide sozinha quando usar as tools "
                                                        "conectadas."),
                                         11, OrvTheme::textSecondary(), this);
    hint1->setWordWrap(true);
    hint2->setWordWrap(true);
    column->addWidget(hint1);
    column->addWidget(hint2);
    column->addStretch();

    // The signal may concern a setting other than the server list, so the stored list is compared
    // with the held one and rows are rebuilt only on a difference. A list that cannot be read has
    // nothing to compare and goes straight to reload.
    connect(&m_config, &ConfigStore::changed, this, [this] {
        const auto stored = MCPServerList::read(m_config);
        if (!stored || *stored != m_servers)
            reload();
    });
    // A status change leaves the list alone, so redrawing from m_servers is enough and the config
    // is not read again.
    connect(&m_manager, &MCPManager::serverStatusesChanged, this, &MCPSettingsView::rebuildRows);
    // Must stay last: reload uses the add and import buttons, the problem label, the repair area
    // and the row layout, which all have to exist by now.
    reload();
}

void MCPSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}

// Asks isHidden, not isVisible, so the text is also returned while the pane itself is off screen;
// only an explicitly hidden label gives an empty string. problemText works the same way.
QString MCPSettingsView::noticeText() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QString MCPSettingsView::problemText() const
{
    return m_problem->isHidden() ? QString() : m_problem->text();
}

// Brings the view in line with the config, in one of two states. A readable list fills m_servers
// and hides the problem and repair areas; an unreadable one empties m_servers and offers the raw
// text for editing.
void MCPSettingsView::reload()
{
    const auto stored = MCPServerList::read(m_config);
    m_unreadable = !stored;
    if (stored) {
        m_servers = *stored;
        m_problem->hide();
        m_repair->hide();
    } else {
        m_servers.clear();
        m_problem->setText(QStringLiteral("A lista de servidores MCP salva em config.json está ilegível: ")
                           + stored.error().reason
                           + QStringLiteral(". Nada será gravado sobre ela até que seja corrigida."));
        m_problem->show();
        m_rawText->setPlainText(stored.error().rawText);
        m_repair->show();
    }
    // Adding and importing both write the list, so their buttons are off for as long as the stored
    // text cannot be read.
    m_add->setEnabled(!m_unreadable);
    for (QPushButton *b : std::as_const(m_importButtons))
        b->setEnabled(!m_unreadable);
    rebuildRows();
}

// Throws away the rows and builds them again from m_servers. The result is no row for an
// unreadable list, one placeholder for an empty list, or one frame per server.
void MCPSettingsView::rebuildRows()
{
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // widget is deleted later because this can run from a signal of a checkbox inside that very
    // row; hiding it keeps the old row from showing until then.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_unreadable)
        return;
    if (m_servers.isEmpty()) {
        auto *empty = new QWidget(m_rowsHost);
        auto *lines = new QVBoxLayout(empty);
        lines->setContentsMargins(0, 12, 0, 12);
        lines->setSpacing(6);
        QLabel *a = SettingsStyle::label(QStringLiteral("Nenhum servidor MCP configurado"), 12, OrvTheme::textSecondary(), empty);
        QLabel *b = SettingsStyle::label(QStringLiteral("Adicione manualmente ou importe do Claude Desktop / Cursor."), 11,
                                         OrvTheme::textSecondary(), empty);
        a->setAlignment(Qt::AlignCenter);
        b->setAlignment(Qt::AlignCenter);
        b->setWordWrap(true);
        lines->addWidget(a);
        lines->addWidget(b);
        m_rows->addWidget(empty);
        return;
    }
    for (const MCPServerConfig &server : std::as_const(m_servers)) {
        const auto row = MCPSettingsLogic::row(server, m_manager.serverStatuses());
        auto *frame = new SettingsStyle::RoundedFrame(6, palette().color(QPalette::Button), Qt::transparent, m_rowsHost);
        frame->setObjectName(QStringLiteral("mcpRow:") + server.name);
        auto *h = new QHBoxLayout(frame);
        h->setContentsMargins(8, 8, 8, 8);
        h->setSpacing(8);
        h->addWidget(new StatusDot(toneColor(row.dot), 8, frame), 0, Qt::AlignVCenter);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(SettingsStyle::label(row.name, 13, OrvTheme::textPrimary(), frame, QFont::Medium, true));
        auto *command = new ElidedLabel(row.commandLine, Qt::ElideRight, 1, frame);
        command->setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 10));
        OrvTheme::setTextColor(command, OrvTheme::textSecondary());
        lines->addWidget(command);
        // The status line is optional; a row without one shows just its name and command.
        if (row.statusLine)
            lines->addWidget(SettingsStyle::label(*row.statusLine, 10, toneColor(row.statusTone), frame));
        h->addLayout(lines, 1);
        auto *toggle = new QCheckBox(frame);
        toggle->setChecked(row.enabled);
        toggle->setAccessibleName(QStringLiteral("Ativado"));
        // The handlers keep a copy of the name, since m_servers may be replaced while the row
        // exists. The name is also the key by which the change methods find the entry.
        const QString name = server.name;
        connect(toggle, &QCheckBox::toggled, this, [this, name](bool on) { setServerEnabled(name, on); });
        h->addWidget(toggle);
        auto *edit = SettingsStyle::iconButton(QStringLiteral("pencil"), OrvTheme::textSecondary(), QStringLiteral("Editar"), frame);
        // Captures the whole entry by value, so the form starts from the data this row was drawn
        // with.
        connect(edit, &QPushButton::clicked, this, [this, server] { openForm(server); });
        h->addWidget(edit);
        auto *remove = SettingsStyle::iconButton(QStringLiteral("trash"), OrvTheme::red(), QStringLiteral("Excluir"), frame);
        connect(remove, &QPushButton::clicked, this, [this, name] { confirmDelete(name); });
        h->addWidget(remove);
        m_rows->addWidget(frame);
    }
}

void MCPSettingsView::confirmDelete(const QString &name)
{
    // A removed server loses its command, arguments and the secrets kept for it: ask first.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Excluir servidor MCP"),
                                QStringLiteral("Excluir o servidor MCP “%1”? O comando, os argumentos e as "
                                               "variáveis de ambiente guardadas para ele serão apagados.")
                                    .arg(name),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("mcpDeleteConfirmation"));
    // The name is the user's own text; plain format shows any markup in it literally.
    box->setTextFormat(Qt::PlainText);
    QPushButton *confirm = box->addButton(QStringLiteral("Excluir"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Enter nor Escape deletes by
    // accident.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Buttons added with a role and custom text give no standard result code, so the clicked
    // button itself is compared with the one for deleting.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, name] {
        if (box->clickedButton() == static_cast<QAbstractButton *>(confirm))
            deleteServer(name);
    });
    // open returns at once; the deletion happens in the finished handler above, and the box frees
    // itself on closing.
    box->open();
}

// The single path by which a changed list is stored. The order matters: secrets go first, so the
// written list does not refer to one that was never kept, and old secrets are dropped only after
// the write succeeds, while the previous list may still need them. Takes the list by value because
// its entries are replaced on the way.
void MCPSettingsView::saveAndRestart(QList<MCPServerConfig> list)
{
    // Kept because m_servers can change during the write through the config's changed signal, and
    // the cleanup needs the list as it was before.
    const QList<MCPServerConfig> before = m_servers;
    for (MCPServerConfig &s : list) {
        // Values typed into the form that look like secrets go to the secret store.
        auto stored = MCPServerList::storeSecrets(s, m_config.secrets());
        if (!stored) {
            m_problem->setText(QStringLiteral("Não foi possível guardar o segredo de ") + s.name
                               + QStringLiteral(" no chaveiro: ") + stored.error() + QStringLiteral(". Nada foi salvo."));
            m_problem->show();
            return;
        }
        s = *stored;
    }
    // After a failed write the view goes back to what the config holds, and the servers are not
    // restarted.
    if (auto written = MCPServerList::write(m_config, list); !written) {
        reload();
        return;
    }
    MCPServerList::removeUnusedSecrets(before, list, m_config.secrets());
    m_servers = list;
    m_problem->hide();
    rebuildRows();
    m_manager.startServers(m_servers);
}

// The guard matters because m_servers is empty while the list is unreadable: saving then would
// replace the damaged text with this one server.
void MCPSettingsView::addServer(const MCPServerConfig &server)
{
    if (m_unreadable)
        return;
    saveAndRestart(m_servers + QList<MCPServerConfig>{server});
}

// name is the entry's name before the edit, so a server renamed in the form still replaces its old
// entry.
void MCPSettingsView::editServer(const QString &name, const MCPServerConfig &server)
{
    if (m_unreadable)
        return;
    saveAndRestart(MCPSettingsLogic::withReplaced(m_servers, name, server));
}

// A name no longer in the list is ignored, which avoids a needless save and restart of all
// servers.
void MCPSettingsView::setServerEnabled(const QString &name, bool enabled)
{
    if (m_unreadable || std::none_of(m_servers.cbegin(), m_servers.cend(), [&](const auto &s) { return s.name == name; }))
        return;
    saveAndRestart(MCPSettingsLogic::withEnabled(m_servers, name, enabled));
}

void MCPSettingsView::deleteServer(const QString &name)
{
    if (m_unreadable)
        return;
    saveAndRestart(MCPSettingsLogic::without(m_servers, name));
}

// Opens the form for adding when existing is empty, otherwise for editing that entry. The form
// gets the current list along with the entry.
void MCPSettingsView::openForm(const std::optional<MCPServerConfig> &existing)
{
    const std::optional<QString> name = existing ? std::optional(existing->name) : std::nullopt;
    // The callback has to be passed to the constructor before the form's address is known, so it
    // shares this holder, which is filled right after. The QPointer becomes null if the form is
    // destroyed, hence the check before accept.
    auto holder = std::make_shared<QPointer<MCPServerFormView>>();
    auto *form = new MCPServerFormView(
        existing, m_servers,
        [this, name, holder](const MCPServerConfig &server) {
            if (name)
                editServer(*name, server);
            else
                addServer(server);
            if (*holder)
                (*holder)->accept();
        },
        this);
    *holder = form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->open();
}

void MCPSettingsView::openImport(MCPImportSource source)
{
    // The list is read again before the notice appears, so the rows already include the imported
    // servers when the count is shown.
    auto *sheet = new MCPImportSheet(source, m_config, m_config.secrets(), m_manager, [this, source](int count) {
        reload();
        m_notice->setText(MCPSettingsLogic::importNotice(count, source));
        m_notice->show();
    }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace orv

#include "moc_MCPSettingsView.cpp"
