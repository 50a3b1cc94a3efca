/*
 * Builds the page for one saved workspace and keeps it in step with the stored value. The view
 * holds its own copy of the workspace: buttons and fields send its id to the store or the tab
 * operations, and a change comes back through setWorkspace(), which passes it on to the two
 * sections and redraws the tab rows. Folder checks run apart from drawing: paths are requested
 * from the probe, its signal later triggers a redraw, and rows are drawn with whatever answers
 * exist by then.
 */
#include "ui/workspaces/WorkspaceDetailView.h"

#include "app/TabOperations.h"
#include "app/WorkspaceState.h"
#include "config/OrvWorkspaceStore.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "platform/PathProbe.h"
#include "ui/workspaces/WorkspaceContinuitySection.h"
#include "ui/workspaces/WorkspaceResourcesLogic.h"
#include "ui/workspaces/WorkspaceResourcesSection.h"
#include "ui/workspaces/WorkspaceStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

struct WorkspaceDetailView::TabRowWidgets {
    QWidget *row = nullptr;
    QLabel *title = nullptr;
    ElidedLabel *directory = nullptr;
    QLabel *missing = nullptr;
};

// The name and the sections are filled from the workspace passed in, while the handlers read
// m_workspace when they fire and so act on the latest copy.
WorkspaceDetailView::WorkspaceDetailView(const Services &services, const OrvWorkspace &workspace, QWidget *parent)
    : QWidget(parent), m_tabs(services.tabs), m_workspaces(services.workspaces), m_store(services.store),
      m_probe(services.probe), m_workspace(workspace)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    scroll->setWidget(content);

    // Header: name, resume, delete.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    m_nameField = new QLineEdit(workspace.name, content);
    m_nameField->setPlaceholderText(QStringLiteral("Nome"));
    m_nameField->setFixedWidth(200);
    // Only Return renames; text left in the field without it is not stored. setWorkspace() does
    // not write to this field, so a store change cannot overwrite a name being typed.
    connect(m_nameField, &QLineEdit::returnPressed, this,
            [this] { m_store.rename(m_workspace.id, m_nameField->text()); });
    header->addWidget(m_nameField);
    m_resumeButton = WorkspaceStyle::prominentButton(QStringLiteral("Retomar"), content);
    connect(m_resumeButton, &QPushButton::clicked, this, [this] { m_tabs.resumeWorkspace(m_workspace.id); });
    header->addWidget(m_resumeButton);
    header->addStretch(1);
    m_deleteButton = new QToolButton(content);
    m_deleteButton->setAutoRaise(true);
    m_deleteButton->setIcon(symbolIcon(QString::fromLatin1(WorkspaceDetailLogic::kDeleteSymbol), OrvTheme::red()));
    m_deleteButton->setToolTip(QStringLiteral("Excluir workspace (as abas e arquivos não são tocados)"));
    connect(m_deleteButton, &QToolButton::clicked, this, [this] {
        // The id is passed as a reference into this view's own m_workspace, and the changes made
        // by the call can lead the panel to drop this view. The view therefore has to stay alive
        // until the handler returns, which the panel ensures with deleteLater().
        WorkspaceDetailLogic::deleteWorkspace(m_workspaces, m_store, m_workspace.id);
    });
    header->addWidget(m_deleteButton);
    column->addLayout(header);

    m_continuity = new WorkspaceContinuitySection(m_store, workspace, content);
    column->addWidget(m_continuity);

    // Local references let the two callbacks capture the services themselves instead of this view.
    // Capturing them by reference is valid after the constructor ends, because they refer to the
    // service objects and not to locals.
    TabOperations &operations = m_tabs;
    WorkspaceState &workspaces = m_workspaces;
    const WorkspaceResourcesSection::Services resourceServices{
        m_probe, [&operations](const OrvWorkspaceResource &resource) { operations.openWorkspaceResource(resource); },
        [&workspaces, &operations](const QUuid &id) {
            WorkspaceResourcesLogic::pinCurrentTab(workspaces, operations, id);
        }};
    m_resources = new WorkspaceResourcesSection(resourceServices, m_store, workspace, content);
    column->addWidget(m_resources);

    // Saved tabs.
    auto *tabs = new QVBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(4);
    // Created empty, since redrawTabs() sets the text. Its parent widget is also used there as the
    // parent of new tab rows.
    m_tabsHeading = WorkspaceStyle::label(QString(), 12, QFont::DemiBold, OrvTheme::textPrimary(), content);
    tabs->addWidget(m_tabsHeading);
    m_tabRowsLayout = new QVBoxLayout;
    m_tabRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_tabRowsLayout->setSpacing(4);
    tabs->addLayout(m_tabRowsLayout);
    column->addLayout(tabs);
    column->addStretch(1);

    // The probe is shared with the resources section, so an answer may concern a path that no
    // saved tab uses; those are skipped. The redraw must not ask for checks again, or each answer
    // could start another request.
    connect(&m_probe, &PathProbe::factsReady, this, [this](const QString &path) {
        if (WorkspaceDetailLogic::probedPaths(m_workspace).contains(path))
            redrawTabs(false);
    });
    redrawTabs(false); // the checks start when the view appears
}

