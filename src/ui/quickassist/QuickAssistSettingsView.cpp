/*
 * Builds a scrolling column of cards and keeps it in step with the configuration and three Quick
 * Assist stores. load() fills m_values from them and refreshAll() pushes the values into the
 * widgets. Switches and menus write at once, while typed text waits for one of three timers and is
 * flushed before a reload, a hide, a change of edited item or destruction. Store signals run the
 * refresh methods again, and m_loading tells these whether they may overwrite text editors.
 * Dialogs pass through setSheet(), and their results return through the stores.
 */
#include "ui/quickassist/QuickAssistSettingsView.h"

#include "ai/ProviderAvailability.h"
#include "ai/ProviderAvailabilityService.h"
#include "app/AreaServices.h"
#include "app/HotKeyManager.h"
#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "config/StoreWriter.h"
#include "platform/AtSpiReader.h"
#include "platform/Error.h"
#include "platform/Graphemes.h"
#include "quickassist/QuickAssistFraming.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistTypes.h"
#include "ui/base/KeyMapping.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/AccessibilityRepairCard.h"
#include "ui/quickassist/QuickAssistSettingsSheets.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsViewLogic.h"
#include "ui/settings/ShortcutRecorderView.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace orv {

namespace SettingsLogic = QuickAssistSettingsLogic;

namespace {

// Takes every item out of the layout; widgets go on a later turn (the button being
// handled may be one of them).
void clearPaneColumn(QLayout *layout)
{
    // takeAt() hands the item over to us. Deleting a widget's item does not delete the widget, so
    // the widget is scheduled separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden right away, because otherwise the old row would stay visible beside its
            // replacement until the deferred deletion runs.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // A nested layout is its own item, so it is emptied first and then freed by the delete
            // below. Without the recursion its widgets would stay behind in the parent.
            clearPaneColumn(inner);
        }
        delete item;
    }
}

QLabel *paneCaption(const QString &text, QWidget *parent)
{
    QLabel *l = SettingsStyle::label(text, 11, OrvTheme::textSecondary(), parent);
    l->setWordWrap(true);
    return l;
}

QLabel *paneWarning(QWidget *parent)
{
    QLabel *l = SettingsStyle::label(QString(), 11, OrvTheme::orange(), parent);
    l->setWordWrap(true);
    return l;
}

// The height is fixed, not a minimum: 72 gives 96 pixels and 110 gives 134.
QPlainTextEdit *paneEditor(int minimumHeight, QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setFont(scaledFont(editor->font(), 12));
    // A few lines over the minimum; longer text scrolls inside.
    editor->setFixedHeight(minimumHeight + 24);
    editor->setTabChangesFocus(true);
    return editor;
}

QComboBox *paneMenu(QWidget *parent, int width = SettingsLogic::kFieldWidth)
{
    auto *box = new QComboBox(parent);
    box->setFixedWidth(width);
    return box;
}

// A value over its caption.
QWidget *paneMetric(const QString &value, const QString &label, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(SettingsStyle::label(value, 13, OrvTheme::textPrimary(), cell, 600));
    column->addWidget(SettingsStyle::label(label, 10, OrvTheme::textSecondary(), cell));
    return cell;
}

// Returns a layout without a parent, to be added by the caller; the cells already belong to
// parent. The closing stretch keeps them packed to the left.
QHBoxLayout *paneFigures(const QList<SettingsLogic::Figure> &figures, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    for (const SettingsLogic::Figure &f : figures)
        row->addWidget(paneMetric(f.value, f.label, parent));
    row->addStretch(1);
    return row;
}

QLabel *customMarker(QWidget *parent)
{
    return SettingsStyle::label(QStringLiteral("Personalizado"), 10, OrvTheme::accent(), parent, 600);
}

// The argument must really be a SettingsStyle::Switch, since the cast is unchecked. Signals are
// blocked so that showing a stored value does not run the toggled handler, which would write the
// setting again and, for some switches, touch the hot keys.
void setSwitch(QWidget *toggle, bool on)
{
    auto *box = static_cast<SettingsStyle::Switch *>(toggle);
    const QSignalBlocker blocker(box);
    box->setChecked(on);
}

// Data that no item carries gives index -1 and leaves the box without a selection.
void selectPaneItem(QComboBox *box, const QVariant &data)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(data));
}

} // namespace

// Collects what the view needs from the running application. The initialiser is positional, so its
// order must match the fields of Environment. The accessibility and capture entries are functions
// rather than values, which lets the view ask again later. The stores must outlive the view,
// because its destructor may still write to them.
QuickAssistSettingsView::Environment QuickAssistSettingsView::sharedEnvironment(ConfigStore &config,
                                                                                const AreaServices &areas,
                                                                                HotKeyManager *hotKeys,
                                                                                ProviderAvailability *availability)
{
    return Environment{config,
                       areas.quickAssistProfiles(),
                       areas.quickAssistMetrics(),
                       areas.quickAssistOutcomes(),
                       availability,
                       hotKeys,
                       [] { return AtSpiReader::isEnabled(); },
                       [] { AtSpiReader::setEnabled(true); },
                       // The screen is read from the X11 root window; a Wayland session has none to read.
                       [] { return QGuiApplication::platformName() == QStringLiteral("xcb"); },
                       &config.store().writer()};
}

