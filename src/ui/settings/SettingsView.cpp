/*
 * Shows one settings pane at a time beside a sidebar and a picker that both choose it. The current
 * pane is held in PanelState: the controls and the opener write it there, and its change signal
 * leads to showPane(), which discards the old pane and builds a new one. Values are loaded into
 * m_logic when the view comes on screen and saved when it leaves, so a pane has to be built after
 * the load to show them. API key fields are committed earlier, as soon as they lose the focus or
 * their pane is replaced.
 */
#include "ui/settings/SettingsView.h"

#include "app/HotKeyManager.h"
#include "app/PanelState.h"
#include "config/ConfigStore.h"
#include "config/SettingsOpener.h"
#include "models/SettingsPane.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "files/FilePicking.h"
#include "ui/settings/PermissionViews.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace orv {

namespace {

// Holds the pane's number on the rows that stand for one. Group headings have no value under this
// role, which is how the code below tells them apart.
constexpr int kPaneRole = Qt::UserRole + 1;

// The list of panes with room around its rows, as a sidebar has.
class PaneSidebar : public QListWidget {
public:
    explicit PaneSidebar(QWidget *parent) : QListWidget(parent) { setViewportMargins(8, 4, 8, 8); }
};

} // namespace

std::optional<QString> SettingsView::pickDefaultFolder(FilePicking &files, const QString &start, QWidget *parent)
{
    return files.runForOne(OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openDirectories,
                                                   .title = localized("picker.context.defaultFolder.title"),
                                                   .message = std::nullopt,
                                                   .prompt = localized("picker.action.choose"),
                                                   .initialDirectory = start,
                                                   .allowedContentTypes = {},
                                                   .allowsMultipleSelection = false,
                                                   .canCreateDirectories = true,
                                                   .suggestedName = std::nullopt},
                                 parent);
}

SettingsView::SettingsView(const Services &services, QWidget *parent)
    : QWidget(parent), m_services(services), m_logic(services.config)
{
    PermissionsManager::Probes probes;
    // The callback keeps the bare pointer, so the manager has to live for as long as m_permissions
    // may call it.
    if (HotKeyManager *keys = m_services.hotKeys)
        probes.afterAccessibilityChange = [keys] { keys->syncTap(); };
    m_permissions = std::make_unique<PermissionsManager>(services.persistence, std::move(probes));
    // The view works on its own copy: the pages added below do not reach the shared registry.
    if (m_services.pages)
        m_pages = *m_services.pages;
    // A page an area registered under the same id stays: the registry refuses the second.
    const auto own = [this](SettingsPane id, std::function<QWidget *()> make) {
        // The maker is kept only when the page was accepted. paneContent() relies on this: an
        // entry in m_ownPanes means that no other area supplied that pane.
        if (m_pages.add(SettingsPage::declared(id, {})))
            m_ownPanes.push_back(OwnPane{id, std::move(make)});
    };
    own(SettingsPane::providers, [this] { return providersContent(); });
    own(SettingsPane::general, [this] { return generalContent(); });
    own(SettingsPane::terminal, [this] { return terminalContent(); });
    own(SettingsPane::integration, [this] { return integrationContent(); });
    own(SettingsPane::permissions, [this]() -> QWidget * { return new PermissionsPaneView(*m_permissions, this); });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new PaneSidebar(this);
    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setFixedWidth(208);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(16, 16));
    m_sidebar->setAccessibleName(QStringLiteral("Configurações"));
    const int rowHeight = QFontMetrics(m_sidebar->font()).height() + 8;
    for (const SettingsPaneSection group : allCases<SettingsPaneSection>()) {
        const QList<const SettingsPage *> pages = m_pages.pages(group);
        if (pages.isEmpty())
            continue;
        auto *header = new QListWidgetItem(title(group), m_sidebar);
        // Without flags a heading can be neither selected nor reached with the arrow keys, so it
        // does not become a choice of pane.
        header->setFlags(Qt::NoItemFlags);
        QFont font = m_sidebar->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setWeight(QFont::DemiBold);
        header->setFont(font);
        header->setForeground(OrvTheme::textSecondary());
        header->setSizeHint(QSize(0, QFontMetrics(font).height() + 14));
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
        for (const SettingsPage *page : pages) {
            auto *item = new QListWidgetItem(symbolIcon(page->symbol), page->title, m_sidebar);
            item->setData(kPaneRole, int(page->id));
            item->setSizeHint(QSize(0, rowHeight));
        }
    }
    row->addWidget(m_sidebar);
    row->addWidget(dividerLine(Qt::Vertical, this));

    auto *detail = new QWidget(this);
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    m_detail->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    m_picker = new QComboBox(detail);
    m_picker->setAccessibleName(QStringLiteral("Seção"));
    m_picker->setMaximumWidth(260);
    // The same pages without headings, so an index here does not match a sidebar row. The two are
    // matched by pane number instead.
    for (const SettingsPage *page : m_pages.pages())
        m_picker->addItem(page->title, int(page->id));
    header->addWidget(m_picker);
    header->addStretch(1);
    m_detail->addLayout(header);
    m_detail->addWidget(dividerLine(Qt::Horizontal, detail));
    row->addWidget(detail, 1);

    PanelState &panels = m_services.panels;
    // The list reports a null item when nothing is current. The handler only records the choice;
    // showPane() follows from the signal connected below.
    connect(m_sidebar, &QListWidget::currentItemChanged, this, [&panels](QListWidgetItem *item) {
        if (item && item->data(kPaneRole).isValid())
            panels.setSettingsPane(SettingsPane(item->data(kPaneRole).toInt()));
    });
    // `activated` comes from the user's choice alone, not from setCurrentIndex() in showPane().
    connect(m_picker, &QComboBox::activated, this,
            [this, &panels](int index) { panels.setSettingsPane(SettingsPane(m_picker->itemData(index).toInt())); });
    connect(&panels, &PanelState::settingsPaneChanged, this, &SettingsView::showPane);
    SettingsOpener &opener = m_services.opener;
    connect(&opener, &SettingsOpener::openSettingsPane, this, [&panels, &opener](SettingsPane pane) {
        // The request is met here, so the pending copy is taken as well; otherwise the next
        // enter() would find it and switch to that pane again.
        panels.setSettingsPane(pane);
        (void)opener.takePendingPane();
    });
    // Another program may have taken a hot key while the application was in the back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_services.hotKeys)
            m_services.hotKeys->syncTap();
    });
    // Last, because it needs the sidebar, the picker and the detail column. m_logic is not loaded
    // yet, so enter() builds the pane again with the real values.
    showPane();
}

