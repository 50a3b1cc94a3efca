/*
 * Draws the sheet from the diagnostics service's latest result and routes its buttons to the rest
 * of the application. The constructor lays out a fixed header and an empty body, then asks for a
 * reading; from then on the service's and the tab list's signals end in rebuild, which empties the
 * body and fills it again. A result is shown only while its directory equals the folder of the
 * active tab, otherwise a placeholder stands in. The buttons hold copies of the values they act
 * on, because the result they were built from can be replaced while they are still on screen.
 */
#include "ui/shell/ProjectOpsPanel.h"

#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "app/TabOperations.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/RoutineStore.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/ProjectDiagnosticsService.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

using Level = ProjectDiagnostics::Finding::Level;

// Plain text is forced so that a path or a tool's output holding "<" or "&" is shown literally
// instead of being read as rich text. A negative weight keeps the weight of the chosen font.
QLabel *label(const QString &text, QWidget *parent, const QColor &color = OrvTheme::textPrimary(), int weight = -1,
              bool small = false, bool mono = false)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont font = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : l->font();
    // The small size is taken from the label's own font even when the family was swapped for the
    // fixed one, so small texts of both kinds match: a 10 point default gives 8.5 points for
    // either.
    if (small)
        font.setPointSizeF(l->font().pointSizeF() * 0.85);
    if (weight >= 0)
        font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    OrvTheme::setTextColor(l, color);
    return l;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Level::unknown leaves the switch and shares the grey question mark with a value outside the
// enumeration. There is no default label, so a compiler can warn when a new level has no case.
std::pair<QString, QColor> levelMark(Level level)
{
    switch (level) {
    case Level::ok: return {u"checkmark.circle.fill"_s, OrvTheme::green()};
    case Level::attention: return {u"exclamationmark.triangle.fill"_s, OrvTheme::orange()};
    case Level::missing: return {u"xmark.circle.fill"_s, OrvTheme::red()};
    case Level::unknown: break;
    }
    return {u"questionmark.circle"_s, OrvTheme::textSecondary()};
}

} // namespace

// onClose must hold a callable: it is invoked without a check, and an empty std::function throws.
// The service is kept twice, as a reference for use and as a QPointer, because the reference
// cannot tell whether the object still exists.
ProjectOpsPanel::ProjectOpsPanel(const Services &services, ProjectDiagnosticsService &service,
                                 std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_services(services), m_service(service), m_serviceAlive(&service), m_onClose(std::move(onClose))
{
    setObjectName(u"projectOpsPanel"_s);
    setMinimumSize(640, 460);
    auto *layout = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    auto *gauge = new QLabel(this);
    gauge->setPixmap(symbolPixmap(u"gauge.with.dots.needle.33percent"_s, 22, OrvTheme::accent(), devicePixelRatioF()));
    header->addWidget(gauge, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(label(u"Projeto"_s, this, OrvTheme::textPrimary(), QFont::DemiBold));
    m_folder = label({}, this, OrvTheme::textSecondary(), -1, true, true);
    m_folder->setObjectName(u"projectOpsFolder"_s);
    m_folder->setMinimumWidth(80);
    // With a normal policy the label would ask for the full width of its text and a long path
    // would widen the sheet. Ignored lets the layout give it whatever is left, down to the 80
    // pixels set above.
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_folder);
    header->addLayout(titles, 1);
    m_spinner = new MiniSpinner(this);
    header->addWidget(m_spinner);
    auto *rereadButton = new QPushButton(u"Reler"_s, this);
    connect(rereadButton, &QPushButton::clicked, this, &ProjectOpsPanel::reread);
    header->addWidget(rereadButton);
    auto *close = new QPushButton(u"Fechar"_s, this);
    connect(close, &QPushButton::clicked, this, [this] { m_onClose(); });
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);

    // The signals are connected before the first reread, so a change that refresh reports at once
    // is not missed.
    connect(&m_service, &ProjectDiagnosticsService::changed, this, &ProjectOpsPanel::rebuild);
    // What is shown is the selected tab's folder.
    TabListState &tabList = m_services.tabList;
    connect(&tabList, &TabListState::activeTabIdChanged, this, &ProjectOpsPanel::rebuild);
    connect(&tabList, &TabListState::tabsReset, this, &ProjectOpsPanel::rebuild);
    // The signal names whichever tab changed. A change in a background tab does not affect the
    // folder on show, so it is dropped here and costs no redraw.
    connect(&tabList, &TabListState::tabChanged, this, [this](const QUuid &id) {
        if (m_services.tabs.activeTabId() == id)
            rebuild();
    });
    // The reading is asked for first and the body drawn after it, so the header's spinner reflects
    // the state that refresh left. The explicit rebuild is needed because the body is still empty
    // if refresh signals nothing.
    reread();
    rebuild();
}