// The timers take m_env.timers, so m_env has to be declared before them in the class. The
// parameter itself has already been moved from by then. Each timer is bound to the one method that
// writes its text.
QuickAssistSettingsView::QuickAssistSettingsView(Environment environment, QWidget *parent)
    : QWidget(parent), m_env(std::move(environment)), m_styleTimer(this, [this] { writeStyle(); }, m_env.timers),
      m_promptTimer(this, [this] { writePrompt(); }, m_env.timers),
      m_followUpTimer(this, [this] { persistFollowUpDraft(); }, m_env.timers)
{
    setObjectName(QStringLiteral("quickAssistSettings"));
    // Without a probe the view assumes access is granted, which keeps the repair card hidden.
    m_accessibilityTrusted = m_env.accessibilityTrusted ? m_env.accessibilityTrusted() : true;
    for (DelayTimer *timer : {&m_styleTimer, &m_promptTimer, &m_followUpTimer})
        timer->setInterval(std::chrono::milliseconds(typingPauseMs()));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new SettingsScroll(this);
    outer->addWidget(scroll);
    QVBoxLayout *column = scroll->column();
    QWidget *page = scroll->widget();

    // Added before the cards, so a failure appears at the top of the page. It takes no room until
    // showFailure() makes it visible.
    m_failure = paneWarning(page);
    m_failure->setObjectName(QStringLiteral("quickAssistFailure"));
    m_failure->hide();
    column->addWidget(m_failure);

    // The section functions run as arguments, so their content exists before the frame around it.
    // It is first parented to the view and moves into the section when added to that layout.
    const auto card = [&](const QString &title, const QString &symbol, const QString &text, QWidget *content) {
        auto *section = new SettingsSection(title, symbol, text, page);
        section->content()->addWidget(content);
        column->addWidget(section);
    };
    card(QStringLiteral("Atalho e permissões"), QStringLiteral("keyboard"),
         KeyMapping::nativeShortcutText(QStringLiteral("⌥⌘K abre o painel sobre o app da frente. Requer "
                                                       "Acessibilidade; o recorte da tela requer Gravação de Tela.")),
         shortcutSection());
    card(QStringLiteral("Modelo"), QStringLiteral("cpu"),
         QStringLiteral("Independente do modelo do agente. Modelos de raciocínio e os que exigem a Responses API não "
                        "fazem streaming e deixam o painel em silêncio."),
         modelSection());
    card(QStringLiteral("Comportamento"), QStringLiteral("slider.horizontal.3"),
         QStringLiteral("O que o painel faz ao abrir, quanto contexto sai da máquina e o que ele recusa em silêncio."),
         behaviorSection());
    card(QStringLiteral("Estilo de escrita"), QStringLiteral("text.quote"),
         QStringLiteral("Vale em toda reescrita. O perfil de um aplicativo vence o estilo geral quando os dois "
                        "discordam."),
         styleSection());
    card(QStringLiteral("Prompts das ações"), QStringLiteral("text.badge.star"),
         QStringLiteral("O texto que o modelo recebe em Corrigir, Melhorar, Responder e no resto. Restaurar volta ao "
                        "padrão do app."),
         promptsSection());
    card(QStringLiteral("Suas ações"), QStringLiteral("wand.and.rays"),
         QStringLiteral("Aparecem em “Mais” no painel, à frente das ações de fábrica. Use para o que você pede toda "
                        "hora — “texto para o CEO”, “resposta comercial”."),
         customActionsSection());
    card(QStringLiteral("Sugestões depois do resultado"), QStringLiteral("text.bubble"),
         QStringLiteral("Os chips “Mais curto”, “Mais executivo”, “Outra versão”. O rótulo é o que aparece no "
                        "painel; o prompt é o que o modelo recebe."),
         suggestionsSection());
    card(QStringLiteral("Qualidade das sugestões"), QStringLiteral("hand.thumbsup"),
         QStringLiteral("Enviar sem editar é boa. Substituir ou editar antes é ajustou. “Não foi útil” no painel é o "
                        "único não. Os exemplos ficam neste computador."),
         qualitySection());
    column->addStretch(1);

    // One signal covers everything in the profile store, so all four parts are refreshed.
    // m_loading is false when typed text has just been written, so rows, menus and markers are
    // updated while the editors keep their text and caret.
    connect(&m_env.profiles, &QuickAssistProfileStore::changed, this, [this] {
        refreshProfiles();
        refreshCustomActions();
        refreshPrompt();
        refreshFollowUp();
    });
    connect(&m_env.metrics, &QuickAssistMetricsStore::changed, this, &QuickAssistSettingsView::refreshMetrics);
    connect(&m_env.outcomes, &QuickAssistOutcomeStore::changed, this, &QuickAssistSettingsView::refreshQuality);
    // Availability may be null; the model list is then rebuilt only by load() or a change of
    // provider.
    if (m_env.availability)
        connect(m_env.availability, &ProviderAvailability::changed, this, &QuickAssistSettingsView::refreshModel);
    if (m_env.writer) {
        connect(m_env.writer, &StoreWriter::writeFailed, this, [this](const Error &error) {
            // The writer also reports failures of other files, so only errors that name
            // "quick-assist" in the message or the detail are shown here. A detail containing
            // "quick-assist-profile.json" matches even if the message does not mention it.
            if (error.message.contains(QStringLiteral("quick-assist")) || error.detail.contains(QStringLiteral("quick-assist")))
                showFailure(error.message);
        });
    }
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshAccessibility();
    });
    // Has to come after all the cards are built, since refreshAll() uses widgets from every one of
    // them.
    load();
}

// Text typed within the last pause would otherwise vanish with its timer. The flush belongs in the
// destructor body, where the timers, the drafts and the child widgets still exist, because a write
// can make a store signal changed and so run the refresh methods.
QuickAssistSettingsView::~QuickAssistSettingsView()
{
    flushPendingText();
}

// Reloads on each show, so changes made elsewhere while the pane was hidden appear.
void QuickAssistSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

// Leaving the pane counts as the end of typing: pending text is written now instead of when the
// timer runs out.
void QuickAssistSettingsView::hideEvent(QHideEvent *event)
{
    flushPendingText();
    QWidget::hideEvent(event);
}

// An active timer means text that is not yet written. Each one is stopped before its write so that
// the same draft is not written a second time later. With no timer active this does nothing, so it
// can be called at any point.
void QuickAssistSettingsView::flushPendingText()
{
    if (m_styleTimer.isActive()) {
        m_styleTimer.stop();
        writeStyle();
    }
    if (m_promptTimer.isActive()) {
        m_promptTimer.stop();
        writePrompt();
    }
    if (m_followUpTimer.isActive()) {
        m_followUpTimer.stop();
        persistFollowUpDraft();
    }
}

// Cuts by grapheme rather than by code unit, so a character built from several code points, such
// as a combined emoji, is not split at the limit. The draft in m_values is left uncut.
void QuickAssistSettingsView::writeStyle()
{
    // The store keeps at most its limit; the editor keeps what was typed.
    m_env.profiles.setPersonalStyle(Graphemes::prefix(m_values.personalStyle, QuickAssistProfileStore::kMaxStyle));
}

// Writes only if the draft differs from the text in force. Typing a word and deleting it again
// within the pause leaves both equal, so an untouched default does not become a custom prompt. The
// draft is stored under m_editingAction, so this must run before that changes.
void QuickAssistSettingsView::writePrompt()
{
    if (m_values.actionDraft != m_env.profiles.resolvedInstruction(m_editingAction))
        m_env.profiles.setInstruction(m_values.actionDraft, m_editingAction);
}

// Brings the whole pane back to the stored state. The flush comes first because m_values is
// replaced right after it, and a draft still waiting on a timer would be lost.
void QuickAssistSettingsView::load()
{
    flushPendingText();
    m_values = SettingsLogic::load(m_env.config, m_env.profiles, m_editingAction, m_editingFollowUpID);
    if (m_env.accessibilityTrusted)
        m_accessibilityTrusted = m_env.accessibilityTrusted();
    QStringList unreadable;
    // The first half of each pair is the "unreadable" flag of a store, despite the name it is
    // bound to; the second is the file name for the message.
    for (const auto &[store, name] : {std::pair{m_env.profiles.fileIsUnreadable(), QStringLiteral("quick-assist-profile.json")},
                                      std::pair{m_env.outcomes.fileIsUnreadable(), QStringLiteral("quick-assist-outcomes.json")}}) {
        if (store)
            unreadable.append(name);
    }
    // The names are joined into one message: with both files unreadable it lists
    // "quick-assist-profile.json, quick-assist-outcomes.json".
    if (!unreadable.isEmpty())
        showFailure(QStringLiteral("Não consegui ler %1; o arquivo fica como está e as mudanças desta sessão não são "
                                   "salvas nele.")
                        .arg(unreadable.join(QStringLiteral(", "))));
    refreshAll();
}

// Shared by unreadable files and failed writes; a newer message replaces the older one.
void QuickAssistSettingsView::showFailure(const QString &text)
{
    m_failure->setText(text);
    m_failure->show();
}

// While m_loading is set, the refresh methods may put stored text into the editors, and the
// editors' textChanged handlers return early. Without it, filling an editor would start its timer
// and write the loaded text back. The metrics have no call of their own here because
// refreshBehavior() ends with them.
void QuickAssistSettingsView::refreshAll()
{
    m_loading = true;
    refreshAccessibility();
    refreshShortcut();
    refreshModel();
    refreshBehavior();
    refreshProfiles();
    refreshPrompt();
    refreshCustomActions();
    refreshFollowUp();
    refreshQuality();
    m_loading = false;
}

// ---- Card 1: hot keys and permissions ---------------------------------------------------

