/*
 * Lets the user edit the folder rules and look through past suggestions, on two tabs that share
 * one section of the layout. Rows and panel write to the store of the automation centre, and each
 * change to a rule is followed by a restart of the centre. The store's signals then lead back to
 * rebuild, which empties the section and fills it again for the current tab. Text typed in a row
 * stays in that row's draft until it is saved, while its switch is stored at once.
 */
#include "ui/explorer/FolderAutomationsView.h"

#include "files/FilePicking.h"

#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "config/ConfigStore.h"
#include "config/FolderAutomationStore.h"
#include "files/FilesSettings.h"
#include "files/FolderAutomationCenter.h"
#include "platform/DisplayFormat.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QDateTime>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

QLabel *automationSecondary(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    OrvTheme::setTextColor(label, OrvTheme::textSecondary());
    label->setWordWrap(true);
    return label;
}

QLabel *automationHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Empties a layout, nested ones included. Widgets are hidden at once so they do not show through
// the new content, but deleted only later, since one of them may be the button whose click led
// here. The layout items have no such tie and are deleted directly.
void clearAutomationLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout *inner = item->layout())
            clearAutomationLayout(inner);
        delete item;
    }
}

} // namespace

// ---- Rule row -------------------------------------------------------------------------

AutomationRow::AutomationRow(FolderAutomationCenter &center, const FolderAutomation &rule, QWidget *parent)
    : QWidget(parent), m_center(center), m_draft(rule)
{
    // A plain QWidget subclass paints no style sheet background without this attribute. The object
    // name in the selector keeps the background off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setObjectName(u"automationRow"_s);
    setStyleSheet(u"#automationRow { background: %1; border-radius: 8px; }"_s.arg(
        withAlpha(OrvTheme::surface(), 0.5).name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    m_switch = new QCheckBox(this);
    // Set before the connection, so that building a row does not write to the store.
    m_switch->setChecked(rule.isEnabled);
    connect(m_switch, &QCheckBox::toggled, this, &AutomationRow::setEnabledSwitch);
    top->addWidget(m_switch);
    m_name = new QLineEdit(rule.name, this);
    m_name->setPlaceholderText(localized("Nome"));
    // textEdited reports typing only, not setText, so filling a field from code leaves the draft
    // alone.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &t) { m_draft.name = t; });
    top->addWidget(m_name, 1);
    auto *trash = new QToolButton(this);
    trash->setIcon(symbolIcon(u"trash"_s, OrvTheme::red()));
    trash->setAutoRaise(true);
    connect(trash, &QToolButton::clicked, this, &AutomationRow::remove);
    top->addWidget(trash);
    column->addLayout(top);

    auto *folder = automationSecondary(rule.folderPath, this);
    folder->setWordWrap(false);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    folder->setFont(mono);
    column->addWidget(folder);

    auto *filters = new QHBoxLayout;
    filters->setSpacing(6);
    // The list is shown joined, as in "pdf, png", and parsed back by parsedExtensions. Unlike the
    // other fields, typing here does not change the draft; the parsed list enters it on save.
    m_extensions = new QLineEdit(rule.extensions.join(u", "_s), this);
    m_extensions->setPlaceholderText(localized("Extensões (pdf, png)"));
    m_extensions->setFixedWidth(160);
    filters->addWidget(m_extensions);
    m_contains = new QLineEdit(rule.nameContains, this);
    m_contains->setPlaceholderText(localized("Nome contém"));
    m_contains->setFixedWidth(140);
    connect(m_contains, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_draft.nameContains = t;
        refreshSummary();
    });
    filters->addWidget(m_contains);
    auto *kind = new QComboBox(this);
    kind->addItem(u"Propor onde arquivar"_s);
    kind->addItem(u"Só avisar"_s);
    // Index 1 stands for notify and 0 for proposeFiling. The handler below maps them back the same
    // way, so the order of the two items must not change alone.
    kind->setCurrentIndex(rule.suggestion == FolderAutomation::Suggestion::notify ? 1 : 0);
    kind->setFixedWidth(170);
    filters->addWidget(kind);
    filters->addStretch(1);
    column->addLayout(filters);

    m_destination = new QLineEdit(rule.destinationHint, this);
    m_destination->setPlaceholderText(localized("Sugerir arquivar em…"));
    // A destination matters only to a rule that proposes filing. Hiding the field does not clear
    // it, so the text survives a switch to notify and back, and is saved in either case.
    m_destination->setVisible(rule.suggestion == FolderAutomation::Suggestion::proposeFiling);
    connect(m_destination, &QLineEdit::textEdited, this, [this](const QString &t) { m_draft.destinationHint = t; });
    column->addWidget(m_destination);
    // Connected after the initial index is set and after m_destination exists, since the handler
    // uses that field.
    connect(kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_draft.suggestion = index == 1 ? FolderAutomation::Suggestion::notify : FolderAutomation::Suggestion::proposeFiling;
        m_destination->setVisible(index == 0);
    });

    auto *bottom = new QHBoxLayout;
    m_summary = automationSecondary({}, this);
    bottom->addWidget(m_summary, 1);
    auto *saveButton = new QPushButton(localized("Salvar"), this);
    connect(saveButton, &QPushButton::clicked, this, &AutomationRow::save);
    bottom->addWidget(saveButton);
    column->addLayout(bottom);
    // The summary follows what is typed, the extensions as "Salvar" would store them.
    connect(m_extensions, &QLineEdit::textEdited, this, &AutomationRow::refreshSummary);
    refreshSummary();
}

