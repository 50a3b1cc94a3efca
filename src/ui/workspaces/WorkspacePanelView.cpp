/*
 * Lays out the workspace panel: the list on the left, the selected workspace's detail beside it
 * and a footer for saving. Everything shown derives from the store, the active workspace id and
 * m_selectedId, and a change to any of them runs redraw(), which refreshes the list, the detail
 * and the update button. User actions do not edit widgets for their result; they change one of
 * those three sources and let the redraw follow. Row buttons and the detail view are reused while
 * their ids match and replaced otherwise.
 */
#include "ui/workspaces/WorkspacePanelView.h"

#include "app/TabOperations.h"
#include "app/WorkspaceState.h"
#include "config/OrvWorkspaceStore.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/workspaces/WorkspaceDetailView.h"
#include "ui/workspaces/WorkspaceStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orv {

// One workspace of the list: a flat button over the whole row whose label is the
// workspace's symbol, name and subtitle; the selected row has a tinted background.
class WorkspacePanelView::RowButton : public QAbstractButton {
public:
    explicit RowButton(QWidget *parent) : QAbstractButton(parent)
    {
        // Reachable with Tab, but a click does not take the keyboard focus away from a text field.
        setFocusPolicy(Qt::TabFocus);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(8);
        m_icon = new QLabel(this);
        line->addWidget(m_icon);
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(1);
        m_name = WorkspaceStyle::label(QString(), 12, QFont::Medium, OrvTheme::textPrimary(), this);
        texts->addWidget(m_name);
        m_subtitle = new ElidedLabel(QString(), Qt::ElideRight, 1, this);
        m_subtitle->setFont(scaledFont(m_subtitle->font(), 10));
        OrvTheme::setTextColor(m_subtitle, OrvTheme::textSecondary());
        m_subtitle->setMinimumWidth(20);
        texts->addWidget(m_subtitle);
        line->addLayout(texts, 1);
        // The labels only draw: every click lands on the button.
        for (QWidget *child : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_name),
                               static_cast<QWidget *>(m_subtitle)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Called for new and reused buttons alike, so it has to set everything that depends on the
    // row. The update() is needed because the selection tint is painted from m_row and no child
    // widget changes when only that flag does.
    void setRow(const WorkspacePanelRow &row)
    {
        m_row = row;
        m_icon->setPixmap(
            symbolPixmap(row.icon, 12, row.isActive ? OrvTheme::green() : OrvTheme::accent(), devicePixelRatioF()));
        m_name->setText(row.name);
        m_subtitle->setFullText(row.subtitle);
        // The button has no text of its own, only child labels, so assistive tools need the name
        // set explicitly.
        setAccessibleName(row.name);
        update();
    }
    const WorkspacePanelRow &row() const { return m_row; }

protected:
    // Paints only the tint; the labels are child widgets and draw themselves on top of it.
    void paintEvent(QPaintEvent *) override
    {
        if (!m_row.isSelected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, withAlpha(OrvTheme::accent(), 0.12));
    }
    // The size is that of the laid-out labels, since the button itself has no text or icon to
    // measure.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

private:
    WorkspacePanelRow m_row;
    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    ElidedLabel *m_subtitle = nullptr;
};

// Widgets are created before the first redraw(), which uses the rows layout, the empty-list label,
// the detail stack and the update button. The store and active-id signals are connected last for
// the same reason.
WorkspacePanelView::WorkspacePanelView(const WorkspaceDetailView::Services &services, std::function<void()> onClose,
                                       QWidget *parent)
    : QWidget(parent), m_services(services), m_store(services.store), m_onClose(std::move(onClose))
{
    setMinimumSize(kMinimumSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(8);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(symbolPixmap(QString::fromLatin1(WorkspacePanelLogic::kSymbol), 14, OrvTheme::accent(),
                                   devicePixelRatioF()));
    header->addWidget(symbol);
    header->addWidget(
        WorkspaceStyle::label(QStringLiteral("Workspaces"), 13, QFont::DemiBold, OrvTheme::textPrimary(), this));
    header->addWidget(WorkspaceStyle::label(QStringLiteral("Retomar reabre abas e recursos. Nenhum comando roda sozinho."),
                                            11, QFont::Normal, OrvTheme::textSecondary(), this));
    header->addStretch(1);
    m_closeButton = WorkspaceStyle::button(QStringLiteral("Fechar"), this);
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(m_closeButton);
    column->addLayout(header);
    // Escape only while the focus is in the panel: elsewhere in the window it may
    // belong to a shell.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // Goes through the button's click, so Escape and "Fechar" share one way out.
    connect(escape, &QShortcut::activated, m_closeButton, &QPushButton::click);

    column->addWidget(dividerLine(Qt::Horizontal, this));

    // Body: the list, a line, the detail.
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *listScroll = new QScrollArea(this);
    listScroll->setFixedWidth(250);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(listScroll);
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(6, 6, 6, 6);
    listColumn->setSpacing(2);
    // The rows get a layout of their own, so rebuilding them leaves the empty-list label and the
    // stretch below in place.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    listColumn->addLayout(m_rowsLayout);
    // Its parent widget is also where redrawList() creates the row buttons, so the label has to
    // stay inside the list widget.
    m_emptyListLabel = WorkspaceStyle::label(QStringLiteral("Nenhum workspace ainda. Salve as abas atuais abaixo."),
                                             11, QFont::Normal, OrvTheme::textSecondary(), list);
    m_emptyListLabel->setWordWrap(true);
    m_emptyListLabel->setContentsMargins(10, 10, 10, 10);
    listColumn->addWidget(m_emptyListLabel);
    listColumn->addStretch(1);
    listScroll->setWidget(list);
    body->addWidget(listScroll);
    body->addWidget(dividerLine(Qt::Vertical, this));

    auto *detailArea = new QWidget(this);
    // Holds the empty page for good and at most one detail view next to it; redrawDetail() picks
    // which is current.
    m_detailStack = new QStackedLayout(detailArea);
    m_emptyDetail = new QWidget(detailArea);
    auto *emptyColumn = new QVBoxLayout(m_emptyDetail);
    emptyColumn->setSpacing(6);
    emptyColumn->addStretch(1);
    auto *emptySymbol = new QLabel(m_emptyDetail);
    emptySymbol->setPixmap(symbolPixmap(QString::fromLatin1(WorkspacePanelLogic::kEmptySymbol), 26,
                                        withAlpha(OrvTheme::textSecondary(), 0.4),
                                        devicePixelRatioF()));
    emptyColumn->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(WorkspaceStyle::label(QStringLiteral("Escolha um workspace"), 12, QFont::Normal,
                                                 OrvTheme::textSecondary(), m_emptyDetail),
                           0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_detailStack->addWidget(m_emptyDetail);
    body->addWidget(detailArea, 1);
    column->addLayout(body, 1);

    column->addWidget(dividerLine(Qt::Horizontal, this));

    m_saveError = new QLabel(this);
    // The message comes from an error, and any markup characters in it should appear literally.
    m_saveError->setTextFormat(Qt::PlainText);
    m_saveError->setWordWrap(true);
    m_saveError->setContentsMargins(10, 8, 10, 0);
    OrvTheme::setTextColor(m_saveError, OrvTheme::red());
    m_saveError->hide();
    column->addWidget(m_saveError);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->setSpacing(8);
    m_newName = new QLineEdit(this);
    m_newName->setPlaceholderText(QStringLiteral("Nome do novo workspace"));
    m_newName->setFixedWidth(240);
    // Return saves whether or not the button is enabled; a blank name saves nothing.
    connect(m_newName, &QLineEdit::returnPressed, this, &WorkspacePanelView::saveCurrent);
    // The handler uses m_saveButton, which is created a few lines further down; the text must not
    // be changed before that.
    connect(m_newName, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_saveButton->setEnabled(WorkspacePanelLogic::canSave(text));
        // Typing the next name dismisses the message of the last save. An empty text leaves it
        // alone, so clearing the field does not hide it.
        if (!text.isEmpty())
            m_saveError->hide();
    });
    footer->addWidget(m_newName);
    m_saveButton = WorkspaceStyle::button(QStringLiteral("Salvar abas atuais"), this);
    // An untouched field sends no textChanged, so the starting state is set by hand to match its
    // empty name.
    m_saveButton->setEnabled(false);
    connect(m_saveButton, &QPushButton::clicked, this, &WorkspacePanelView::saveCurrent);
    footer->addWidget(m_saveButton);
    footer->addStretch(1);
    m_updateButton = WorkspaceStyle::button(QStringLiteral("Atualizar workspace ativo com as abas de agora"), this);
    connect(m_updateButton, &QPushButton::clicked, this, [this] { m_services.tabs.syncActiveWorkspaceTabs(); });
    footer->addWidget(m_updateButton);
    column->addLayout(footer);

    // Both signals lead to a full redraw: the store decides which rows and detail exist, while the
    // active id decides the green symbol and, together with the store, whether the update button
    // is shown.
    connect(&m_store, &OrvWorkspaceStore::workspacesChanged, this, &WorkspacePanelView::redraw);
    connect(&m_services.workspaces, &WorkspaceState::activeWorkspaceIdChanged, this, &WorkspacePanelView::redraw);
    redraw();
}

WorkspacePanelView::~WorkspacePanelView() = default;

// Accepts an id that is not stored, or none; no row is then tinted and the detail area shows its
// empty page. Choosing the id already selected is harmless, as the redraw reuses the existing
// widgets.
void WorkspacePanelView::select(const std::optional<QUuid> &id)
{
    m_selectedId = id;
    redraw();
}

// Reached from both Return and the button. The save itself may already redraw the panel through
// the store's signal, still with the old selection; select() then moves it to the new workspace.
void WorkspacePanelView::saveCurrent()
{
    const std::optional<QUuid> saved = WorkspacePanelLogic::saveCurrent(m_services.tabs, m_newName->text());
    // Nothing was saved, so the typed name, the selection and any earlier message stay as they
    // are.
    if (!saved)
        return;
    // Clearing also disables the save button through textChanged.
    m_newName->clear();
    select(saved);
    // Asked only after the save, since the store's answer reflects how writing went. The workspace
    // is selected even when there is an error, because it still exists for this run.
    const std::optional<QString> error = WorkspacePanelLogic::saveError(m_store);
    m_saveError->setText(error.value_or(QString()));
    m_saveError->setVisible(error.has_value());
}

// Copied one by one because a list of RowButton pointers does not convert to a list of base-class
// pointers.
QList<QAbstractButton *> WorkspacePanelView::rowButtons() const
{
    QList<QAbstractButton *> buttons;
    for (RowButton *button : m_rowButtons)
        buttons.append(button);
    return buttons;
}

void WorkspacePanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; the user's selection survives those. When the program shows the panel, the
    // selection starts over.
    if (!event->spontaneous())
        select(WorkspacePanelLogic::firstSelection(m_services.workspaces.activeWorkspaceId(), m_store.workspaces()));
}

// The update button depends on both the active id and the store, so it is decided again on each
// redraw.
void WorkspacePanelView::redraw()
{
    redrawList();
    redrawDetail();
    m_updateButton->setVisible(
        WorkspacePanelLogic::showsUpdateButton(m_services.workspaces.activeWorkspaceId(), m_store));
}

// Row buttons are kept when the ids and their order are unchanged, so a rename or a new selection
// only refreshes their contents. When the ids differ, all buttons are replaced. With buttons for A
// and B, for example, a new C in front makes 3 rows against 2 buttons and rebuilds the list; a
// changed name of B does not.
void WorkspacePanelView::redrawList()
{
    const QList<OrvWorkspace> workspaces = m_store.workspaces();
    m_shownRows = WorkspacePanelLogic::rows(workspaces, m_services.workspaces.activeWorkspaceId(), m_selectedId);
    m_emptyListLabel->setVisible(workspaces.isEmpty());

    // The sizes are compared first, which keeps the index valid in both lists during the loop.
    bool sameWorkspaces = m_shownRows.size() == m_rowButtons.size();
    for (qsizetype i = 0; sameWorkspaces && i < m_shownRows.size(); ++i)
        sameWorkspaces = m_rowButtons.at(i)->row().id == m_shownRows.at(i).id;
    if (!sameWorkspaces) {
        // Later, not now: the click being handled may come from one of these rows.
        for (RowButton *old : std::as_const(m_rowButtons)) {
            m_rowsLayout->removeWidget(old);
            // Hidden right away, since the old button lives on until the event loop runs and would
            // otherwise show beside its replacement.
            old->hide();
            old->deleteLater();
        }
        m_rowButtons.clear();
        QWidget *list = m_emptyListLabel->parentWidget();
        for (const WorkspacePanelRow &row : std::as_const(m_shownRows)) {
            auto *button = new RowButton(list);
            // The handler needs its own copy of the id, because row refers into m_shownRows, which
            // the next redraw replaces.
            const QUuid id = row.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { select(id); });
            m_rowsLayout->addWidget(button);
            m_rowButtons.append(button);
        }
    }
    // Both lists have the same length and order here, whether the buttons were kept or rebuilt.
    for (qsizetype i = 0; i < m_shownRows.size(); ++i)
        m_rowButtons.at(i)->setRow(m_shownRows.at(i));
}