QWidget *QuickAssistSettingsView::shortcutSection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // A holder around the card gives refreshAccessibility() one widget to show or hide, together
    // with its margins.
    m_repairHolder = new QWidget(box);
    auto *repairColumn = new QVBoxLayout(m_repairHolder);
    repairColumn->setContentsMargins(0, 0, 0, 0);
    m_repairCard = new AccessibilityRepairCard(
        AccessibilityRepairCard::Actions{m_env.enableAccessibility, m_env.hotKeys,
                                         [this] {
                                             // The probe is asked again first, because
                                             // refreshAccessibility() looks only at the remembered
                                             // flag.
                                             if (m_env.accessibilityTrusted)
                                                 m_accessibilityTrusted = m_env.accessibilityTrusted();
                                             refreshAccessibility();
                                         }},
        m_repairHolder);
    repairColumn->addWidget(m_repairCard);
    column->addWidget(m_repairHolder);

    auto *enabled = new SettingsStyle::Switch(QStringLiteral("Ativar Quick Assist"), box);
    m_enabledSwitch = enabled;
    // Stores the choice and applies it to the running hot key at once. Without a hot key manager
    // the setting is still saved. Only the id "quickAssist" is passed on; the screen-reading key
    // has its own switch and handler below.
    connect(enabled, &QCheckBox::toggled, this, [this](bool on) {
        m_values.enabled = on;
        m_enabledPart->setVisible(on);
        m_env.config.set(Settings::quickAssistEnabled, on);
        if (m_env.hotKeys)
            m_env.hotKeys->setEnabled(on, QStringLiteral("quickAssist"));
    });
    column->addWidget(enabled);
    // Decided once, when the card is built; no refresh method revisits this note.
    if (const std::optional<QString> text = SettingsViewLogic::hotKeysUnavailableNote(m_env.hotKeys)) {
        // The tray items still open the panel; only the global keys are out of reach.
        QLabel *note = paneWarning(box);
        note->setObjectName(QStringLiteral("quickAssistHotKeysUnavailable"));
        note->setText(*text);
        column->addWidget(note);
    }

    // Holds everything that matters only while Quick Assist is on, so a single setVisible() hides
    // both recorders, their warnings and the OCR switch.
    m_enabledPart = new QWidget(box);
    auto *part = new QVBoxLayout(m_enabledPart);
    part->setContentsMargins(0, 0, 0, 0);
    part->setSpacing(12);
    // Kept because refreshShortcut() swaps recorders inside this layout.
    m_enabledColumn = part;
    // m_values is not loaded yet at this point, so the recorder starts on its initial values. The
    // load() at the end of the constructor replaces it if the stored combination differs.
    m_recorder = makeRecorder(false, m_enabledPart);
    part->addLayout(SettingsStyle::labelledRow(QStringLiteral("Atalho"), m_recorder, m_enabledPart));
    m_conflictLabel = paneWarning(m_enabledPart);
    m_conflictLabel->setObjectName(QStringLiteral("quickAssistConflict"));
    part->addWidget(m_conflictLabel);
    part->addWidget(dividerLine(Qt::Horizontal, m_enabledPart));

    auto *ocr = new SettingsStyle::Switch(QStringLiteral("Ler texto da tela por atalho"), m_enabledPart);
    m_ocrSwitch = ocr;
    connect(ocr, &QCheckBox::toggled, this, [this](bool on) {
        m_values.ocrEnabled = on;
        m_env.config.set(Settings::ocrEnabled, on);
        if (m_env.hotKeys)
            m_env.hotKeys->setEnabled(on, QStringLiteral("screenOCR"));
    });
    part->addWidget(ocr);
    m_ocrRecorder = makeRecorder(true, m_enabledPart);
    part->addLayout(SettingsStyle::labelledRow(QStringLiteral("Atalho do OCR"), m_ocrRecorder, m_enabledPart));
    m_ocrConflictLabel = paneWarning(m_enabledPart);
    m_ocrConflictLabel->setObjectName(QStringLiteral("ocrConflict"));
    part->addWidget(m_ocrConflictLabel);
    part->addWidget(paneCaption(QStringLiteral("Seleciona uma área da tela, reconhece o texto localmente e abre o painel. "
                                           "Requer Gravação de Tela."),
                            m_enabledPart));
    column->addWidget(m_enabledPart);
    return box;
}

// Serves both shortcuts: ocr selects the values, the settings keys, the hot key id and the
// warning. The flag is captured by value, so a recorder keeps its role for life.
ShortcutRecorderView *QuickAssistSettingsView::makeRecorder(bool ocr, QWidget *parent)
{
    auto *recorder = ocr ? new ShortcutRecorderView(m_values.ocrKeyCode, m_values.ocrModifiers, parent)
                         : new ShortcutRecorderView(m_values.keyCode, m_values.modifiers, parent);
    recorder->setObjectName(ocr ? QStringLiteral("ocrRecorder") : QStringLiteral("quickAssistRecorder"));
    // The new combination goes into m_values before refreshShortcut() runs. That method compares
    // recorders with m_values and would otherwise replace this one with a recorder showing the old
    // keys.
    connect(recorder, &ShortcutRecorderView::changed, this, [this, ocr](qint64 k, qint64 m) {
        const QString id = ocr ? QStringLiteral("screenOCR") : QStringLiteral("quickAssist");
        (ocr ? m_values.ocrKeyCode : m_values.keyCode) = k;
        (ocr ? m_values.ocrModifiers : m_values.modifiers) = m;
        m_env.config.set(ocr ? Settings::ocrKeyCode : Settings::quickAssistKeyCode, k);
        m_env.config.set(ocr ? Settings::ocrModifiers : Settings::quickAssistModifiers, m);
        std::optional<QString> &warning = ocr ? m_ocrConflict : m_conflict;
        // Cleared on each change, so a warning from the previous combination does not outlast it.
        warning.reset();
        if (m_env.hotKeys) {
            // Stored and in force first; a conflict only warns.
            m_env.hotKeys->update(id, k, m);
            if (m_env.hotKeys->conflicts(k, m, id))
                warning = ocr ? SettingsLogic::kOCRConflict : SettingsLogic::kQuickAssistConflict;
        }
        refreshShortcut();
    });
    return recorder;
}

void QuickAssistSettingsView::refreshAccessibility()
{
    m_repairHolder->setVisible(!m_accessibilityTrusted);
}

// Shows the shortcut values and conflict warnings held in m_values and the two optionals. It runs
// on load and after each recorded change, so it may be called from within a recorder's own signal.
void QuickAssistSettingsView::refreshShortcut()
{
    setSwitch(m_enabledSwitch, m_values.enabled);
    m_enabledPart->setVisible(m_values.enabled);
    setSwitch(m_ocrSwitch, m_values.ocrEnabled);
    // The recorders show the loaded combination; one that differs is replaced.
    for (bool ocr : {false, true}) {
        // A reference to the member pointer, so assigning slot below updates m_recorder or
        // m_ocrRecorder itself.
        ShortcutRecorderView *&slot = ocr ? m_ocrRecorder : m_recorder;
        const qint64 k = ocr ? m_values.ocrKeyCode : m_values.keyCode;
        const qint64 m = ocr ? m_values.ocrModifiers : m_values.modifiers;
        // An unchanged recorder is kept, which also spares the one whose signal led here.
        if (slot->keyCode() == k && slot->modifiers() == m)
            continue;
        ShortcutRecorderView *fresh = makeRecorder(ocr, m_enabledPart);
        // replaceWidget() searches nested layouts by default, which is needed because the recorder
        // sits in a labelled row inside this column. It returns the old layout item, now ours to
        // delete; the old widget is not deleted with it.
        delete m_enabledColumn->replaceWidget(slot, fresh);
        // Deferred, because events for the old recorder may still be in progress.
        slot->deleteLater();
        slot = fresh;
    }
    m_conflictLabel->setText(m_conflict.value_or(QString()));
    // The warning takes no space while there is no conflict.
    m_conflictLabel->setVisible(m_conflict.has_value());
    m_ocrConflictLabel->setText(m_ocrConflict.value_or(QString()));
    m_ocrConflictLabel->setVisible(m_ocrConflict.has_value());
}

