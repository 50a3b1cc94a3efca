/*
 * Shows the continuity notes as editable fields with a save button and the time of the last
 * update. The fields are filled once, in the constructor; setWorkspace() later renews the stored
 * copy and the date line. Saving passes the typed texts to WorkspaceContinuityLogic::save().
 */
#include "ui/workspaces/WorkspaceContinuitySection.h"

#include "config/OrvWorkspaceStore.h"
#include "ui/base/OrvTheme.h"
#include "ui/workspaces/WorkspaceStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

WorkspaceContinuitySection::WorkspaceContinuitySection(OrvWorkspaceStore &store, const OrvWorkspace &workspace,
                                                       QWidget *parent)
    : QWidget(parent), m_store(store), m_workspace(workspace)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(WorkspaceStyle::label(QStringLiteral("Ponto de continuidade"), 12, QFont::DemiBold,
                                            OrvTheme::textPrimary(), this));

    m_notes = ContinuityNoteFields::add(column, WorkspaceContinuityLogic::storedTexts(workspace), this);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    m_saveButton = WorkspaceStyle::button(QStringLiteral("Salvar nota"), this);
    // The id and the texts are read at the moment of the click, so the save goes to the workspace
    // last given to setWorkspace().
    connect(m_saveButton, &QPushButton::clicked, this,
            [this] { WorkspaceContinuityLogic::save(m_store, m_workspace.id, texts()); });
    footer->addWidget(m_saveButton);
    m_updatedAt = WorkspaceStyle::label(QString(), 10, QFont::Normal, OrvTheme::textSecondary(), this);
    footer->addWidget(m_updatedAt);
    footer->addStretch(1);
    column->addLayout(footer);

    // Fills the date label, which was created empty above.
    setWorkspace(workspace);
}

// Leaves the note fields as they are, so a store update does not discard unsaved typing.
void WorkspaceContinuitySection::setWorkspace(const OrvWorkspace &workspace)
{
    m_workspace = workspace;
    m_updatedAt->setText(WorkspaceContinuityLogic::updatedAtText(workspace.continuity.updatedAt));
}

ContinuityTexts WorkspaceContinuitySection::texts() const
{
    return m_notes.texts();
}

} // namespace orv

#include "moc_WorkspaceContinuitySection.cpp"
