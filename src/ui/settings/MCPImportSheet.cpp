/*
 * Lists the servers found in another client's configuration and merges the ticked ones into the
 * configured list. The constructor builds the fixed frame and starts load, which reads on a pool
 * thread and queues the outcome back to the GUI thread; there show stores it and rebuild recreates
 * the middle part. The check boxes write their state into m_candidates, which performImport passes
 * to the importer, so boxes and candidates must keep the same order. A failed import leaves the
 * sheet open for another try.
 */
#include "ui/settings/MCPImportSheet.h"

#include "config/ConfigStore.h"
#include "mcp/MCPServerList.h"
#include "platform/AppPaths.h"
#include "platform/VisibleText.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/OrvTheme.h"
#include "ui/settings/MCPSettingsLogic.h"
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QThreadPool>
#include <QVBoxLayout>

namespace orv {

MCPImportSheet::MCPImportSheet(MCPImportSource source, ConfigStore &config, SecretStoring &secrets,
                               MCPManager &manager, OnComplete onComplete, QWidget *parent)
    : QDialog(parent), m_source(source), m_config(config), m_secrets(secrets), m_manager(manager),
      m_onComplete(std::move(onComplete))
{
    const QString name = MCPConfigImporter::sourceName(source);
    setWindowTitle(QStringLiteral("Importar MCP — ") + name);
    setMinimumSize(520, 360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(source == MCPImportSource::cursor ? QStringLiteral("cursorarrow.rays")
                                                                   : QStringLiteral("message.fill"),
                                 18, OrvTheme::accent(), devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(SettingsStyle::label(QStringLiteral("Importar MCP — ") + name, 16, OrvTheme::textPrimary(), this,
                                           QFont::Bold));
    header->addStretch();
    column->addLayout(header);
    QLabel *path = SettingsStyle::label(MCPConfigImporter::configPath(source, AppPaths::homeDirectory()), 10,
                                        OrvTheme::textSecondary(), this, QFont::Normal, true);
    path->setWordWrap(true);
    column->addWidget(path);

    m_body = new QVBoxLayout;
    column->addLayout(m_body, 1);

    m_importError = SettingsStyle::label({}, 11, OrvTheme::red(), this);
    m_importError->setWordWrap(true);
    // Stays hidden until an import fails, so it takes no room in the column before that.
    m_importError->hide();
    column->addWidget(m_importError);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(cancel);
    buttons->addStretch();
    m_selectAll = SettingsStyle::smallButton(QStringLiteral("Selecionar todos"), {}, this);
    m_import = new QPushButton(QStringLiteral("Importar selecionados"), this);
    m_import->setDefault(true);
    buttons->addWidget(m_selectAll);
    buttons->addWidget(m_import);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this), &QShortcut::activated, this, &QDialog::reject);
    // Ticks through the check boxes rather than in m_candidates, so the boxes, the candidates and
    // the import button change together.
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < m_candidates.size(); ++i)
            setSelected(i, true);
    });
    connect(m_import, &QPushButton::clicked, this, &MCPImportSheet::performImport);
    // The shortcut does not go through the button, so it repeats the button's conditions: with no
    // list shown, nothing ticked or an import running, it does nothing.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated, this, [this] {
        if (m_import->isVisible() && m_import->isEnabled())
            performImport();
    });
    // This first pass runs without candidates: it creates m_content and hides the two list buttons
    // until load delivers its outcome.
    rebuild();
    load();
}