// ---- Card 2: model ----------------------------------------------------------------------

QWidget *QuickAssistSettingsView::modelSection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_providerMenu = paneMenu(box);
    m_providerMenu->setObjectName(QStringLiteral("quickAssistProvider"));
    // An empty string as data stands for "no own choice"; the handler turns it into nullopt, and
    // refreshModel() selects this entry when no provider is stored.
    m_providerMenu->addItem(QStringLiteral("Padrão do app"), QString());
    for (ProviderType p : {ProviderType::ollama, ProviderType::openAI, ProviderType::gemini})
        m_providerMenu->addItem(displayName(p), toRaw(p));
    // activated reports only choices by the user, so selecting the stored provider in
    // refreshModel() does not reset the model.
    connect(m_providerMenu, &QComboBox::activated, this, [this](int index) {
        const QString raw = m_providerMenu->itemData(index).toString();
        m_values.provider = raw.isEmpty() ? std::nullopt : fromRaw<ProviderType>(raw);
        m_env.config.set(Settings::quickAssistProvider, m_values.provider);
        // A new provider starts on its automatic model.
        m_values.model.reset();
        m_env.config.set(Settings::quickAssistModel, std::nullopt);
        // The model menu still lists the previous provider's models and has to be rebuilt.
        refreshModel();
    });
    column->addLayout(SettingsStyle::labelledRow(QStringLiteral("Provedor"), m_providerMenu, box));

    m_modelMenu = paneMenu(box);
    m_modelMenu->setObjectName(QStringLiteral("quickAssistModel"));
    connect(m_modelMenu, &QComboBox::activated, this, [this](int index) {
        const QString id = m_modelMenu->itemData(index).toString();
        // The automatic entry carries an empty ID, which is stored as nullopt rather than as an
        // empty model name.
        m_values.model = id.isEmpty() ? std::nullopt : std::optional(id);
        m_env.config.set(Settings::quickAssistModel, m_values.model);
    });
    column->addLayout(SettingsStyle::labelledRow(QStringLiteral("Modelo"), m_modelMenu, box));
    return box;
}

// Selects the provider, then rebuilds the model menu from scratch. It runs on load, after a change
// of provider and whenever availability signals a change.
void QuickAssistSettingsView::refreshModel()
{
    selectPaneItem(m_providerMenu, m_values.provider ? toRaw(*m_values.provider) : QString());
    // With no provider chosen here, the models listed are those of the provider that is actually
    // in effect, so the menu is useful under the app default as well.
    const ProviderType effective = SettingsLogic::effectiveProvider(m_env.config, m_values.provider);
    // Clearing and refilling the box moves its current index several times; no signal should leave
    // it until the final selection is made.
    const QSignalBlocker blocker(m_modelMenu);
    m_modelMenu->clear();
    m_modelMenu->addItem(QStringLiteral("Automático (%1)").arg(SettingsLogic::automaticModelName(m_env.config, effective)),
                         QString());
    for (const QString &id : SettingsLogic::modelItems(m_env.availability, effective))
        m_modelMenu->addItem(id, id);
    // A stored model that the list lacks marks no item.
    m_modelMenu->setCurrentIndex(m_values.model ? m_modelMenu->findData(*m_values.model) : 0);
}

// ---- Card 3: behaviour and usage --------------------------------------------------------

QWidget *QuickAssistSettingsView::behaviorSection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_defaultActionMenu = paneMenu(box);
    m_defaultActionMenu->setObjectName(QStringLiteral("quickAssistDefaultAction"));
    // Empty data again means nothing chosen, and is stored as nullopt.
    m_defaultActionMenu->addItem(QStringLiteral("Nenhuma (o painel decide)"), QString());
    // Only the goals are offered as an automatic action; the transformations appear in the prompt
    // menu but not here.
    for (QuickAssistAction a : quickAssistGoals())
        m_defaultActionMenu->addItem(label(a), toRaw(a));
    connect(m_defaultActionMenu, &QComboBox::activated, this, [this](int index) {
        const QString raw = m_defaultActionMenu->itemData(index).toString();
        m_values.defaultAction = raw.isEmpty() ? std::nullopt : fromRaw<QuickAssistAction>(raw);
        m_env.config.set(Settings::quickAssistDefaultAction, m_values.defaultAction);
    });
    column->addLayout(SettingsStyle::labelledRow(QStringLiteral("Ação automática"), m_defaultActionMenu, box));
    column->addWidget(paneCaption(QStringLiteral("Com “Nenhuma”, rascunho numa conversa já entra em Melhorar; noutro "
                                             "editor, em Corrigir. Responder, entender e criar continuam esperando um "
                                             "clique."),
                              box));

    m_contextMenu = paneMenu(box);
    m_contextMenu->setObjectName(QStringLiteral("quickAssistContextChars"));
    // The item data is the number of characters itself, which the handler stores and
    // refreshBehavior() searches for.
    for (const SettingsLogic::ContextChoice &choice : SettingsLogic::contextChoices())
        m_contextMenu->addItem(choice.title, choice.chars);
    connect(m_contextMenu, &QComboBox::activated, this, [this](int index) {
        m_values.contextChars = m_contextMenu->itemData(index).toLongLong();
        m_env.config.set(Settings::quickAssistContextChars, m_values.contextChars);
    });
    column->addLayout(SettingsStyle::labelledRow(QStringLiteral("Texto ao redor"), m_contextMenu, box));
    column->addWidget(paneCaption(QStringLiteral("Em chat, as mensagens de cima acompanham qualquer ação. Fora de conversa, "
                                             "Corrigir manda só o trecho."),
                              box));

    // Adds a switch to the column and connects its handler. Each call appends, so the order of
    // calls is the order on the page. The handler parameter is auto because every lambda has a
    // type of its own.
    const auto toggle = [&](const QString &text, const QString &name, auto apply) {
        auto *s = new SettingsStyle::Switch(text, box);
        s->setObjectName(name);
        connect(s, &QCheckBox::toggled, this, apply);
        column->addWidget(s);
        return s;
    };
    m_screenshotSwitch = toggle(QStringLiteral("Enviar captura de tela como contexto"),
                                QStringLiteral("quickAssistIncludeScreenshot"), [this](bool on) {
                                    m_values.includeScreenshot = on;
                                    m_env.config.set(Settings::quickAssistIncludeScreenshot, on);
                                    // The capture warning depends on this switch, so it has to be
                                    // worked out again.
                                    refreshBehavior();
                                });
    m_screenWarning = new QWidget(box);
    {
        auto *row = new QHBoxLayout(m_screenWarning);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *mark = new QLabel(m_screenWarning);
        // Rendered for the device pixel ratio, so the icon stays sharp on dense screens.
        mark->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle"), 12, OrvTheme::orange(),
                                     devicePixelRatioF()));
        row->addWidget(mark);
        row->addWidget(SettingsStyle::label(
            QStringLiteral("Gravação de Tela não autorizada — o painel funcionará só com texto."), 11,
            OrvTheme::textSecondary(), m_screenWarning));
        row->addStretch(1);
    }
    column->addWidget(m_screenWarning);

    m_guardSwitch = toggle(QStringLiteral("Avisar sobre conteúdo sensível"), QStringLiteral("quickAssistSensitiveGuard"),
                           [this](bool on) {
                               m_values.sensitiveGuard = on;
                               m_env.config.set(Settings::quickAssistSensitiveGuard, on);
                           });
    column->addWidget(paneCaption(QStringLiteral("Campo de senha e gerenciador de senhas são sempre bloqueados. Chave e "
                                             "token reconhecidos no meio do texto viram uma pergunta antes do envio."),
                              box));
    m_learnSwitch = toggle(QStringLiteral("Sugerir preferências a partir do uso"),
                           QStringLiteral("quickAssistLearnPreferences"), [this](bool on) {
                               m_values.learnPreferences = on;
                               m_env.config.set(Settings::quickAssistLearnPreferences, on);
                           });
    m_metricsSwitch = toggle(QStringLiteral("Medir o uso (local)"), QStringLiteral("quickAssistMetricsEnabled"),
                             [this](bool on) {
                                 m_values.metricsEnabled = on;
                                 m_env.config.set(Settings::quickAssistMetricsEnabled, on);
                                 // The usage summary is shown only while measuring is on; this
                                 // refresh shows or hides it.
                                 refreshBehavior();
                             });
    column->addWidget(paneCaption(QStringLiteral("Só contagens nesta máquina — nunca o conteúdo. Exemplos de qualidade (o "
                                             "texto) ficam noutro arquivo; com esta opção ligada, os aceitos e os ruins "
                                             "entram no próximo pedido ao modelo."),
                              box));

    // The frame is permanent, while what lies in m_metricsColumn is thrown away and rebuilt by
    // refreshMetrics().
    m_metricsSummary = new SettingsStyle::RoundedFrame(6, OrvTheme::surface(), Qt::transparent, box);
    m_metricsSummary->setObjectName(QStringLiteral("quickAssistMetricsSummary"));
    m_metricsColumn = new QVBoxLayout(m_metricsSummary);
    m_metricsColumn->setContentsMargins(8, 8, 8, 8);
    m_metricsColumn->setSpacing(4);
    column->addWidget(m_metricsSummary);
    return box;
}