SettingsView::~SettingsView()
{
    // Destroyed while on screen (the window goes away with the application): the
    // values are saved as on any other way out.
    if (m_shown)
        leave();
}

// Can be null: showPane() clears both fields before it builds a pane.
QLineEdit *SettingsView::keyField(SettingsViewLogic::CredentialField field) const
{
    return field == SettingsViewLogic::CredentialField::openAI ? m_openAIKeyField : m_geminiKeyField;
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored from the taskbar shows its children again: nothing was hidden.
    if (!m_shown && !event->spontaneous())
        enter();
}

void SettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_shown && !event->spontaneous())
        leave();
}

// The load comes first because panes are built from its values. With a pending pane other than the
// current one, changing PanelState builds it; if the pending pane is already current there is no
// change to rely on, so showPane() is called directly. Without a launchAtLogin callback the
// setting loads as off.
void SettingsView::enter()
{
    m_shown = true;
    m_logic.load(m_services.launchAtLogin && m_services.launchAtLogin());
    PanelState &panels = m_services.panels;
    if (const std::optional<SettingsPane> pending = m_services.opener.takePendingPane();
        pending && *pending != panels.settingsPane()) {
        panels.setSettingsPane(*pending); // builds the pane
        return;
    }
    showPane(); // the loaded values
}

// Keys still being edited are committed before the save, and the providers are refreshed after it,
// so that they start from the stored values.
void SettingsView::leave()
{
    m_shown = false;
    m_logic.commitPendingCredentials();
    m_logic.save();
    // On the next turn: the tab container is swapping this view out right now, and
    // the tabs' change would reach it half done. The view may be gone by then; the
    // panels live as long as the tabs the change reaches.
    if (m_services.applyDefaultApprovalMode) {
        // Copied now, since the delayed call must not reach through this view.
        const ApprovalMode mode = m_logic.values().defaultApprovalMode;
        QTimer::singleShot(0, &m_services.panels,
                           [apply = m_services.applyDefaultApprovalMode, mode] { apply(mode); });
    }
    if (m_services.refreshProviders)
        m_services.refreshProviders();
}