// Defined here because TabRowWidgets, the element type of m_tabRows, is only complete in this
// source file.
WorkspaceDetailView::~WorkspaceDetailView() = default;

void WorkspaceDetailView::setWorkspace(const OrvWorkspace &workspace)
{
    m_workspace = workspace;
    m_continuity->setWorkspace(workspace);
    m_resources->setWorkspace(workspace);
    // The changed workspace may list folders that were not checked before, so this redraw also
    // requests them.
    redrawTabs(true);
}

// Requests the folders again each time the view is shown, so marks can catch up with folders
// removed or restored meanwhile. Nothing is redrawn here; the answers arrive through factsReady.
void WorkspaceDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_probe.request(WorkspaceDetailLogic::probedPaths(m_workspace));
}

// Rebuilds the row data from m_workspace and the probe's present answers, then fits the widgets to
// it. After the two loops m_tabRows and m_shownTabRows have equal length, which the final loop
// relies on. Going from 5 tabs to 3, for example, drops the last two rows and rewrites the first
// three.
void WorkspaceDetailView::redrawTabs(bool askForChecks)
{
    if (askForChecks)
        m_probe.request(WorkspaceDetailLogic::probedPaths(m_workspace));
    m_shownTabRows = WorkspaceDetailLogic::tabRows(m_workspace, m_probe.existenceLookup());
    m_tabsHeading->setText(WorkspaceDetailLogic::tabsHeading(m_workspace));

    // Rows are identified by position: grow or shrink the list, then fill it in.
    while (m_tabRows.size() > m_shownTabRows.size()) {
        const TabRowWidgets old = m_tabRows.takeLast();
        m_tabRowsLayout->removeWidget(old.row);
        // Hidden at once because deleteLater() only takes effect back in the event loop, and until
        // then the row would still be drawn, outside the layout.
        old.row->hide();
        old.row->deleteLater();
    }
    while (m_tabRows.size() < m_shownTabRows.size()) {
        TabRowWidgets widgets;
        widgets.row = new QWidget(m_tabsHeading->parentWidget());
        auto *line = new QHBoxLayout(widgets.row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        widgets.title = WorkspaceStyle::label(QString(), 11, QFont::Normal, OrvTheme::textPrimary(), widgets.row);
        line->addWidget(widgets.title);
        widgets.directory = new ElidedLabel(QString(), Qt::ElideMiddle, 1, widgets.row);
        widgets.directory->setFont(WorkspaceStyle::monospaced(10));
        OrvTheme::setTextColor(widgets.directory, OrvTheme::textSecondary());
        widgets.directory->setMinimumWidth(40);
        line->addWidget(widgets.directory, 1);
        widgets.missing =
            WorkspaceStyle::label(QStringLiteral("pasta ausente"), 9, QFont::Medium, OrvTheme::orange(), widgets.row);
        line->addWidget(widgets.missing);
        m_tabRowsLayout->addWidget(widgets.row);
        m_tabRows.append(widgets);
    }
    for (qsizetype i = 0; i < m_shownTabRows.size(); ++i) {
        const SavedTabRow &row = m_shownTabRows.at(i);
        TabRowWidgets &widgets = m_tabRows[i];
        widgets.title->setText(row.title);
        widgets.directory->setFullText(row.directory);
        widgets.directory->setToolTip(row.directory);
        // The label exists in every row and is only shown or hidden, so a reused row also loses a
        // mark left by the tab it showed before.
        widgets.missing->setVisible(row.folderMissing);
    }
}

} // namespace orv

#include "moc_WorkspaceDetailView.cpp"