// Pushes the behaviour values into the card with signals blocked, so it can be called from the
// switches' own handlers without setting them off again.
void QuickAssistSettingsView::refreshBehavior()
{
    selectPaneItem(m_defaultActionMenu, m_values.defaultAction ? toRaw(*m_values.defaultAction) : QString());
    {
        // A size written by hand matches no item and stays in force.
        const QSignalBlocker blocker(m_contextMenu);
        m_contextMenu->setCurrentIndex(m_contextMenu->findData(m_values.contextChars));
    }
    setSwitch(m_screenshotSwitch, m_values.includeScreenshot);
    // Asked on every refresh rather than remembered. Without a probe, capture counts as allowed.
    const bool allowed = m_env.screenCaptureAllowed ? m_env.screenCaptureAllowed() : true;
    // Warns only when a capture is wanted and cannot be made. With the switch on and a platform
    // other than xcb the row shows; with the switch off it stays hidden whatever the platform.
    m_screenWarning->setVisible(m_values.includeScreenshot && !allowed);
    setSwitch(m_guardSwitch, m_values.sensitiveGuard);
    setSwitch(m_learnSwitch, m_values.learnPreferences);
    setSwitch(m_metricsSwitch, m_values.metricsEnabled);
    refreshMetrics();
}

// Rebuilds the summary from the current counts, on each change signal of the metrics store and at
// the end of refreshBehavior().
void QuickAssistSettingsView::refreshMetrics()
{
    m_metricsSummary->setVisible(m_values.metricsEnabled);
    // The reset button sits in this column too. Its click can lead back here through the store's
    // signal, which is why clearPaneColumn() defers the deletion of widgets.
    clearPaneColumn(m_metricsColumn);
    const QuickAssistMetrics &m = m_env.metrics.metrics();
    m_metricsColumn->addLayout(paneFigures(SettingsLogic::usageFigures(m), m_metricsSummary));
    m_metricsColumn->addLayout(paneFigures(SettingsLogic::gradeFigures(m), m_metricsSummary));
    // The line appears only when there is an average to show.
    if (const std::optional<QString> line = SettingsLogic::averageTimeLine(m))
        m_metricsColumn->addWidget(paneCaption(*line, m_metricsSummary));
    m_metricsColumn->addSpacing(2);
    QPushButton *reset = SettingsStyle::smallButton(QStringLiteral("Apagar dados de uso"), {}, m_metricsSummary);
    // Just resets the store; the figures follow through its changed signal.
    connect(reset, &QPushButton::clicked, this, [this] { m_env.metrics.reset(); });
    auto *row = new QHBoxLayout;
    row->addWidget(reset);
    row->addStretch(1);
    m_metricsColumn->addLayout(row);
}

// ---- Card 4: style and application profiles ----------------------------------------------

QWidget *QuickAssistSettingsView::styleSection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(SettingsStyle::label(QStringLiteral("Como eu gosto que você escreva"), 12, OrvTheme::textPrimary(),
                                           box, 500));
    m_styleEditor = paneEditor(72, box);
    m_styleEditor->setObjectName(QStringLiteral("quickAssistPersonalStyle"));
    // QPlainTextEdit reports text set by code as well as typing, so m_loading has to tell them
    // apart. Without the check, showing the stored style would schedule a write of it.
    connect(m_styleEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        m_values.personalStyle = m_styleEditor->toPlainText();
        // The write happens in writeStyle() after the pause, or earlier if flushPendingText() is
        // called.
        m_styleTimer.start();
    });
    column->addWidget(m_styleEditor);
    column->addWidget(paneCaption(QStringLiteral("Ex.: direto, sem introdução, parágrafos curtos, sem emoji, preservando "
                                             "minha forma de falar."),
                              box));
    auto *header = new QHBoxLayout;
    header->addWidget(SettingsStyle::label(QStringLiteral("Por aplicativo"), 12, OrvTheme::textPrimary(), box, 500));
    header->addStretch(1);
    QPushButton *add = SettingsStyle::smallButton(QStringLiteral("Adicionar…"), {}, box);
    add->setObjectName(QStringLiteral("quickAssistAddProfile"));
    // Three empty strings open the sheet on a blank profile.
    connect(add, &QPushButton::clicked, this, [this] { editProfile({}, {}, {}); });
    header->addWidget(add);
    column->addSpacing(4);
    column->addLayout(header);
    // A separate layout for the rows, so clearing it leaves the style editor and the header in
    // place.
    m_profilesColumn = new QVBoxLayout;
    m_profilesColumn->setSpacing(8);
    column->addLayout(m_profilesColumn);
    return box;
}