// Rebuilds even when the pane is unchanged, as enter() needs after a load. The order matters:
// commit the old fields, forget them, match the selectors, then swap the widgets.
void SettingsView::showPane()
{
    const SettingsPane pane = m_services.panels.settingsPane();
    // Leaving a key field by switching panes commits it, as leaving it any other way.
    for (const auto field : {SettingsViewLogic::CredentialField::openAI, SettingsViewLogic::CredentialField::gemini}) {
        if (QLineEdit *edit = keyField(field)) {
            // Removed first, so that the focus lost when the old pane is hidden does not come back
            // through eventFilter().
            edit->removeEventFilter(this);
            if (edit->hasFocus())
                m_logic.commitKey(field);
        }
    }
    // The old fields die with their pane, so no pointer to them may remain. This has to precede
    // paneContent(), which may set new ones.
    m_openAIKeyField = m_geminiKeyField = nullptr;
    m_openAIFeedback = m_geminiFeedback = nullptr;

    {
        // Unblocked, setCurrentItem() would report a choice of pane and write to PanelState from
        // inside its own change.
        const QSignalBlocker sidebarBlocker(m_sidebar);
        const QSignalBlocker pickerBlocker(m_picker);
        // A pane without a page gives -1, which leaves the picker with no selection.
        m_picker->setCurrentIndex(m_picker->findData(int(pane)));
        for (int i = 0; i < m_sidebar->count(); ++i) {
            QListWidgetItem *item = m_sidebar->item(i);
            // The validity test matters: a heading's missing value converts to 0 and would match
            // the pane numbered 0.
            if (item->data(kPaneRole).isValid() && SettingsPane(item->data(kPaneRole).toInt()) == pane)
                m_sidebar->setCurrentItem(item);
        }
    }
    if (m_pane) {
        // Later: the request may come from a control of the pane being replaced.
        m_pane->hide();
        m_pane->deleteLater();
    }
    m_pane = paneContent(pane);
    m_pane->setObjectName(QStringLiteral("settingsPane.") + toRaw(pane));
    m_detail->addWidget(m_pane, 1);
    // A widget added to a parent already on screen starts hidden.
    m_pane->show();
}

// Returns a new widget on each call. The view's own makers go first, because their pages were
// declared without one. If another area registered `general`, own() was refused, the loop finds
// nothing and that page's maker is used. A missing page, maker or page context ends in the
// placeholder.
QWidget *SettingsView::paneContent(SettingsPane pane)
{
    for (const OwnPane &own : m_ownPanes) {
        if (own.id == pane)
            return own.make();
    }
    const SettingsPage *page = m_pages.find(pane);
    if (!page || !page->makePane || !m_services.pageContext)
        return comingSoon(pane);
    return page->makePane(m_services.pageContext(this));
}

QWidget *SettingsView::comingSoon(SettingsPane pane)
{
    auto *scroll = new SettingsScroll(this);
    auto *section = new SettingsSection(title(pane), icon(pane), QString(), scroll->widget());
    section->content()->addWidget(
        SettingsStyle::label(QStringLiteral("Em breve."), 12, OrvTheme::textSecondary(), section));
    scroll->column()->addWidget(section);
    return scroll;
}

// The feedback is refreshed after the commit so that it reflects the outcome.
void SettingsView::commitKey(SettingsViewLogic::CredentialField field)
{
    m_logic.commitKey(field);
    refreshCredentialFeedback(field);
    if (m_services.refreshProviders)
        m_services.refreshProviders();
}

// Commits a key when its field really loses the focus: Tab or a click elsewhere does, switching to
// another window does not.
bool SettingsView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The window or a popup took the keyboard: the field still has the focus.
        const bool left = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (left && watched == m_openAIKeyField)
            commitKey(SettingsViewLogic::CredentialField::openAI);
        else if (left && watched == m_geminiKeyField)
            commitKey(SettingsViewLogic::CredentialField::gemini);
    }
    // The event is passed on, so the field still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

} // namespace orv

#include "moc_SettingsView.cpp"
