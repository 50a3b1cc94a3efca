/*
 * Draws the pinned resources of one workspace as rows and passes clicks on to the given actions
 * and the store. The constructor, setWorkspace and the probe's answers all lead to redraw, which
 * computes the rows afresh, rebuilds the widgets only when the resources differ, and then fills
 * them through applyRow. Clicks never edit the workspace value held here, so a pin or a removal
 * shows up only once setWorkspace brings the changed value.
 */
#include "ui/workspaces/WorkspaceResourcesSection.h"

#include "config/OrvWorkspaceStore.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "platform/PathProbe.h"
#include "ui/base/ScaledFont.h"
#include "ui/workspaces/WorkspaceStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orv {

// The widgets of one drawn row. The id tells redraw whether the row still stands for the same
// resource; the pointers don't own anything, since the box is a child of the section and the
// others are children of the box.
struct WorkspaceResourcesSection::RowWidgets {
    QUuid resourceId;
    QWidget *box = nullptr;
    QLabel *icon = nullptr;
    QLabel *label = nullptr;
    ElidedLabel *target = nullptr;
    QPushButton *open = nullptr;
    QToolButton *remove = nullptr;
};

// The store and the probe are kept as references, so both must outlive the section. Only the two
// actions are moved out of services, which leaves its probe reference usable afterwards.
WorkspaceResourcesSection::WorkspaceResourcesSection(Services services, OrvWorkspaceStore &store,
                                                     const OrvWorkspace &workspace, QWidget *parent)
    : QWidget(parent), m_openResource(std::move(services.openResource)),
      m_pinCurrentTab(std::move(services.pinCurrentTab)), m_store(store), m_probe(services.probe),
      m_workspace(workspace)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(
        WorkspaceStyle::label(QStringLiteral("Recursos fixados"), 12, QFont::DemiBold, OrvTheme::textPrimary(), this));
    header->addStretch(1);
    m_pinButton = WorkspaceStyle::button(QStringLiteral("Fixar aba atual"), this);
    m_pinButton->setFont(scaledFont(m_pinButton->font(), 11));
    // The id is read at the click, so the pin goes to the workspace shown then, not the one given
    // at construction.
    connect(m_pinButton, &QPushButton::clicked, this, [this] {
        if (m_pinCurrentTab)
            m_pinCurrentTab(m_workspace.id);
    });
    header->addWidget(m_pinButton);
    column->addLayout(header);

    m_emptyLabel =
        WorkspaceStyle::label(QStringLiteral("Nada fixado ainda."), 11, QFont::Normal, OrvTheme::textSecondary(), this);
    column->addWidget(m_emptyLabel);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    column->addLayout(m_rowsLayout);

    // Answers about paths that are not pinned here are ignored. Passing false keeps an answer from
    // setting off another request.
    connect(&m_probe, &PathProbe::factsReady, this, [this](const QString &path) {
        if (WorkspaceResourcesLogic::probedPaths(m_workspace.resources).contains(path))
            redraw(false);
    });
    redraw(false); // the checks start when the section appears
}

// Defined here because destroying m_rows needs the complete RowWidgets, which the header only
// declares.
WorkspaceResourcesSection::~WorkspaceResourcesSection() = default;

void WorkspaceResourcesSection::setWorkspace(const OrvWorkspace &workspace)
{
    m_workspace = workspace;
    redraw(true);
}

// Gives null for a row outside the drawn ones, as removeButton does.
QPushButton *WorkspaceResourcesSection::openButton(qsizetype row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).open : nullptr;
}

QToolButton *WorkspaceResourcesSection::removeButton(qsizetype row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).remove : nullptr;
}

void WorkspaceResourcesSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asks again at every show, since files may have come or gone while the section was hidden.
    // The rows stay as drawn until the probe reports.
    m_probe.request(WorkspaceResourcesLogic::probedPaths(m_workspace.resources));
}

void WorkspaceResourcesSection::redraw(bool askForChecks)
{
    if (askForChecks)
        m_probe.request(WorkspaceResourcesLogic::probedPaths(m_workspace.resources));
    const QList<WorkspaceResourceRow> rows = WorkspaceResourcesLogic::rows(m_workspace, m_probe.existenceLookup());
    m_emptyLabel->setVisible(m_workspace.resources.isEmpty());

    // Compares ids in order, so A, B turning into B, A rebuilds the rows, while a new label or
    // availability for A only updates the existing widgets. Keeping them preserves focus and a
    // press in progress. The size test comes first and keeps the index into m_rows in range.
    bool sameResources = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameResources && i < rows.size(); ++i)
        sameResources = rows.at(i).resource.id == m_rows.at(i).resourceId;
    // Must be set before rebuildRows, which builds from m_shownRows.
    m_shownRows = rows;
    if (!sameResources)
        rebuildRows();
    // By now m_rows has one entry per row in the same order, whether it was kept or rebuilt.
    for (qsizetype i = 0; i < rows.size(); ++i)
        applyRow(m_rows[i], rows.at(i));
}