// Shows the general style and rebuilds the list of application profiles. Every change in the
// profile store leads here, including the write of the style being typed.
void QuickAssistSettingsView::refreshProfiles()
{
    // The text is replaced only during a load, and only if it differs: setPlainText() would also
    // reset the caret and the undo history.
    if (m_loading && m_styleEditor->toPlainText() != m_values.personalStyle)
        m_styleEditor->setPlainText(m_values.personalStyle);
    clearPaneColumn(m_profilesColumn);
    QWidget *parent = m_styleEditor->parentWidget();
    // A reference into the store, valid for building the rows; the button handlers below therefore
    // capture copies.
    const QList<QuickAssistAppProfile> &profiles = m_env.profiles.appProfiles();
    if (profiles.isEmpty()) {
        m_profilesColumn->addWidget(paneCaption(
            QStringLiteral("Nenhum perfil ainda. Use para dizer “no Slack, curto e informal”."), parent));
        return;
    }
    for (const QuickAssistAppProfile &profile : profiles) {
        auto *row = new QWidget(parent);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(SettingsStyle::label(profile.displayName, 11, OrvTheme::textPrimary(), row, 500));
        QLabel *guidance = SettingsStyle::label(profile.guidance, 11, OrvTheme::textSecondary(), row);
        guidance->setWordWrap(true);
        // Caps the preview at about two lines. With a line spacing of 15 the limit is 15 * 2 + 2 =
        // 32 pixels, and longer text is cut off.
        guidance->setMaximumHeight(guidance->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(guidance);
        line->addLayout(texts, 1);
        QPushButton *edit = SettingsStyle::smallButton(QStringLiteral("Editar"), {}, row);
        connect(edit, &QPushButton::clicked, this,
                [this, profile] { editProfile(profile.bundleID, profile.displayName, profile.guidance); });
        line->addWidget(edit);
        QPushButton *remove = SettingsStyle::smallButton(QStringLiteral("Remover"), {}, row);
        // Only the ID is needed for removal. The row is not touched here; the list is rebuilt when
        // the store signals changed.
        connect(remove, &QPushButton::clicked, this,
                [this, id = profile.bundleID] { m_env.profiles.removeProfile(id); });
        line->addWidget(remove);
        m_profilesColumn->addWidget(row);
    }
}

// Opens the sheet on a profile made from the three strings and stores the result on save. The
// callback's this stays valid because the sheet is a child of the view.
void QuickAssistSettingsView::editProfile(const QString &bundleID, const QString &displayName, const QString &guidance)
{
    auto *sheet = new QuickAssistAppProfileEditor(
        QuickAssistAppProfile{bundleID, displayName, guidance},
        [this](const QuickAssistAppProfile &p) { m_env.profiles.setProfile(p); }, this);
    setSheet(sheet);
}

// Shows a dialog as the pane's current sheet. One that is still recorded is scheduled for deletion
// first, so a new sheet takes the place of the old. Connect the dialog's buttons before calling
// this, as it opens the dialog.
void QuickAssistSettingsView::setSheet(QWidget *sheet)
{
    if (m_sheet)
        m_sheet->deleteLater();
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (auto *dialog = qobject_cast<QDialog *>(sheet)) {
        // Accepting and rejecting both emit finished, so either way out closes the sheet, and
        // WA_DeleteOnClose frees it.
        connect(dialog, &QDialog::finished, dialog, &QWidget::close);
        // open() returns at once, unlike exec(), so callers must get their result through a
        // callback or signal and not from code after setSheet().
        dialog->open();
    }
}

// ---- Card 5: action prompts -------------------------------------------------------------

QWidget *QuickAssistSettingsView::promptsSection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_actionMenu = paneMenu(box);
    m_actionMenu->setObjectName(QStringLiteral("quickAssistPromptAction"));
    // A plain QComboBox uses a QStandardItemModel, whose items can be disabled one by one. The
    // headings below depend on that; another model would make this null.
    auto *model = qobject_cast<QStandardItemModel *>(m_actionMenu->model());
    // Adds a heading that cannot be chosen, followed by its actions. With three actions, the
    // heading takes row 0, the actions rows 1 to 3, and the next heading row 4.
    const auto group = [&](const QString &title, const QList<QuickAssistAction> &actions) {
        m_actionMenu->addItem(title);
        if (QStandardItem *item = model->item(m_actionMenu->count() - 1))
            item->setEnabled(false);
        for (QuickAssistAction a : actions)
            m_actionMenu->addItem(label(a), toRaw(a));
    };
    group(QStringLiteral("Objetivos"), quickAssistGoals());
    group(QStringLiteral("Transformações"), quickAssistTransforms());
    connect(m_actionMenu, &QComboBox::activated, this, [this](int index) {
        const std::optional<QuickAssistAction> action = fromRaw<QuickAssistAction>(m_actionMenu->itemData(index).toString());
        // A heading has no data, so nothing can be parsed from it and the edited action stays the
        // same.
        if (!action)
            return;
        // The pending draft belongs to the action being left. It has to be written before
        // m_editingAction changes, or the text would be stored under the newly chosen action.
        if (m_promptTimer.isActive()) {
            m_promptTimer.stop();
            writePrompt();
        }
        m_editingAction = *action;
        m_values.actionDraft = m_env.profiles.resolvedInstruction(m_editingAction);
        // Lets refreshPrompt() replace the editor's text with the new action's, and keeps that
        // replacement from being taken for typing.
        m_loading = true;
        refreshPrompt();
        m_loading = false;
    });
    auto *menuRow = new QHBoxLayout;
    menuRow->addWidget(m_actionMenu);
    m_promptMarker = customMarker(box);
    menuRow->addWidget(m_promptMarker);
    menuRow->addStretch(1);
    column->addLayout(menuRow);

    m_promptEditor = paneEditor(110, box);
    m_promptEditor->setObjectName(QStringLiteral("quickAssistPromptEditor"));
    connect(m_promptEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        m_values.actionDraft = m_promptEditor->toPlainText();
        // Updated on each keystroke, ahead of the delayed write. It counts graphemes, so an emoji
        // of several code points adds one: 120 characters read "120/4000".
        m_promptCounter->setText(QStringLiteral("%1/4000").arg(Graphemes::count(m_values.actionDraft)));
        m_promptTimer.start();
    });
    column->addWidget(m_promptEditor);

    auto *row = new QHBoxLayout;
    m_promptCounter = SettingsStyle::label(QString(), 10, OrvTheme::textSecondary(), box);
    row->addWidget(m_promptCounter);
    row->addStretch(1);
    QPushButton *reset = SettingsStyle::smallButton(QStringLiteral("Restaurar padrão"), {}, box);
    reset->setObjectName(QStringLiteral("quickAssistPromptReset"));
    m_promptReset = reset;
    connect(reset, &QPushButton::clicked, this, [this] {
        // A timer left running would write the old draft after the reset and make the prompt
        // custom again.
        m_promptTimer.stop();
        m_env.profiles.resetInstruction(m_editingAction);
        m_values.actionDraft = instruction(m_editingAction);
        // A refresh caused by the store's signal during the reset leaves the editor alone. This
        // second one, with m_loading set, puts the default text into it.
        m_loading = true;
        refreshPrompt();
        m_loading = false;
    });
    row->addWidget(reset);
    column->addLayout(row);
    return box;
}

// Brings the menu, the marker, the reset button and the counter in line with m_editingAction and
// its draft. It also runs after each stored write, when the marker may have to appear while the
// user is still typing.
void QuickAssistSettingsView::refreshPrompt()
{
    selectPaneItem(m_actionMenu, toRaw(m_editingAction));
    const bool custom = m_env.profiles.hasCustomInstruction(m_editingAction);
    // Marker and reset button appear together, and only for an action with a prompt of its own.
    m_promptMarker->setVisible(custom);
    m_promptReset->setVisible(custom);
    // Outside a load the editor is ahead of the store, so its text is not touched.
    if (m_loading && m_promptEditor->toPlainText() != m_values.actionDraft)
        m_promptEditor->setPlainText(m_values.actionDraft);
    m_promptCounter->setText(QStringLiteral("%1/4000").arg(Graphemes::count(m_values.actionDraft)));
}

