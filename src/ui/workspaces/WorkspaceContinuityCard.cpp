/*
 * Builds the card's widgets once in the constructor and then refreshes them through redraw(),
 * which draws from m_workspace, the card's own copy of the stored workspace. A store change
 * replaces that copy and redraws with new path checks; an answer from the probe redraws without
 * asking again. The note fields stay outside this cycle: they are filled once and read back
 * through texts() when saving. The card never hides or deletes itself, but leaves that to the
 * onDismiss callback.
 */
#include "ui/workspaces/WorkspaceContinuityCard.h"

#include "config/OrvWorkspaceStore.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/OrvTheme.h"
#include "platform/PathProbe.h"
#include "ui/base/ScaledFont.h"
#include "ui/workspaces/WorkspaceResourcesLogic.h"
#include "ui/workspaces/WorkspaceStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace {
// The accent colour is read at the call, so chips take the colour in force when they are rebuilt.
QString chipStyleSheet()
{
    const QColor fill = withAlpha(OrvTheme::accent(), 0.1);
    return QStringLiteral("QToolButton { background: rgba(%1, %2, %3, %4); border: none; border-radius: 9px;"
                          " padding: 3px 7px; }")
        .arg(fill.red())
        .arg(fill.green())
        .arg(fill.blue())
        .arg(fill.alphaF());
}
} // namespace

WorkspaceContinuityCard::WorkspaceContinuityCard(Services services, OrvWorkspaceStore &store,
                                                 const QUuid &workspaceId, std::function<void()> onDismiss,
                                                 QWidget *parent)
    : QWidget(parent), m_openResource(std::move(services.openResource)), m_store(store), m_probe(services.probe),
      m_workspaceId(workspaceId), m_onDismiss(std::move(onDismiss))
{
    // An id the store does not know gives an empty workspace, so the card can still be built: no
    // name and no chips.
    m_workspace = m_store.workspace(workspaceId).value_or(OrvWorkspace{});
    setFixedWidth(kWidth);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.18f));
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    m_icon = new QLabel(this);
    header->addWidget(m_icon);
    m_title = WorkspaceStyle::label(QString(), 13, QFont::DemiBold, OrvTheme::textPrimary(), this);
    header->addWidget(m_title, 1);
    m_closeButton = new QToolButton(this);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(symbolIcon(QStringLiteral("xmark"), OrvTheme::textSecondary()));
    m_closeButton->setIconSize(QSize(10, 10));
    connect(m_closeButton, &QToolButton::clicked, this, &WorkspaceContinuityCard::dismiss);
    header->addWidget(m_closeButton);
    column->addLayout(header);
    // Escape only while the focus is in the card: the window's shells keep theirs.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // Escape goes through the close button's click, so both ways of closing share one path and
    // neither saves.
    connect(escape, &QShortcut::activated, m_closeButton, &QToolButton::click);

    m_emptyHint = WorkspaceStyle::label(QString::fromUtf8(WorkspaceContinuityLogic::kEmptyHint), 11, QFont::Normal,
                                        OrvTheme::textSecondary(), this);
    m_emptyHint->setWordWrap(true);
    column->addWidget(m_emptyHint);

    // The one place where stored notes enter the fields; redraw() leaves them alone, so a store
    // change cannot overwrite what is being typed.
    m_notes = ContinuityNoteFields::add(column, WorkspaceContinuityLogic::storedTexts(m_workspace), this);

    // Pinned resources.
    m_resourcesHeader = new QWidget(this);
    auto *resourcesHeader = new QVBoxLayout(m_resourcesHeader);
    resourcesHeader->setContentsMargins(0, 0, 0, 0);
    resourcesHeader->setSpacing(10);
    resourcesHeader->addWidget(dividerLine(Qt::Horizontal, m_resourcesHeader));
    resourcesHeader->addWidget(WorkspaceStyle::label(QStringLiteral("Fixados"), 11, QFont::DemiBold,
                                                     OrvTheme::textSecondary(), m_resourcesHeader));
    column->addWidget(m_resourcesHeader);
    m_chipRow = new QWidget(this);
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(6);
    // This stretch stays the last item and keeps the chips packed to the left; redraw() relies on
    // it when it inserts buttons.
    m_chipLayout->addStretch(1);
    column->addWidget(m_chipRow);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(WorkspaceStyle::label(QStringLiteral("Retomar não executa comandos."), 10, QFont::Normal,
                                            OrvTheme::textSecondary(), this));
    footer->addStretch(1);
    m_saveButton = WorkspaceStyle::prominentButton(QStringLiteral("Salvar e fechar"), this);
    connect(m_saveButton, &QPushButton::clicked, this, &WorkspaceContinuityCard::saveAndClose);
    footer->addWidget(m_saveButton);
    column->addLayout(footer);

    // When the workspace has been deleted the store returns none, and the card keeps showing its
    // last copy.
    connect(&m_store, &OrvWorkspaceStore::workspacesChanged, this, [this] {
        if (const std::optional<OrvWorkspace> current = m_store.workspace(m_workspaceId)) {
            m_workspace = *current;
            redraw(true);
        }
    });
    // Answers for paths that this workspace's resources do not use are ignored. No new check is
    // asked for here, since each answer could then lead to another request and another answer.
    connect(&m_probe, &PathProbe::factsReady, this, [this](const QString &path) {
        if (WorkspaceResourcesLogic::probedPaths(m_workspace.resources).contains(path))
            redraw(false);
    });
    redraw(false); // the checks start when the card appears
}