void AutomationRow::refreshSummary()
{
    // Works on a copy, so the extensions being typed do not reach m_draft before the user saves.
    FolderAutomation preview = m_draft;
    preview.extensions = parsedExtensions(m_extensions->text());
    m_summary->setText(localized("Dispara com: ") + preview.conditionSummary());
}

QStringList AutomationRow::parsedExtensions(const QString &text)
{
    // Splits at commas, trims spaces and tabs, and drops dots and empty pieces. For "pdf, .png, ,"
    // the pieces are "pdf", " .png" and " ", which leaves "pdf" and "png". Letter case and
    // duplicates are kept as typed.
    QStringList out;
    for (QString piece : text.split(u',', Qt::SkipEmptyParts)) {
        while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
            piece.remove(0, 1);
        while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
            piece.chop(1);
        piece.remove(u'.');
        if (!piece.isEmpty())
            out.append(piece);
    }
    return out;
}

void AutomationRow::setEnabledSwitch(bool enabled)
{
    // The draft follows the switch, so a later save does not bring back the old state. Only the
    // flag is sent to the store here; text not yet saved stays out of it.
    m_draft.isEnabled = enabled;
    m_center.store().setEnabled(enabled, m_draft.id);
    m_center.restart();
}

void AutomationRow::remove()
{
    // Both are taken out of the row first: the id because m_draft dies with the row, and the
    // centre because it is still needed for the restart after the removal. The reference binds to
    // the centre itself, not to the member.
    const QUuid id = m_draft.id;
    FolderAutomationCenter &center = m_center;
    center.store().remove(id); // may delete this row
    center.restart();
}

void AutomationRow::save()
{
    // The fields are read again rather than relying on the draft, which also catches text that was
    // set without typing. The switch and the kind of suggestion are already in the draft through
    // their own handlers.
    m_draft.extensions = parsedExtensions(m_extensions->text());
    m_draft.name = m_name->text();
    m_draft.nameContains = m_contains->text();
    m_draft.destinationHint = m_destination->text();
    // A local reference, as in remove, so the restart does not depend on the row after the store
    // has been changed.
    FolderAutomationCenter &center = m_center;
    center.store().upsert(m_draft);
    center.restart();
}

// ---- Panel ----------------------------------------------------------------------------