// ---- Card 6: custom actions -------------------------------------------------------------

QWidget *QuickAssistSettingsView::customActionsSection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Holds the rows alone, so the button for a new action below it survives each rebuild.
    m_customColumn = new QVBoxLayout;
    m_customColumn->setSpacing(8);
    column->addLayout(m_customColumn);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *add = SettingsStyle::smallButton(QStringLiteral("Nova ação…"), {}, box);
    add->setObjectName(QStringLiteral("quickAssistNewAction"));
    // Starts from a default-constructed action, with isNew choosing the matching title.
    connect(add, &QPushButton::clicked, this, [this] { editCustomAction(QuickAssistCustomAction{}, true); });
    row->addWidget(add);
    column->addLayout(row);
    return box;
}

// Rebuilds the rows from the store on load and on every change signal of the profile store.
void QuickAssistSettingsView::refreshCustomActions()
{
    clearPaneColumn(m_customColumn);
    // For a nested layout, parentWidget() climbs to the widget of the outer layout, here the
    // card's box. It works only after the column has been added to that layout.
    QWidget *parent = m_customColumn->parentWidget();
    const QList<QuickAssistCustomAction> &actions = m_env.profiles.customActions();
    if (actions.isEmpty()) {
        m_customColumn->addWidget(paneCaption(QStringLiteral("Nenhuma ação ainda."), parent));
        return;
    }
    for (const QuickAssistCustomAction &action : actions) {
        auto *row = new QWidget(parent);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *mark = new QLabel(row);
        // A star marks a favourite, and the wand any other action.
        mark->setPixmap(symbolPixmap(action.isFavorite ? QStringLiteral("star.fill") : QStringLiteral("wand.and.rays"),
                                     11, OrvTheme::accent(), devicePixelRatioF()));
        line->addWidget(mark);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(SettingsStyle::label(action.name, 12, OrvTheme::textPrimary(), row, 500));
        QLabel *objective = SettingsStyle::label(action.objective, 11, OrvTheme::textSecondary(), row);
        objective->setWordWrap(true);
        // Same limit as in the profile list: two lines, the rest cut off.
        objective->setMaximumHeight(objective->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(objective);
        line->addLayout(texts, 1);
        QPushButton *edit = SettingsStyle::smallButton(QStringLiteral("Editar"), {}, row);
        // The action is captured by value, because the list it comes from may have changed by the
        // time of the click.
        connect(edit, &QPushButton::clicked, this, [this, action] { editCustomAction(action, false); });
        line->addWidget(edit);
        QPushButton *remove = SettingsStyle::destructiveButton(QStringLiteral("Excluir"), row);
        connect(remove, &QPushButton::clicked, this, [this, action] { confirmDelete(action); });
        line->addWidget(remove);
        m_customColumn->addWidget(row);
    }
}

// New and existing actions are saved by the same upsert; isNew is only passed on to the sheet.
void QuickAssistSettingsView::editCustomAction(const QuickAssistCustomAction &action, bool isNew)
{
    setSheet(new QuickAssistCustomActionEditor(
        action, isNew, [this](const QuickAssistCustomAction &a) { m_env.profiles.upsert(a); }, this));
}

// Asks before deleting. Nothing is removed until the destructive button is clicked; the list is
// then rebuilt through the store's changed signal.
void QuickAssistSettingsView::confirmDelete(const QuickAssistCustomAction &action)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Excluir ação"),
                                  QStringLiteral("A ação “%1” some do menu Mais do painel.").arg(action.name),
                                  QMessageBox::NoButton, this);
    // The action's name is the user's own text. As plain text, a name such as "<b>x</b>" is shown
    // as typed, while the default format could read it as markup.
    alert->setTextFormat(Qt::PlainText);
    // As the only button with the reject role, it also answers to Escape.
    alert->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton *remove = alert->addButton(QStringLiteral("Excluir"), QMessageBox::DestructiveRole);
    // Captures a copy of the id, since the action passed in need not exist any more when the
    // button is clicked.
    connect(remove, &QPushButton::clicked, this, [this, id = action.id] { m_env.profiles.deleteAction(id); });
    setSheet(alert);
}

// ---- Card 7: follow-up chips ------------------------------------------------------------

QWidget *QuickAssistSettingsView::suggestionsSection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_followUpMenu = paneMenu(box);
    m_followUpMenu->setObjectName(QStringLiteral("quickAssistFollowUpMenu"));
    connect(m_followUpMenu, &QComboBox::activated, this, [this](int index) {
        // persistFollowUpDraft() stores under m_editingFollowUpID, so the draft of the chip being
        // left must be written before that ID changes.
        if (m_followUpTimer.isActive()) {
            m_followUpTimer.stop();
            persistFollowUpDraft();
        }
        m_editingFollowUpID = m_followUpMenu->itemData(index).toString();
        // The selected chip is looked up first and then resolved against the store, so the drafts
        // start from the user's version if there is one.
        const QuickAssistFollowUp chip = m_env.profiles.resolved(SettingsLogic::selectedFollowUp(m_editingFollowUpID));
        m_values.followUpLabelDraft = chip.label;
        m_values.followUpInstructionDraft = chip.instruction;
        m_loading = true;
        refreshFollowUp();
        m_loading = false;
    });
    auto *menuRow = new QHBoxLayout;
    menuRow->addWidget(m_followUpMenu);
    m_followUpMarker = customMarker(box);
    menuRow->addWidget(m_followUpMarker);
    menuRow->addStretch(1);
    column->addLayout(menuRow);

    m_followUpLabel = new QLineEdit(box);
    m_followUpLabel->setObjectName(QStringLiteral("quickAssistFollowUpLabel"));
    m_followUpLabel->setPlaceholderText(QStringLiteral("Mais curto"));
    m_followUpLabel->setFixedWidth(SettingsLogic::kFieldWidth);
    // textEdited ignores setText(), so unlike the editor below this handler needs no m_loading
    // check.
    connect(m_followUpLabel, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_values.followUpLabelDraft = t;
        // Label and instruction share one timer, because they are stored together in a single
        // call.
        m_followUpTimer.start();
    });
    column->addLayout(SettingsStyle::labelledRow(QStringLiteral("Rótulo"), m_followUpLabel, box));

    m_followUpEditor = paneEditor(72, box);
    m_followUpEditor->setObjectName(QStringLiteral("quickAssistFollowUpInstruction"));
    connect(m_followUpEditor, &QPlainTextEdit::textChanged, this, [this] {
        // Keeps text set by refreshFollowUp() from starting the timer.
        if (m_loading)
            return;
        m_values.followUpInstructionDraft = m_followUpEditor->toPlainText();
        m_followUpTimer.start();
    });
    column->addWidget(m_followUpEditor);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *reset = SettingsStyle::smallButton(QStringLiteral("Restaurar padrão"), {}, box);
    reset->setObjectName(QStringLiteral("quickAssistFollowUpReset"));
    m_followUpReset = reset;
    connect(reset, &QPushButton::clicked, this, [this] {
        // Stopped first, so that the discarded draft is not written back after the reset.
        m_followUpTimer.stop();
        m_env.profiles.resetFollowUp(m_editingFollowUpID);
        // Read again after the reset, so the drafts hold what the store now returns for this chip.
        const QuickAssistFollowUp chip = m_env.profiles.resolved(SettingsLogic::selectedFollowUp(m_editingFollowUpID));
        m_values.followUpLabelDraft = chip.label;
        m_values.followUpInstructionDraft = chip.instruction;
        m_loading = true;
        refreshFollowUp();
        m_loading = false;
    });
    row->addWidget(reset);
    column->addLayout(row);
    return box;
}