ProjectOpsPanel::~ProjectOpsPanel()
{
    // However the panel went, its reading goes with it; the last result stays.
    if (m_serviceAlive) {
        // The connection is cut before cancel, so that a change signalled by cancelling does not
        // call rebuild on a panel that is being torn down.
        disconnect(m_serviceAlive, nullptr, this, nullptr);
        m_serviceAlive->cancel();
    }
}

QString ProjectOpsPanel::currentDirectory() const
{
    if (const auto tab = m_services.tabs.activeTab())
        return tab->currentDirectory;
    return m_services.config.get(Settings::defaultDirectory);
}

// The folder is looked up at the time of the call, so the button reads the tab that is active now
// and not the one the sheet was opened on.
void ProjectOpsPanel::reread()
{
    m_service.refresh(currentDirectory());
}

void ProjectOpsPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_onClose();
        // Returning without the base call leaves the event accepted. Passed on, Escape would also
        // reach the enclosing dialog, which closes itself on that key.
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProjectOpsPanel::rebuild()
{
    // Tab signals can still arrive after the service has been destroyed, and m_service would then
    // be a dangling reference. The QPointer is the one that can be tested.
    if (!m_serviceAlive)
        return;
    // The path is cut to a width of at least 200 pixels, because the first call comes from the
    // constructor, before the layout has given the label its real width. The tooltip keeps the
    // whole path.
    const QString folder = currentDirectory();
    // The start of a long path gives way; its end names the project.
    m_folder->setText(m_folder->fontMetrics().elidedText(folder, Qt::ElideLeft, std::max(200, m_folder->width())));
    m_folder->setToolTip(folder);
    m_spinner->setVisible(m_service.isRunning());

    QLayout *bodyLayout = m_body->layout();
    // takeAt hands over the layout item, which is deleted here, but not the widget inside it. The
    // widget goes through deleteLater because a redraw can start from one of its own buttons:
    // opening a tab changes the active tab, which calls rebuild while that button's click is still
    // being handled.
    while (QLayoutItem *item = bodyLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const std::optional<ProjectDiagnostics> &latest = m_service.latest();
    // The service may still hold the result of another folder, for instance after a switch of tab.
    // Showing it under the new path would be misleading, so anything but an exact match of the two
    // strings falls through to the placeholder.
    if (latest && latest->directory == folder) {
        // The findings scroll; the actions stay below them, in view however long the list.
        bodyLayout->addWidget(buildContent(*latest));
        bodyLayout->addWidget(buildActions(*latest));
        return;
    }
    auto *placeholder = new QWidget(m_body);
    placeholder->setObjectName(u"projectOpsPlaceholder"_s);
    auto *column = new QVBoxLayout(placeholder);
    column->addStretch();
    auto *spinner = new MiniSpinner(placeholder);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(label(u"Lendo o ambiente do projeto…"_s, placeholder, OrvTheme::textSecondary(), -1, true), 0,
                      Qt::AlignHCenter);
    column->addStretch();
    bodyLayout->addWidget(placeholder);
}

// Builds the page group by group, scanning the whole list of findings once for each heading.
// Findings of groups A, B, A therefore give heading A with the first and third, then heading B
// with the second; inside a group the order of the list is kept.
QWidget *ProjectOpsPanel::buildContent(const ProjectDiagnostics &shown)
{
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(u"projectOpsContent"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A permanent bar keeps the width left for the wrapped details the same whether the list is
    // long or short.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setAlignment(Qt::AlignTop);

    auto *summary = new QHBoxLayout;
    summary->addWidget(label(shown.projectKinds.isEmpty() ? u"Projeto não reconhecido"_s
                                                          : shown.projectKinds.join(u" · "_s),
                             page, OrvTheme::textPrimary(), QFont::Medium));
    summary->addStretch();
    const int attention = shown.attentionCount();
    QLabel *count = attention > 0
                        ? label(QString::number(attention) + u" ponto(s) de atenção"_s, page, OrvTheme::orange())
                        : label(u"Nada pedindo atenção"_s, page, OrvTheme::green());
    count->setObjectName(u"projectOpsAttention"_s);
    summary->addWidget(count);
    summary->addWidget(label(QLocale().toString(shown.collectedAt.time(), u"HH:mm:ss"_s), page,
                             OrvTheme::textSecondary(), -1, true));
    column->addLayout(summary);

    for (const QString &group : groups(shown)) {
        column->addSpacing(6);
        column->addWidget(label(group, page, OrvTheme::textPrimary(), QFont::DemiBold));
        for (const auto &finding : shown.findings) {
            if (finding.group != group)
                continue;
            auto *row = new QFrame(page);
            row->setObjectName(u"projectOpsFinding"_s);
            // The rows share one object name, needed by the style sheet below, so the id is what
            // tells them apart.
            row->setProperty("findingId", finding.id());
            const QColor fill = withAlpha(OrvTheme::surface(), 0.5);
            // QLabel derives from QFrame, so a rule for plain QFrame would also paint the labels
            // inside the row. The object name confines it to the row itself, and the HexArgb form
            // carries the half transparency that a plain colour name would lose.
            row->setStyleSheet(u"QFrame#projectOpsFinding { background: %1; border-radius: 6px; }"_s.arg(
                fill.name(QColor::HexArgb)));
            auto *line = new QHBoxLayout(row);
            const auto [symbol, color] = levelMark(finding.level);
            auto *mark = new QLabel(row);
            mark->setPixmap(symbolPixmap(symbol, 16, color, devicePixelRatioF()));
            line->addWidget(mark, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(label(finding.name, row, OrvTheme::textPrimary(), QFont::Medium));
            QLabel *detail = label(finding.detail, row, OrvTheme::textSecondary(), -1, true, true);
            detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
            detail->setWordWrap(true);
            texts->addWidget(detail);
            line->addLayout(texts, 1);
            // Both values must be present and different. Expected 20 and found 18 add "esperado 20
            // · encontrado 18" to the row; equal values, or one of them missing, add nothing.
            if (finding.expected && finding.found && *finding.expected != *finding.found) {
                QLabel *versus = label(u"esperado "_s + *finding.expected + u" · encontrado "_s + *finding.found, row,
                                       OrvTheme::orange(), -1, true);
                // This shrinks a label that is already small, so the two factors multiply: a 10
                // point default becomes 8.5 and then 7.65 points.
                QFont font = versus->font();
                font.setPointSizeF(font.pointSizeF() * 0.9);
                versus->setFont(font);
                line->addWidget(versus, 0, Qt::AlignTop);
            }
            column->addWidget(row);
        }
    }

    column->addSpacing(6);
    column->addWidget(label(u"Portas em escuta nesta máquina"_s, page, OrvTheme::textPrimary(), QFont::DemiBold));
    if (shown.listeningPorts.isEmpty()) {
        column->addWidget(label(u"Nenhuma porta TCP em escuta (ou o sistema não deixou ler)."_s, page,
                                OrvTheme::textSecondary(), -1, true));
    }
    for (const QString &port : shown.listeningPorts) {
        QLabel *entry = label(port, page, OrvTheme::textSecondary(), -1, true, true);
        entry->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(entry);
    }

    // The page has its layout and its contents by now, which QScrollArea needs in order to size
    // it. The call also makes the scroll area the owner of the page, so removing the scroll area
    // in rebuild removes the findings too.
    scroll->setWidget(page);
    return scroll;
}

// The actions work on the folder that was read, not on whatever tab is active at the click, so
// they match the findings shown above them.
QWidget *ProjectOpsPanel::buildActions(const ProjectDiagnostics &shown)
{
    auto *actions = new QWidget(m_body);
    actions->setObjectName(u"projectOpsActions"_s);
    auto *column = new QVBoxLayout(actions);
    column->setContentsMargins(0, 8, 0, 0);
    column->addWidget(divider(actions));
    auto *row = new QHBoxLayout;
    // A copy for the buttons' handlers: shown refers to the service's latest result, which a new
    // reading can replace before a click comes.
    const QString directory = shown.directory;

    auto *terminal = new QPushButton(u"Abrir terminal aqui"_s, actions);
    // Opening the tab can already redraw the body and schedule this button for deletion. The
    // handler still completes, since the deletion is deferred, and closing comes last.
    connect(terminal, &QPushButton::clicked, this, [this, directory] {
        m_services.tabs.openTab(TabMode::terminal, directory, true);
        m_onClose();
    });
    row->addWidget(terminal);
    auto *git = new QPushButton(u"Abrir Git"_s, actions);
    connect(git, &QPushButton::clicked, this, [this, directory] {
        m_services.tabs.openTab(TabMode::git, directory, false);
        m_onClose();
    });
    row->addWidget(git);
    const QList<Routine> &routines = m_services.routines.routines();
    // The first routine whose name contains this word, in exactly this case, is the one offered.
    // With no such routine the button is left out, and the search is repeated at each redraw.
    const auto fix = std::find_if(routines.cbegin(), routines.cend(),
                                  [](const Routine &r) { return r.name.contains(u"Diagnosticar"_s); });
    if (fix != routines.cend()) {
        auto *plan = new QPushButton(u"Pedir plano de correção"_s, actions);
        plan->setToolTip(u"Vira um plano para o agente, com aprovação — nada é corrigido daqui"_s);
        // The routine is captured by value, because the iterator points into the store's list and
        // that list can change between now and the click.
        connect(plan, &QPushButton::clicked, this, [this, routine = *fix] {
            m_services.agents.startRoutine(routine);
            m_onClose();
        });
        row->addWidget(plan);
    }
    row->addStretch();
    auto *copy = new QPushButton(u"Copiar diagnóstico"_s, actions);
    // The report is written now rather than at the click, so the copied text is the diagnosis this
    // button was drawn for even if the service has a newer one by then.
    connect(copy, &QPushButton::clicked, this,
            [clipboard = &m_services.clipboard, report = markdown(shown)] { clipboard->copyText(report); });
    row->addWidget(copy);
    column->addLayout(row);
    column->addWidget(label(u"Este painel só lê. Qualquer correção passa por plano aprovado."_s, actions,
                            OrvTheme::textSecondary(), -1, true));
    return actions;
}

QStringList ProjectOpsPanel::groups(const ProjectDiagnostics &diagnostics)
{
    QStringList groups;
    for (const auto &finding : diagnostics.findings) {
        // Searching the result list itself keeps the order of the findings, which a hash set would
        // lose.
        if (!groups.contains(finding.group))
            groups.append(finding.group);
    }
    return groups;
}

// Writes one line for each finding, with no heading for its group: group "Node", name "npm" and
// detail "10.2" give "- **Node · npm**: 10.2". The line of project kinds and the ports section are
// left out entirely when their lists are empty.
QString ProjectOpsPanel::markdown(const ProjectDiagnostics &diagnostics)
{
    // The empty strings become blank lines once the list is joined, which Markdown needs to keep
    // the heading, the path and what follows apart.
    QStringList lines{u"# Diagnóstico do projeto"_s, QString(), u'`' + diagnostics.directory + u'`', QString()};
    if (!diagnostics.projectKinds.isEmpty()) {
        lines.append(u"Tipo: "_s + diagnostics.projectKinds.join(u", "_s));
        lines.append(QString());
    }
    for (const auto &f : diagnostics.findings)
        lines.append(u"- **"_s + f.group + u" · "_s + f.name + u"**: "_s + f.detail);
    if (!diagnostics.listeningPorts.isEmpty()) {
        lines.append(QString());
        lines.append(u"## Portas em escuta"_s);
        for (const QString &port : diagnostics.listeningPorts)
            lines.append(u"- "_s + port);
    }
    return lines.join(u'\n');
}

} // namespace orv

#include "moc_ProjectOpsPanel.cpp"