FolderAutomationsView::FolderAutomationsView(Services services, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_services(services), m_center(services.center), m_onClose(std::move(onClose))
{
    setObjectName(u"folderAutomations"_s);
    setMinimumSize(620, 440);
    // The folder choice is kept as a function that addRule calls, so the way of asking can be
    // replaced without touching addRule. An empty optional means that no folder was chosen.
    m_chooseFolder = [this](QWidget *parent) -> std::optional<QString> {
        OrvFilePickerRequest request;
        request.purpose = OrvFilePickerRequest::Purpose::openDirectories;
        request.title = localized("picker.context.automation.title");
        request.prompt = localized("picker.action.observe");
        return m_services.picker.runForOne(request, parent);
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(u"bolt.badge.clock"_s, 14, OrvTheme::accent(), devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(automationHeading(localized("Automações de pasta"), this));
    header->addStretch(1);
    m_rulesTab = new QPushButton(localized("Regras"), this);
    m_historyTab = new QPushButton(localized("Histórico"), this);
    // Auto-exclusive buttons with the same parent form a group, so checking one tab unchecks the
    // other.
    for (QPushButton *b : {m_rulesTab, m_historyTab}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setFixedWidth(90);
        header->addWidget(b);
    }
    m_rulesTab->setChecked(true);
    // clicked is emitted for the user's clicks but not by setChecked, so setShowsHistory can set
    // the tab's button without calling itself.
    connect(m_rulesTab, &QPushButton::clicked, this, [this] { setShowsHistory(false); });
    connect(m_historyTab, &QPushButton::clicked, this, [this] { setShowsHistory(true); });
    // The close button and its Escape shortcut exist only when the owner gave a way to close. A
    // view without the callback has neither.
    if (m_onClose) {
        auto *close = new QPushButton(localized("Fechar"), this);
        close->setShortcut(QKeySequence(Qt::Key_Escape));
        connect(close, &QPushButton::clicked, this, [this] { m_onClose(); });
        header->addWidget(close);
    }
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(12);

    m_unsaved = new QLabel(localized("automations.unsaved"), body);
    m_unsaved->setWordWrap(true);
    OrvTheme::setTextColor(m_unsaved, OrvTheme::orange());
    m_unsaved->setVisible(m_center.store().fileIsUnreadable());
    inner->addWidget(m_unsaved);

    m_enabled = new QCheckBox(localized("Observar pastas enquanto o app estiver aberto"), body);
    // The initial states of this box and the pause box are set before their connections, so
    // opening the view writes no setting and does not pause anything.
    m_enabled->setChecked(m_center.config().get(Settings::folderAutomationsEnabled));
    connect(m_enabled, &QCheckBox::toggled, this, &FolderAutomationsView::setWatching);
    inner->addWidget(m_enabled);
    m_pause = new QCheckBox(localized("Pausar agora"), body);
    m_pause->setChecked(m_center.isPaused());
    // Pausing has a meaning only while folders are watched, so the box is shown and hidden along
    // with the main switch.
    m_pause->setVisible(m_enabled->isChecked());
    connect(m_pause, &QCheckBox::toggled, this, [this](bool paused) { m_center.setPaused(paused); });
    inner->addWidget(m_pause);
    inner->addWidget(automationSecondary(
        localized("As automações apenas sugerem: a sugestão aparece na central de avisos e você decide. Nenhum "
                  "arquivo é movido, renomeado ou apagado automaticamente. Funciona só com o app aberto."),
        body));
    // This layout alone is emptied by rebuild. The switches and notes above it stay, and with them
    // their connections.
    m_section = new QVBoxLayout;
    m_section->setSpacing(8);
    inner->addLayout(m_section);
    inner->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // Queued because the change often starts in a row's own handler, which still has to restart
    // the centre; the row is replaced once that handler has returned. If the tab changes in
    // between, rebuild simply draws the tab that is current by then.
    connect(&m_center.store(), &FolderAutomationStore::automationsChanged, this, [this] {
        if (!m_showsHistory)
            QMetaObject::invokeMethod(this, &FolderAutomationsView::rebuild, Qt::QueuedConnection);
    });
    // Runs directly, even when the clear button started the change. The button survives its own
    // click because the clearing of the layout defers its deletion.
    connect(&m_center.store(), &FolderAutomationStore::historyChanged, this, [this] {
        if (m_showsHistory)
            rebuild();
    });
    // Follows the setting when it is changed elsewhere. Without the blocker, setChecked would emit
    // toggled and call setWatching, which would write the setting again in answer to its own
    // change.
    connect(&m_center.config(), &ConfigStore::changed, this, [this](const QString &key) {
        if (Settings::folderAutomationsEnabled.is(key)) {
            const bool on = m_center.config().get(Settings::folderAutomationsEnabled);
            const QSignalBlocker quiet(m_enabled);
            m_enabled->setChecked(on);
            m_pause->setVisible(on);
        }
    });
    connect(&m_center, &FolderAutomationCenter::stateChanged, this, [this] {
        // Blocked for the same reason: showing the centre's state must not send it back as a new
        // setPaused.
        const QSignalBlocker quiet(m_pause);
        m_pause->setChecked(m_center.isPaused());
    });
    rebuild();
}

// The setting is written before the centre is told to apply it. The box is set as well, so a call
// that does not come from the box leaves it in step; when the box was the caller, this changes
// nothing.
void FolderAutomationsView::setWatching(bool on)
{
    m_center.config().set(Settings::folderAutomationsEnabled, on);
    m_center.applySettings();
    m_pause->setVisible(on);
    const QSignalBlocker quiet(m_enabled);
    m_enabled->setChecked(on);
}

void FolderAutomationsView::setShowsHistory(bool history)
{
    // Set before rebuild, which reads it to choose the content. It also decides which of the
    // store's signals redraw the section.
    m_showsHistory = history;
    (history ? m_historyTab : m_rulesTab)->setChecked(true);
    rebuild();
}

QList<AutomationRow *> FolderAutomationsView::rows() const
{
    QList<AutomationRow *> out;
    // The section also holds the heading's layout and perhaps a label for an empty list. An item
    // that is a layout has no widget, and the cast turns null or another type into null, so only
    // rule rows remain.
    for (int i = 0; i < m_section->count(); ++i) {
        if (auto *row = qobject_cast<AutomationRow *>(m_section->itemAt(i)->widget()); row && !row->isHidden())
            out.append(row);
    }
    return out;
}

void FolderAutomationsView::rebuild()
{
    clearAutomationLayout(m_section);
    // The old button has just been marked for deletion, so the pointer is dropped. It stays null
    // on the rules tab and is set again only for the history.
    m_clearHistory = nullptr;
    // The section is a layout inside the scrolled body, and its parent widget is that body. New
    // widgets need it as their parent to scroll with the rest.
    QWidget *body = m_section->parentWidget();
    FolderAutomationStore &store = m_center.store();
    auto *head = new QHBoxLayout;
    if (!m_showsHistory) {
        head->addWidget(automationHeading(localized("Regras"), body));
        head->addStretch(1);
        auto *add = new QPushButton(localized("Nova regra"), body);
        connect(add, &QPushButton::clicked, this, &FolderAutomationsView::addRule);
        head->addWidget(add);
        m_section->addLayout(head);
        if (store.automations().isEmpty())
            m_section->addWidget(automationSecondary(localized("Nenhuma regra ainda."), body));
        for (const FolderAutomation &rule : store.automations())
            m_section->addWidget(new AutomationRow(m_center, rule, body));
        return;
    }
    head->addWidget(automationHeading(localized("O que já foi sugerido"), body));
    head->addStretch(1);
    m_clearHistory = new QPushButton(localized("Limpar histórico"), body);
    // With an empty history there is nothing to clear. The next historyChanged rebuilds the tab
    // and sets the button's state anew.
    m_clearHistory->setEnabled(!store.history().isEmpty());
    connect(m_clearHistory, &QPushButton::clicked, this, [this] { m_center.store().clearHistory(); });
    head->addWidget(m_clearHistory);
    m_section->addLayout(head);
    if (store.history().isEmpty())
        m_section->addWidget(automationSecondary(localized("Nada sugerido até agora."), body));
    for (const AutomationEvent &event : store.history()) {
        auto *entry = new QWidget(body);
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(6, 6, 6, 6);
        row->setSpacing(8);
        auto *bulb = new QLabel(entry);
        bulb->setPixmap(symbolPixmap(u"lightbulb"_s, 11, QColor(u"#e0b000"_s), devicePixelRatioF()));
        row->addWidget(bulb, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new QLabel(event.suggestion, entry));
        auto *where = automationSecondary(event.path + u" · "_s
                                    + DisplayFormat::abbreviatedDateTime(event.detectedAt),
                                entry);
        where->setWordWrap(false);
        where->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        texts->addWidget(where);
        row->addLayout(texts, 1);
        auto *openButton = new QPushButton(localized("Abrir"), entry);
        // Copied for the click handler, which runs long after the loop's event reference has
        // ended.
        const QString path = event.path;
        connect(openButton, &QPushButton::clicked, this, [this, path] { open(path); });
        row->addWidget(openButton);
        m_section->addWidget(entry);
    }
}

void FolderAutomationsView::addRule()
{
    const std::optional<QString> folder = m_chooseFolder ? m_chooseFolder(this) : std::nullopt;
    // Cancelling or an empty choice leaves the store unchanged.
    if (!folder || folder->isEmpty())
        return;
    QString path = *folder;
    // QFileInfo gives an empty file name for a path that ends in a slash, which would leave the
    // rule's name unfinished. "/home/ana/Docs//" becomes "/home/ana/Docs" and the rule is named
    // "Chegou algo em Docs". The size check keeps the root as "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // Fields not set here keep the defaults of FolderAutomation, to be edited in the rule's row.
    // The list is not rebuilt from here; it follows the store's automationsChanged.
    FolderAutomation rule;
    rule.id = QUuid::createUuid();
    rule.name = u"Chegou algo em "_s + QFileInfo(path).fileName();
    rule.folderPath = path;
    // Going through whole seconds drops the milliseconds, so the time is held to the second, in
    // UTC.
    rule.createdAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    m_center.store().upsert(rule);
    m_center.restart();
}

void FolderAutomationsView::open(const QString &path)
{
    // The tab opens on the folder that holds the file: for "/home/ana/Docs/a.pdf" that is
    // "/home/ana/Docs". The file itself is then handed over as the path to reveal.
    m_services.tabs.openTab(TabMode::explorer, QFileInfo(path).absolutePath(), false);
    m_services.panels.setPendingRevealPath(path);
    // Called last, since the owner may take the view down in this callback and no member is used
    // after it.
    if (m_onClose)
        m_onClose();
}

} // namespace orv

#include "moc_FolderAutomationsView.cpp"