// Each call takes the next ticket, and only the outcome that carries the latest one is shown. If
// ticket 1 finishes after ticket 2 was given out, its outcome is dropped, whichever of the two
// reads ends first.
void MCPImportSheet::load()
{
    const quint64 ticket = ++m_loadTicket;
    const QString path = MCPConfigImporter::configPath(m_source, AppPaths::homeDirectory());
    // Read here and copied into the task, so the worker thread never touches m_config. A list that
    // yields no value counts as empty.
    const QList<MCPServerConfig> existing = MCPServerList::read(m_config).value_or(QList<MCPServerConfig>{});
    // The worker only carries this pointer along. It is tested and used in the queued call on the
    // GUI thread, where the sheet is also destroyed, so it cannot become null between the test and
    // the use.
    QPointer<MCPImportSheet> self(this);
    // Blocking file input stays off the GUI thread; a sheet closed meanwhile drops it.
    QThreadPool::globalInstance()->start([self, ticket, path, existing] {
        auto result = MCPConfigImporter::loadCandidates(path, existing);
        // The application object is the context, not the sheet, because the sheet may be gone by
        // the time the worker posts its outcome.
        QMetaObject::invokeMethod(
            qApp,
            [self, ticket, result = std::move(result)]() mutable {
                if (self && ticket == self->m_loadTicket)
                    self->show(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

// Keeps one outcome and clears the other, so an error never stands beside candidates of an earlier
// load. The signal follows rebuild, so its receivers find the new check boxes in place. Within
// this class the name hides QWidget::show, which stays reachable through a base class pointer.
void MCPImportSheet::show(std::expected<QList<MCPImportCandidate>, QString> result)
{
    if (result) {
        m_candidates = std::move(*result);
        m_loadError.clear();
    } else {
        m_candidates.clear();
        m_loadError = result.error();
    }
    rebuild();
    Q_EMIT loaded();
}

void MCPImportSheet::rebuild()
{
    // Deletion waits for the event loop, so the old content is hidden at once and does not appear
    // together with the new one.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // These pointers belong to the old content and would dangle once it is deleted.
    m_checks.clear();
    m_content = new QWidget(this);
    auto *box = new QVBoxLayout(m_content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    if (!m_loadError.isEmpty()) {
        auto *frame = new SettingsStyle::RoundedFrame(8, withAlpha(OrvTheme::orange(), 0.08), Qt::transparent, m_content);
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(8);
        auto *icon = new QLabel(frame);
        icon->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, OrvTheme::orange(),
                                     devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        QLabel *text = SettingsStyle::label(m_loadError, 11, OrvTheme::textSecondary(), frame);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        box->addWidget(frame);
    } else if (m_candidates.isEmpty()) {
        box->addWidget(SettingsStyle::label(QStringLiteral("Nenhum servidor MCP encontrado neste arquivo."), 11,
                                            OrvTheme::textSecondary(), m_content));
    } else {
        box->addWidget(SettingsStyle::label(QStringLiteral("Como importar"), 11, OrvTheme::textSecondary(), m_content,
                                            QFont::DemiBold));
        auto *strategies = new QHBoxLayout;
        strategies->setSpacing(0);
        auto *group = new QButtonGroup(m_content);
        const std::pair<MCPImportMergeStrategy, QString> choices[] = {
            {MCPImportMergeStrategy::addNew, QStringLiteral("Adicionar novos (ignorar duplicados)")},
            {MCPImportMergeStrategy::replaceMatching, QStringLiteral("Substituir servidores com mesmo nome")},
            {MCPImportMergeStrategy::replaceAll, QStringLiteral("Substituir toda a lista")}};
        for (const auto &[strategy, text] : choices) {
            auto *b = new QPushButton(text, m_content);
            b->setCheckable(true);
            // m_strategy outlives the content, so the user's choice is still marked after another
            // load. It is set before the connection below and so triggers no handler.
            b->setChecked(strategy == m_strategy);
            group->addButton(b);
            strategies->addWidget(b);
            // The button group is exclusive, so picking another strategy toggles two buttons; only
            // the one switched on may store its value. The value is captured as a copy because the
            // array of choices ends with this block.
            connect(b, &QPushButton::toggled, this, [this, s = strategy](bool on) {
                if (on)
                    m_strategy = s;
            });
        }
        box->addLayout(strategies);
        auto *scroll = new QScrollArea(m_content);
        scroll->setWidgetResizable(true);
        scroll->setMinimumHeight(180);
        scroll->setMaximumHeight(320);
        auto *list = new QWidget(scroll);
        auto *rows = new QVBoxLayout(list);
        rows->setSpacing(4);
        for (int i = 0; i < m_candidates.size(); ++i) {
            const MCPImportCandidate &c = m_candidates.at(i);
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            auto *check = new QCheckBox(list);
            check->setChecked(c.selected);
            check->setAccessibleName(c.name);
            // The captured index holds because m_candidates is replaced only in show, which
            // rebuilds the boxes right after. Adding, removing or sorting candidates elsewhere
            // would make a box change the wrong server.
            connect(check, &QCheckBox::toggled, this, [this, i](bool on) {
                m_candidates[i].selected = on;
                updateImport();
            });
            m_checks.append(check);
            row->addWidget(check, 0, Qt::AlignTop);
            auto *lines = new QVBoxLayout;
            lines->setSpacing(3);
            auto *nameRow = new QHBoxLayout;
            nameRow->setSpacing(6);
            nameRow->addWidget(SettingsStyle::label(c.name, 13, OrvTheme::textPrimary(), list, QFont::DemiBold));
            if (c.alreadyExists) {
                QLabel *badge = SettingsStyle::label(QStringLiteral("já existe"), 9, OrvTheme::orange(), list, QFont::Medium);
                badge->setContentsMargins(5, 1, 5, 1);
                badge->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;")
                                         .arg(withAlpha(OrvTheme::orange(), 0.12).name(QColor::HexArgb)));
                nameRow->addWidget(badge);
            }
            nameRow->addStretch();
            lines->addLayout(nameRow);
            // The program an imported server starts, as it will run: nothing in it hides.
            QLabel *command = SettingsStyle::label(
                VisibleText::shown(QString(c.config.command + QLatin1Char(' ') + c.config.args.join(QLatin1Char(' '))),
                                   VisibleText::Lines::joined),
                10, OrvTheme::textSecondary(), list, QFont::Normal, true);
            command->setWordWrap(true);
            lines->addWidget(command);
            // A server without environment values gets no third line; otherwise only the key names
            // appear.
            if (!c.config.env.isEmpty())
                lines->addWidget(SettingsStyle::label(MCPSettingsLogic::maskedEnvKeys(c.config), 9,
                                                      withAlpha(OrvTheme::textSecondary(), 0.8), list, QFont::Normal, true));
            row->addLayout(lines, 1);
            rows->addLayout(row);
        }
        rows->addStretch();
        scroll->setWidget(list);
        box->addWidget(scroll);
    }
    m_body->addWidget(m_content);
    // Both buttons act on the list, so they are hidden when an error or the empty notice takes its
    // place.
    const bool listed = m_loadError.isEmpty() && !m_candidates.isEmpty();
    m_selectAll->setVisible(listed);
    m_import->setVisible(listed);
    updateImport();
}

// Works through the box: its toggled signal stores the new state in m_candidates and refreshes the
// import button. A box already in that state sends no signal. The range is checked against
// m_checks, which is empty while no list is shown.
void MCPImportSheet::setSelected(int index, bool selected)
{
    if (index < 0 || index >= m_checks.size())
        return;
    m_checks.at(index)->setChecked(selected);
}

// Must run after each change of the candidates or of m_importing. An empty list has nothing
// selected, so it disables the button as well.
void MCPImportSheet::updateImport()
{
    const bool any = std::any_of(m_candidates.cbegin(), m_candidates.cend(), [](const auto &c) { return c.selected; });
    m_import->setEnabled(!m_importing && any);
}

void MCPImportSheet::performImport()
{
    // Set before the importer is called, so the button and the shortcut both refuse a second
    // import while this one runs.
    m_importing = true;
    updateImport();
    // The whole list goes in, unticked candidates included; their selected flags travel with them.
    const auto imported = MCPConfigImporter::applyImport(m_candidates, m_strategy, m_config, m_secrets, m_manager);
    if (!imported) {
        // Nothing was stored; the sheet stays so the user sees why.
        m_importing = false;
        m_importError->setText(imported.error());
        m_importError->show();
        updateImport();
        return;
    }
    // The caller learns the count before the dialog closes. m_importing stays true on this path,
    // so the sheet cannot import again while closing.
    m_onComplete(*imported);
    accept();
}

} // namespace orv

#include "moc_MCPImportSheet.cpp"