WorkspaceContinuityCard::~WorkspaceContinuityCard() = default;

ContinuityTexts WorkspaceContinuityCard::texts() const
{
    return m_notes.texts();
}

void WorkspaceContinuityCard::saveAndClose()
{
    // The texts are read and stored before dismiss(), because the callback is free to get rid of
    // the card and its fields.
    WorkspaceContinuityLogic::save(m_store, m_workspaceId, texts());
    dismiss();
}

void WorkspaceContinuityCard::dismiss()
{
    if (m_onDismiss)
        m_onDismiss();
}

void WorkspaceContinuityCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded shape is filled. The corners stay transparent, so the drop shadow follows
    // the curve instead of a square.
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, palette().color(QPalette::Base));
}

void WorkspaceContinuityCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked on each show event, so a card that was hidden and shown again gets its paths checked
    // anew.
    m_probe.request(WorkspaceResourcesLogic::probedPaths(m_workspace.resources));
}

void WorkspaceContinuityCard::redraw(bool askForChecks)
{
    m_icon->setPixmap(symbolPixmap(m_workspace.icon, 13, OrvTheme::accent(), devicePixelRatioF()));
    m_title->setText(QStringLiteral("Retomando ") + m_workspace.name);
    m_emptyHint->setVisible(WorkspaceContinuityLogic::showsEmptyHint(m_workspace));

    if (askForChecks)
        m_probe.request(WorkspaceResourcesLogic::probedPaths(m_workspace.resources));
    // Uses the answers the probe holds now; later ones come in through factsReady and another
    // redraw.
    const QList<ContinuityChip> chips = WorkspaceContinuityLogic::chips(m_workspace, m_probe.existenceLookup());
    m_resourcesHeader->setVisible(!chips.isEmpty());
    m_chipRow->setVisible(!chips.isEmpty());

    // Compares the resources and their order but not availability. If one of six folders goes
    // missing, the same six buttons stay and one is disabled; a renamed, added or moved resource
    // rebuilds the row. The size test comes first and keeps the index below within both lists.
    bool sameResources = chips.size() == m_shownChips.size();
    for (qsizetype i = 0; sameResources && i < chips.size(); ++i)
        sameResources = chips.at(i).resource == m_shownChips.at(i).resource;
    // Replaced even when the resources match, since the enabled flags may differ.
    m_shownChips = chips;
    if (!sameResources) {
        for (QToolButton *old : std::as_const(m_chipButtons)) {
            m_chipLayout->removeWidget(old);
            old->hide();
            // Deletion waits for the event loop because a redraw may be running inside this
            // button's own click, for instance when opening the resource changes the store. Hiding
            // it keeps the old chip off the screen until then.
            old->deleteLater();
        }
        m_chipButtons.clear();
        const QString styleSheet = chipStyleSheet();
        for (const ContinuityChip &chip : std::as_const(m_shownChips)) {
            auto *button = new QToolButton(m_chipRow);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setText(chip.resource.label);
            button->setToolTip(chip.resource.target);
            button->setFont(scaledFont(button->font(), 10));
            button->setIcon(symbolIcon(chip.symbol, OrvTheme::accent()));
            button->setIconSize(QSize(9, 9));
            button->setStyleSheet(styleSheet);
            // The click handler keeps its own copy, as m_shownChips is replaced by later redraws.
            const OrvWorkspaceResource resource = chip.resource;
            // The card stays up: the resource opens behind it.
            connect(button, &QToolButton::clicked, this,
                    [this, resource] {
                        if (m_openResource)
                            m_openResource(resource);
                    });
            // Before the trailing stretch.
            m_chipLayout->insertWidget(m_chipLayout->count() - 1, button);
            m_chipButtons.append(button);
        }
    }
    // Relies on one button per shown chip in the same order, which holds both after a rebuild and
    // when the buttons were kept.
    for (qsizetype i = 0; i < m_shownChips.size(); ++i)
        m_chipButtons.at(i)->setEnabled(m_shownChips.at(i).enabled);
    // The hint and the chip row may have appeared or gone, so the height is fitted again; the
    // width stays fixed at kWidth.
    adjustSize();
}

} // namespace orv

#include "moc_WorkspaceContinuityCard.cpp"