// The detail view is replaced only when the selected id changes or is no longer stored. For the
// same id it is kept and given the new value, because a new view would start from the stored texts
// and lose what is being typed.
void WorkspacePanelView::redrawDetail()
{
    // Looked up afresh on each redraw, so a selected workspace that was deleted gives none here
    // even though m_selectedId still holds its id.
    const std::optional<OrvWorkspace> selected = m_selectedId ? m_store.workspace(*m_selectedId) : std::nullopt;
    if (m_detail && (!selected || m_detail->workspaceId() != selected->id)) {
        // Later, not now: the click being handled may come from the old detail view.
        m_detailStack->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
        // The old view still exists until the event loop deletes it, so the pointer is cleared
        // now; the code below takes a set pointer to mean a view that can be reused.
        m_detail = nullptr;
    }
    // Covers no selection as well as an id without a stored workspace.
    if (!selected) {
        m_detailStack->setCurrentWidget(m_emptyDetail);
        return;
    }
    if (m_detail) {
        m_detail->setWorkspace(*selected);
        return;
    }
    // Shares the parent of the empty page, the widget that carries the stack. A new layout entry
    // does not become current by itself when another page is shown, hence the explicit switch
    // below.
    m_detail = new WorkspaceDetailView(m_services, *selected, m_emptyDetail->parentWidget());
    m_detailStack->addWidget(m_detail);
    m_detailStack->setCurrentWidget(m_detail);
}

} // namespace orv

#include "moc_WorkspacePanelView.cpp"