// Stores the label and instruction drafts of the chip being edited. If both equal what the store
// already resolves to, nothing is written, so a chip that was only looked at does not become
// custom. A change in just one of them sends both.
void QuickAssistSettingsView::persistFollowUpDraft()
{
    const QuickAssistFollowUp factory = SettingsLogic::selectedFollowUp(m_editingFollowUpID);
    const QuickAssistFollowUp shown = m_env.profiles.resolved(factory);
    if (m_values.followUpLabelDraft == shown.label && m_values.followUpInstructionDraft == shown.instruction)
        return;
    m_env.profiles.setFollowUp(factory.id, m_values.followUpLabelDraft, m_values.followUpInstructionDraft, factory);
}

// Rebuilds the chip menu and updates the marker and reset button. The menu is refilled each time
// because its entries show resolved labels, so a renamed chip appears under its new name once it
// is stored.
void QuickAssistSettingsView::refreshFollowUp()
{
    {
        // Clearing and refilling would otherwise send index changes out of the box.
        const QSignalBlocker blocker(m_followUpMenu);
        m_followUpMenu->clear();
        for (const QuickAssistFollowUp &chip : QuickAssistFollowUp::catalog())
            m_followUpMenu->addItem(m_env.profiles.resolved(chip).label, chip.id);
        // If the ID is not among the items, findData() returns -1 and max() turns it into 0, so
        // the first chip is selected instead of none.
        m_followUpMenu->setCurrentIndex(
            std::max<int>(0, m_followUpMenu->findData(SettingsLogic::selectedFollowUp(m_editingFollowUpID).id)));
    }
    const bool custom = m_env.profiles.hasCustomFollowUp(SettingsLogic::selectedFollowUp(m_editingFollowUpID).id);
    m_followUpMarker->setVisible(custom);
    m_followUpReset->setVisible(custom);
    // Runs after each write as well, when the fields hold what the user is typing; they are
    // overwritten only during a load, a switch of chip or a reset.
    if (m_loading) {
        // Setting equal text would still move the caret, hence the comparison here and below.
        if (m_followUpLabel->text() != m_values.followUpLabelDraft)
            m_followUpLabel->setText(m_values.followUpLabelDraft);
        if (m_followUpEditor->toPlainText() != m_values.followUpInstructionDraft)
            m_followUpEditor->setPlainText(m_values.followUpInstructionDraft);
    }
}

// ---- Card 8: suggestion quality ---------------------------------------------------------

QWidget *QuickAssistSettingsView::qualitySection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // Filled by refreshQuality(); the section itself contributes only the empty column.
    m_qualityColumn = new QVBoxLayout;
    m_qualityColumn->setSpacing(8);
    column->addLayout(m_qualityColumn);
    return box;
}

// Rebuilds the totals, the list of examples and the clear button whenever the outcome store
// signals a change, and on load.
void QuickAssistSettingsView::refreshQuality()
{
    clearPaneColumn(m_qualityColumn);
    QWidget *parent = m_qualityColumn->parentWidget();
    const QList<QuickAssistOutcomeExample> &examples = m_env.outcomes.examples();
    // With no examples there is only the hint: no figures, and no button to clear what is not
    // there.
    if (examples.isEmpty()) {
        m_qualityColumn->addWidget(paneCaption(QStringLiteral("Ainda não há gestos classificados. Use o painel e envie, "
                                                          "substitua ou marque como não útil."),
                                           parent));
        return;
    }
    m_qualityColumn->addLayout(paneFigures({{QString::number(m_env.outcomes.goodCount()), QStringLiteral("Boa")},
                                          {QString::number(m_env.outcomes.okayCount()), QStringLiteral("Ajustou")},
                                          {QString::number(m_env.outcomes.badCount()), QStringLiteral("Ruim")},
                                          {SettingsLogic::percent(m_env.outcomes.goodRate()), QStringLiteral("Acertos")}},
                                         parent));
    for (const QuickAssistOutcomeExample &example : examples) {
        auto *row = new QWidget(parent);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        // Picks the word and colour for a grade. The bad case leaves the switch and shares the
        // final return, which also gives every path a value.
        const auto [word, colour] = [&]() -> std::pair<QString, QColor> {
            switch (example.grade) {
            case QuickAssistSuggestionGrade::good: return {QStringLiteral("Boa"), OrvTheme::green()};
            case QuickAssistSuggestionGrade::okay: return {QStringLiteral("Ajustou"), OrvTheme::orange()};
            case QuickAssistSuggestionGrade::bad: break;
            }
            return {QStringLiteral("Ruim"), OrvTheme::red()};
        }();
        head->addWidget(SettingsStyle::label(word, 11, colour, row, 600));
        head->addWidget(SettingsStyle::label(example.action, 11, OrvTheme::textSecondary(), row));
        head->addWidget(SettingsStyle::label(example.appName, 11, withAlpha(OrvTheme::textSecondary(), 0.7), row));
        head->addStretch(1);
        texts->addLayout(head);
        // Shows the original above the proposal, the original in the quieter colour. Both go
        // through the same two-line limit.
        for (const auto &[text, colourOf] : {std::pair{example.original, OrvTheme::textSecondary()},
                                             std::pair{example.proposal, OrvTheme::textPrimary()}}) {
            QLabel *l = SettingsStyle::label(text, 11, colourOf, row);
            l->setWordWrap(true);
            l->setMaximumHeight(l->fontMetrics().lineSpacing() * 2 + 2);
            texts->addWidget(l);
        }
        line->addLayout(texts, 1);
        QPushButton *remove = SettingsStyle::smallButton(QStringLiteral("Apagar"), {}, row);
        // Captures the example's id by value, because this row and the list behind it are replaced
        // after the removal.
        connect(remove, &QPushButton::clicked, this, [this, id = example.id] { m_env.outcomes.remove(id); });
        // Aligned to the top, so the button stays level with the heading when the texts take
        // several lines.
        line->addWidget(remove, 0, Qt::AlignTop);
        m_qualityColumn->addWidget(row);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Created anew with each rebuild, as it lives in the column that is cleared.
    QPushButton *clear = SettingsStyle::smallButton(QStringLiteral("Apagar exemplos…"), {}, parent);
    clear->setObjectName(QStringLiteral("quickAssistClearOutcomes"));
    connect(clear, &QPushButton::clicked, this, &QuickAssistSettingsView::confirmClearOutcomes);
    row->addWidget(clear);
    m_qualityColumn->addLayout(row);
}

// Asks before emptying the outcome store. Only that store is cleared; the usage counts are in the
// metrics store and have their own reset button in the behaviour card.
void QuickAssistSettingsView::confirmClearOutcomes()
{
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Apagar exemplos de qualidade?"),
                                  QStringLiteral("Some o histórico de sugestões boas, ajustadas e ruins. As contagens de "
                                                 "uso (sessões, abandono) ficam intactas."),
                                  QMessageBox::NoButton, this);
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton *clear = alert->addButton(QStringLiteral("Apagar"), QMessageBox::DestructiveRole);
    // The list empties itself through the store's changed signal, so no refresh is called here.
    connect(clear, &QPushButton::clicked, this, [this] { m_env.outcomes.clear(); });
    setSheet(alert);
}

} // namespace orv

#include "moc_QuickAssistSettingsView.cpp"