void WorkspaceResourcesSection::rebuildRows()
{
    // Later, not now: the click being handled may come from one of these rows.
    for (const RowWidgets &old : std::as_const(m_rows)) {
        // Until the event loop deletes the old box it is still a child of the section, so it is
        // taken out of the layout and hidden to keep it from showing beside the new rows.
        m_rowsLayout->removeWidget(old.box);
        old.box->hide();
        old.box->deleteLater();
    }
    m_rows.clear();

    for (const WorkspaceResourceRow &row : std::as_const(m_shownRows)) {
        RowWidgets widgets;
        widgets.resourceId = row.resource.id;
        widgets.box = new WorkspaceStyle::RoundedBox(withAlpha(OrvTheme::surface(), 0.6), 6, this);
        auto *line = new QHBoxLayout(widgets.box);
        line->setContentsMargins(6, 6, 6, 6);
        line->setSpacing(8);

        widgets.icon = new QLabel(widgets.box);
        line->addWidget(widgets.icon);

        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(0);
        widgets.label = WorkspaceStyle::label(row.resource.label, 11, QFont::Medium, OrvTheme::textPrimary(), widgets.box);
        texts->addWidget(widgets.label);
        widgets.target = new ElidedLabel(row.targetText, Qt::ElideMiddle, 1, widgets.box);
        widgets.target->setFont(WorkspaceStyle::monospaced(10));
        OrvTheme::setTextColor(widgets.target, OrvTheme::textSecondary());
        // The row shrinks with the panel; the path is what gives way.
        widgets.target->setMinimumWidth(40);
        texts->addWidget(widgets.target);
        line->addLayout(texts, 1);

        widgets.open = WorkspaceStyle::button(QStringLiteral("Abrir"), widgets.box);
        widgets.open->setFont(scaledFont(widgets.open->font(), 11));
        // The handlers keep the id, not the row's index or a copy of the resource: widgets outlive
        // changes to a resource's label or target, and looking it up at the click finds the
        // current values.
        const QUuid resourceId = row.resource.id;
        connect(widgets.open, &QPushButton::clicked, this, [this, resourceId] {
            const auto &resources = m_workspace.resources;
            const auto it = std::find_if(resources.cbegin(), resources.cend(),
                                         [&](const OrvWorkspaceResource &r) { return r.id == resourceId; });
            // The resource is no longer in the workspace value, so there is nothing to open.
            if (it == resources.cend())
                return;
            const OrvWorkspaceResource resource = *it; // the call may redraw this section
            if (m_openResource)
                m_openResource(resource);
        });
        line->addWidget(widgets.open);

        widgets.remove = new QToolButton(widgets.box);
        widgets.remove->setAutoRaise(true);
        widgets.remove->setIcon(symbolIcon(QString::fromLatin1(WorkspaceResourcesLogic::kRemoveSymbol),
                                           OrvTheme::textSecondary()));
        widgets.remove->setIconSize(QSize(9, 9));
        connect(widgets.remove, &QToolButton::clicked, this,
                [this, resourceId] { m_store.removeResource(resourceId, m_workspace.id); });
        line->addWidget(widgets.remove);

        m_rowsLayout->addWidget(widgets.box);
        m_rows.append(widgets);
    }
}

// Sets whatever can change while the row keeps its resource. The remove button is left alone, so a
// missing resource can still be unpinned though it can't be opened.
void WorkspaceResourcesSection::applyRow(RowWidgets &widgets, const WorkspaceResourceRow &row)
{
    const QColor tint = row.available ? OrvTheme::accent() : OrvTheme::orange();
    widgets.icon->setPixmap(symbolPixmap(row.symbol, 11, tint, devicePixelRatioF()));
    widgets.label->setText(row.resource.label);
    widgets.target->setFullText(row.targetText);
    // The tooltip gives the whole target without the missing suffix, since the label may cut out
    // its middle.
    widgets.target->setToolTip(row.resource.target);
    widgets.open->setEnabled(row.available);
}

} // namespace orv

#include "moc_WorkspaceResourcesSection.cpp"
