// The settings screen's own panes: providers, general, terminal and integration. Each
// is a SettingsScroll of SettingsSection cards whose controls edit the screen's values.
#include "ai/OllamaSetupService.h"
#include "ai/ProviderAvailability.h"
#include "ai/ProviderSettings.h"
#include "app/DesktopServices.h"
#include "app/BackgroundProcessState.h"
#include "app/TabOperations.h"
#include "app/HotKeyManager.h"
#include "app/PanelState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/IntegrationSettings.h"
#include "config/SettingsOpener.h"
#include "integration/DefaultAppRegistrar.h"
#include "integration/UpdaterService.h"
#include "ui/settings/DefaultAppSettings.h"
#include "models/SettingsPane.h"
#include "platform/DisplayFormat.h"
#include "platform/LocalizedStrings.h"
#include "terminal/SudoManager.h"
#include "terminal/TerminalSettings.h"
#include "ui/base/Appearance.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/KeyMapping.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "app/DockPresenter.h"
#include "integration/SpotlightIndexer.h"
#include "ui/settings/CLIToolSection.h"
#include "ui/settings/DockAndSpotlightSettings.h"
#include "ui/settings/SettingsSection.h"
#include "files/FilePicking.h"
#include "ui/settings/FinderIntegrationSettings.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/OllamaSetupView.h"

#include <QButtonGroup>
#include <string_view>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDateTime>
#include <QSignalBlocker>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <memory>

namespace orv {

namespace {

using PaneKeyField = SettingsViewLogic::CredentialField;
using PaneLogic = SettingsViewLogic;

// The text is set in the constructor, and callers connect textEdited, which Qt emits only for the
// user's typing. So neither building a pane nor a later setText() writes back into the values. The
// placeholder shows while the field is empty and never becomes its text.
QLineEdit *paneField(const QString &text, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setPlaceholderText(placeholder);
    edit->setFixedWidth(SettingsViewLogic::kFieldWidth);
    edit->setClearButtonEnabled(false);
    return edit;
}

// Shares kFieldWidth with paneField(), so fields and pickers keep one width. Callers add each item
// with its enum value as item data, because their handlers read the choice back through itemData()
// and not by position.
QComboBox *panePicker(QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setFixedWidth(SettingsViewLogic::kFieldWidth);
    return picker;
}

// A row whose only control sits at the trailing edge.
QHBoxLayout *trailingRow(QWidget *control)
{
    // The stretch takes index 0 and the control index 1; integrationContent() relies on this when
    // it inserts a label in front of the stretch. The layout has no parent until the caller adds
    // it to another one.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(control);
    return row;
}

// A symbol and an 11-point text side by side, in `color`.
QWidget *markedLine(const QString &symbol, const QColor &symbolColor, const QString &text, const QColor &textColor,
                    QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *mark = new QLabel(line);
    mark->setPixmap(symbolPixmap(symbol, 12, symbolColor, line->devicePixelRatioF()));
    // Top alignment keeps the mark beside the first line when the text wraps to several.
    row->addWidget(mark, 0, Qt::AlignTop);
    QLabel *words = SettingsStyle::label(text, 11, textColor, line);
    words->setWordWrap(true);
    row->addWidget(words, 1);
    return line;
}

FinderIntegrationSettings::Services finderSettingsServices(ConfigStore &config, FinderStatusPublisher *publisher,
                                                           FilePicking &files)
{
    FinderIntegrationSettings::Services services{config, publisher};
    // Keeps a reference to `files`, so the picker service has to outlive the card that holds these
    // services.
    services.pickFolders = [&files](QWidget *parent) {
        // Designated initialisers must follow the order in which the struct declares its fields;
        // reordering OrvFilePickerRequest stops this call from compiling.
        return files.run(OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openDirectories,
                                                 .title = localized("picker.context.watchedRoots.title"),
                                                 .message = std::nullopt,
                                                 .prompt = localized("picker.action.observe"),
                                                 .initialDirectory = std::nullopt,
                                                 .allowedContentTypes = {},
                                                 .allowsMultipleSelection = true,
                                                 .canCreateDirectories = true,
                                                 .suggestedName = std::nullopt},
                               parent);
    };
    return services;
}

// Takes every item out of the layout. Widgets go on a later turn: the button being
// handled may be one of them.
void emptyPaneLayout(QLayout *layout)
{
    // takeAt(0) removes the item and moves the next one to index 0, so the loop ends with null
    // once the layout is empty. Stretches match neither branch and are simply deleted.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() leaves the widget alive until control is back in the event loop;
            // without hiding it, the old row would stay on screen among the new ones.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // Widgets in a nested layout are children of the surrounding widget, not of that
            // layout, so deleting the layout alone would leave them on screen. The button of a
            // trailingRow() is reached only through this recursion.
            emptyPaneLayout(inner);
        }
        delete item; // a layout item is the layout itself
    }
}

// The folder box and a background process's row share this look.
SettingsStyle::RoundedFrame *roundedBox(QWidget *parent)
{
    auto *box = new SettingsStyle::RoundedFrame(6, parent->palette().color(QPalette::Base), OrvTheme::border(), parent);
    return box;
}

QLabel *monoLabel(const QString &text, qreal points, const QColor &color, QWidget *parent, int weight = 400)
{
    return SettingsStyle::label(text, points, color, parent, weight, true);
}

} // namespace

// ---- Providers ------------------------------------------------------------------------

QWidget *SettingsView::providersContent()
{
    // `page` is the widget inside the scroll area and the parent of the cards, while
    // scroll->column() sets their order on screen. The scroll itself is returned as the pane; it
    // is a child of this screen, so it goes with the screen at the latest.
    auto *scroll = new SettingsScroll(this);
    QWidget *page = scroll->widget();
    // Used to fill the controls while the pane is built. The handlers go through m_logic.values()
    // instead, since this local name is gone by the time they run.
    SettingsViewLogic::Values &v = m_logic.values();

    auto *ollama = new SettingsSection(
        QStringLiteral("Ollama (Local — Sem Custo)"), QStringLiteral("shippingbox"),
        QStringLiteral("Rode modelos de IA localmente com total privacidade e sem custo. O Ollama precisa estar "
                       "instalado e rodando."),
        page);
    {
        // The local setup wizard, above the server's address and model.
        ollama->content()->addWidget(new OllamaSetupView(m_services.desktop.ollamaSetup(), ollama));
        ollama->content()->addWidget(dividerLine(Qt::Horizontal, ollama));
        // The setting's fallback is the placeholder, so an emptied field shows the default address
        // although the value itself stays empty.
        QLineEdit *url = paneField(v.ollamaBaseURL, Settings::ollamaBaseURL.fallback(m_services.config),
                                   ollama);
        url->setObjectName(QStringLiteral("ollamaBaseURL"));
        // Changes the value in memory; save() passes it on when the screen is hidden. The model
        // field below works the same way.
        connect(url, &QLineEdit::textEdited, this, [this](const QString &t) { m_logic.values().ollamaBaseURL = t; });
        ollama->content()->addLayout(SettingsStyle::labelledRow(localized("Base URL"), url, ollama));
        QLineEdit *model = paneField(v.ollamaModel, Settings::defaultModel(ProviderType::ollama), ollama);
        model->setObjectName(QStringLiteral("ollamaModel"));
        connect(model, &QLineEdit::textEdited, this, [this](const QString &t) { m_logic.values().ollamaModel = t; });
        ollama->content()->addLayout(SettingsStyle::labelledRow(localized("Model"), model, ollama));
    }
    scroll->column()->addWidget(ollama);

    // Builds one provider's card. It can capture by reference because it is called only before
    // this method returns; the handlers inside live longer and therefore take `this`, `field` and
    // `openAI` by value.
    const auto keySection = [&](PaneKeyField field, const QString &title) {
        const bool openAI = field == PaneKeyField::openAI;
        auto *section = new SettingsSection(title, QStringLiteral("key"),
                                            QStringLiteral("Chave armazenada localmente de forma segura."), page);
        QLineEdit *key = paneField(openAI ? v.openAIKey : v.geminiKey, SettingsViewLogic::keyPlaceholder(field),
                                   section);
        key->setObjectName(openAI ? QStringLiteral("openAIKey") : QStringLiteral("geminiKey"));
        // Masks the characters on screen only; textEdited still carries the real text, which is
        // what the commits compare and store.
        key->setEchoMode(QLineEdit::Password);
        // Both rows are labelled "API Key", so the title goes in front: assistive tools get
        // "OpenAI API Key" and "Gemini API Key".
        key->setAccessibleName(title + QStringLiteral(" API Key"));
        // Updates the typed copy and leaves the loaded one alone; the difference between the two
        // is what marks the key as edited for a commit.
        connect(key, &QLineEdit::textEdited, this, [this, openAI](const QString &t) {
            (openAI ? m_logic.values().openAIKey : m_logic.values().geminiKey) = t;
        });
        // Return commits while the focus stays in the field. When the field is left afterwards,
        // the logic finds text and baseline equal, so a key that was saved is not written again.
        connect(key, &QLineEdit::returnPressed, this, [this, field] { commitKey(field); });
        // QLineEdit has no signal for losing the focus alone (editingFinished comes with Return as
        // well), so the screen watches the field's events in eventFilter().
        key->installEventFilter(this);
        (openAI ? m_openAIKeyField : m_geminiKeyField) = key;
        section->content()->addLayout(SettingsStyle::labelledRow(localized("API Key"), key, section));
        section->content()->addWidget(credentialFeedback(field, section));

        // Unlike the key, the model name waits for save(). provider() turns the credential field
        // into the ProviderType whose default model serves as the placeholder.
        QLineEdit *model = paneField(openAI ? v.openAIModel : v.geminiModel,
                                     Settings::defaultModel(SettingsViewLogic::provider(field)), section);
        model->setObjectName(openAI ? QStringLiteral("openAIModel") : QStringLiteral("geminiModel"));
        connect(model, &QLineEdit::textEdited, this, [this, openAI](const QString &t) {
            (openAI ? m_logic.values().openAIModel : m_logic.values().geminiModel) = t;
        });
        section->content()->addLayout(SettingsStyle::labelledRow(localized("Model"), model, section));
        scroll->column()->addWidget(section);
    };
    keySection(PaneKeyField::openAI, QStringLiteral("OpenAI"));
    keySection(PaneKeyField::gemini, QStringLiteral("Gemini"));
    return scroll;
}

QWidget *SettingsView::credentialFeedback(PaneKeyField field, QWidget *parent)
{
    // The holder stays as long as the pane does and only its contents are replaced, so a new
    // status never has to touch the card's own layout.
    auto *holder = new QWidget(parent);
    holder->setObjectName(field == PaneKeyField::openAI ? QStringLiteral("openAIFeedback") : QStringLiteral("geminiFeedback"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    (field == PaneKeyField::openAI ? m_openAIFeedback : m_geminiFeedback) = column;
    // The refresh finds the column through the member, so the member is assigned first; otherwise
    // this call would miss the new column.
    refreshCredentialFeedback(field);
    return holder;
}

void SettingsView::refreshCredentialFeedback(PaneKeyField field)
{
    QVBoxLayout *column = field == PaneKeyField::openAI ? m_openAIFeedback : m_geminiFeedback;
    // The column exists only while the providers pane is shown; at other times there is no line to
    // refresh.
    if (!column)
        return;
    // The column was created on the holder, so its parent widget is the holder and not the card
    // around it.
    QWidget *holder = column->parentWidget();
    // Deletes at once instead of using emptyPaneLayout(): only message lines live here, none of
    // them a button whose click could still be under way. takeAt() gives up the item, and the item
    // does not own its widget, so both are deleted.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const SettingsViewLogic::CredentialFeedback feedback = m_logic.credentialFeedback(field);
    using Kind = SettingsViewLogic::CredentialFeedback::Kind;
    // The logic has already chosen between warning and status, so at most one line is added. For a
    // warning, `text` is just the reason and gets a lead-in here; a status is complete as it
    // stands.
    if (feedback.kind == Kind::inaccessible) {
        column->addWidget(markedLine(QStringLiteral("lock.trianglebadge.exclamationmark"), OrvTheme::orange(),
                                     localized("settings.credential.inaccessible") + u' ' + feedback.text,
                                     OrvTheme::orange(), holder));
    } else if (feedback.kind == Kind::status) {
        column->addWidget(SettingsStyle::label(feedback.text, 11, OrvTheme::textSecondary(), holder));
    }
    // An empty holder would still count as a row of the card, so it is hidden when there is
    // nothing to say.
    holder->setVisible(feedback.kind != Kind::none);
}

// ---- General --------------------------------------------------------------------------

QWidget *SettingsView::generalContent()
{
    // The default provider waits for save(), while the approval mode, the automatic update check
    // and the login switch act as soon as they are changed.
    auto *scroll = new SettingsScroll(this);
    QWidget *page = scroll->widget();
    SettingsViewLogic::Values &v = m_logic.values();

    auto *providers = new SettingsSection(
        QStringLiteral("Provedor Padrão"), QStringLiteral("cpu"),
        QStringLiteral("Provedor de IA usado por padrão em novos terminais. Somente provedores configurados aparecem."),
        page);
    {
        QComboBox *picker = panePicker(providers);
        picker->setObjectName(QStringLiteral("defaultProvider"));
        const ProviderAvailability *availability = m_services.availability;
        // Without an availability service the list passed is empty, and providerOptions() answers
        // an empty list with all three providers, so the picker always has something to offer.
        for (const ProviderType p :
             SettingsViewLogic::providerOptions(availability ? availability->availableProviders() : QList<ProviderType>{}))
            picker->addItem(displayName(p), int(p));
        // A stored provider that is not usable has no option; the value stays as loaded.
        picker->setCurrentIndex(picker->findData(int(v.defaultProvider)));
        // activated comes only from the user's choice, not from setCurrentIndex(). Say gemini is
        // stored and only ollama is usable: findData() gives -1, the picker shows no selection,
        // and save() later writes gemini back unchanged unless the user picks something.
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            m_logic.values().defaultProvider = ProviderType(picker->itemData(index).toInt());
        });
        providers->content()->addLayout(SettingsStyle::labelledRow(localized("Provedor"), picker, providers));
        QPushButton *keys = SettingsStyle::smallButton(localized("Configurar chaves e modelos…"), {}, providers);
        // Only changes the pane named in the shared panel state; the screen shows whichever pane
        // that state holds.
        connect(keys, &QPushButton::clicked, this,
                [&panels = m_services.panels] { panels.setSettingsPane(SettingsPane::providers); });
        providers->content()->addLayout(trailingRow(keys));
    }
    scroll->column()->addWidget(providers);

    auto *approval = new SettingsSection(QStringLiteral("Modo de Aprovação"), QStringLiteral("checkmark.shield"),
                                         QStringLiteral("Define como os comandos são aprovados antes de executar."),
                                         page);
    {
        QComboBox *picker = panePicker(approval);
        picker->setObjectName(QStringLiteral("defaultApprovalMode"));
        for (const ApprovalMode m : allCases<ApprovalMode>())
            picker->addItem(label(m), int(m));
        picker->setCurrentIndex(picker->findData(int(v.defaultApprovalMode)));
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            const ApprovalMode mode = ApprovalMode(picker->itemData(index).toInt());
            // The value has to follow although the setting is stored right below: save() writes
            // defaultApprovalMode again when the screen is hidden, and an old value there would
            // undo the choice.
            m_logic.values().defaultApprovalMode = mode;
            m_services.config.set(Settings::defaultApprovalMode, mode);
            if (m_services.applyDefaultApprovalMode)
                m_services.applyDefaultApprovalMode(mode);
        });
        approval->content()->addLayout(SettingsStyle::labelledRow(localized("Modo"), picker, approval));
    }
    scroll->column()->addWidget(approval);

    // The update check of this build: without a feed both switches stay off and disabled
    // and "Verificar Agora" opens the download page. Nothing is downloaded by itself.
    auto *updates = new SettingsSection(QStringLiteral("Atualizações"), QStringLiteral("arrow.triangle.2.circlepath"),
                                        QStringLiteral("Verifica automaticamente se há novas versões disponíveis."),
                                        page);
    {
        // May be null. The card is built all the same, and the lambdas below test the pointer
        // before they use it.
        UpdaterService *updater = m_services.updater;
        auto *header = new QHBoxLayout;
        header->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *version = new QHBoxLayout;
        version->setSpacing(6);
        version->addWidget(
            SettingsStyle::label(QStringLiteral("OrvaneTerm"), 12, OrvTheme::textPrimary(), updates, QFont::DemiBold));
        // Without an updater the version comes from the application itself. The build number
        // beside it is known only through the updater and is then left out.
        version->addWidget(monoLabel(u'v' + (updater ? updater->currentVersion() : QCoreApplication::applicationVersion()),
                                     11, OrvTheme::textSecondary(), updates));
        if (updater)
            version->addWidget(monoLabel(u'(' + updater->buildNumber() + u')', 10,
                                         withAlpha(OrvTheme::textSecondary(), 0.7), updates));
        version->addStretch(1);
        texts->addLayout(version);
        // Created empty, like the newer-version line below; refresh() sets the text of both and
        // decides whether they show.
        auto *lastCheck = SettingsStyle::label(QString(), 10, OrvTheme::textSecondary(), updates);
        lastCheck->setObjectName(QStringLiteral("updaterLastCheck"));
        texts->addWidget(lastCheck);
        auto *newer = SettingsStyle::label(QString(), 11, OrvTheme::accent(), updates, QFont::DemiBold);
        newer->setObjectName(QStringLiteral("updaterNewerVersion"));
        texts->addWidget(newer);
        header->addLayout(texts, 1);
        QPushButton *checkNow = SettingsStyle::prominentButton(localized("Verificar Agora"), updates);
        checkNow->setObjectName(QStringLiteral("updaterCheckNow"));
        header->addWidget(checkNow, 0, Qt::AlignVCenter);
        updates->content()->addLayout(header);

        auto *automatic = new SettingsStyle::Switch(localized("Verificar automaticamente"), updates);
        automatic->setObjectName(QStringLiteral("updaterAutomaticChecks"));
        updates->content()->addWidget(automatic);
        auto *download = new SettingsStyle::Switch(localized("Baixar atualizações automaticamente"), updates);
        download->setEnabled(false); // updates are installed by the user, from the download page
        updates->content()->addWidget(download);

        // Takes the pointer by value, since the clicks come after this method has returned.
        // Without a valid address it does nothing, so its callers need no check of their own.
        const auto openDownloadPage = [updater] {
            if (updater && updater->downloadURL().isValid())
                QDesktopServices::openUrl(updater->downloadURL());
        };
        auto *buttons = new QHBoxLayout;
        QPushButton *page = SettingsStyle::smallButton(localized("Abrir página de download"), {}, updates);
        connect(page, &QPushButton::clicked, this, openDownloadPage);
        buttons->addWidget(page);
        QPushButton *notes = SettingsStyle::smallButton(localized("O que há de novo…"), {}, updates);
        connect(notes, &QPushButton::clicked, this, [this] { m_services.opener.open(SettingsPane::releaseNotes); });
        buttons->addWidget(notes);
        buttons->addStretch(1);
        updates->content()->addLayout(buttons);

        // Sets everything on the card that can change, from the updater's present state. It runs
        // once while the card is built and again on each changed signal.
        const auto refresh = [updater, lastCheck, newer, checkNow, automatic, page] {
            // True only with a non-null updater, which is why the lines below may call the updater
            // after testing `feed` alone.
            const bool feed = updater && updater->hasFeed();
            const std::optional<QDateTime> when = updater ? updater->lastUpdateCheck() : std::nullopt;
            lastCheck->setVisible(when.has_value());
            // The text is relative to the moment of this refresh and stands until the next one.
            if (when)
                lastCheck->setText(QStringLiteral("Última verificação: ") +
                                   DisplayFormat::relativeTime(*when, QDateTime::currentDateTimeUtc()));
            const std::optional<QString> version = updater ? updater->newerVersion() : std::nullopt;
            newer->setVisible(version.has_value());
            if (version)
                newer->setText(QStringLiteral("Nova versão disponível: v") + *version);
            // Without a feed the button stays enabled, because its click then leads to the
            // download page instead of a check. With a feed it follows canCheckForUpdates().
            checkNow->setEnabled(!feed || updater->canCheckForUpdates());
            // setChecked() emits toggled when the state changes, and toggled is connected to
            // setAutomaticChecks(). Without the blocker, a refresh that only shows the updater's
            // state would write back to the updater. The block ends with this lambda, so the
            // user's own clicks still get through.
            const QSignalBlocker quiet(automatic);
            automatic->setChecked(feed && updater->automaticChecks());
            automatic->setEnabled(feed);
            page->setEnabled(updater && updater->downloadURL().isValid());
        };
        refresh();
        if (updater) {
            // The card is the context object, so Qt drops this connection when the card is
            // destroyed, and the updater, which lives on, cannot call refresh() with deleted
            // labels.
            connect(updater, &UpdaterService::changed, updates, refresh);
            // Goes straight to the updater; SettingsViewLogic holds no value for it. Connected
            // after the first refresh(), so only later changes of the switch arrive there.
            connect(automatic, &QCheckBox::toggled, updater, &UpdaterService::setAutomaticChecks);
        }
        // Asks for the feed at the moment of the click, so the button matches the updater's state
        // then and not the state at building time.
        connect(checkNow, &QPushButton::clicked, this, [updater, openDownloadPage] {
            if (updater && updater->hasFeed())
                updater->checkNow(true);
            else
                openDownloadPage();
        });
    }
    scroll->column()->addWidget(updates);

    auto *system = new SettingsSection(
        QStringLiteral("Sistema"), QStringLiteral("macwindow.on.rectangle"),
        QStringLiteral("O app fica na bandeja do sistema. Ao fechar a janela, ele permanece ativo."), page);
    {
        auto *login = new SettingsStyle::Switch(localized("Abrir com o sistema"), system);
        login->setObjectName(QStringLiteral("launchAtLogin"));
        // Set before the connection below, so showing the present state does not trigger the login
        // item's action.
        login->setChecked(v.launchAtLogin);
        connect(login, &QCheckBox::toggled, this, [this](bool on) {
            // save() has no part in this value: it is applied through setLaunchAtLogin right here,
            // and the next load() receives the state as an argument instead of reading it from the
            // configuration.
            m_logic.values().launchAtLogin = on;
            if (m_services.setLaunchAtLogin)
                m_services.setLaunchAtLogin(on);
        });
        system->content()->addWidget(login);
    }
    scroll->column()->addWidget(system);
    return scroll;
}

// ---- Terminal -------------------------------------------------------------------------

QWidget *SettingsView::terminalContent()
{
    // Appearance and font size are stored as they change; the default folder and the new-tab
    // question change only the values and wait for save(). The handlers hold `config` by
    // reference, so the store has to outlive the pane.
    auto *scroll = new SettingsScroll(this);
    QWidget *page = scroll->widget();
    ConfigStore &config = m_services.config;
    SettingsViewLogic::Values &v = m_logic.values();

    auto *folder = new SettingsSection(QStringLiteral("Pasta Padrão"), QStringLiteral("folder"),
                                       QStringLiteral("Define onde novos terminais iniciam por padrão."), page);
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *box = roundedBox(folder);
        auto *boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(10, 6, 10, 6);
        boxRow->setSpacing(6);
        auto *mark = new QLabel(box);
        mark->setPixmap(symbolPixmap(QStringLiteral("folder.fill"), 11, OrvTheme::textSecondary(), box->devicePixelRatioF()));
        boxRow->addWidget(mark);
        // Eliding in the middle keeps both the start of the path and its last folder readable in a
        // narrow box. shownPath() shortens only what is displayed; the value keeps the full path,
        // and that is what save() writes.
        auto *path = new ElidedLabel(PaneLogic::shownPath(v.defaultDirectory, m_services.homeDirectory), Qt::ElideMiddle, 1, box);
        path->setObjectName(QStringLiteral("defaultDirectory"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font brings its own size; it gets this screen's point size first, so
        // that scaledFont() starts from the screen's base.
        mono.setPointSizeF(font().pointSizeF());
        path->setFont(scaledFont(mono, 12));
        boxRow->addWidget(path, 1);
        row->addWidget(box, 1);
        QPushButton *choose = SettingsStyle::smallButton(localized("Escolher..."), {}, folder);
        // The box is rewritten from the value whether or not a folder was chosen; after a cancel
        // the value is unchanged and so is the text.
        connect(choose, &QPushButton::clicked, this, [this, path] {
            chooseDefaultDirectory();
            path->setFullText(PaneLogic::shownPath(m_logic.values().defaultDirectory, m_services.homeDirectory));
        });
        row->addWidget(choose);
        folder->content()->addLayout(row);
    }
    scroll->column()->addWidget(folder);

    auto *appearance = new SettingsSection(QStringLiteral("Aparência"), QStringLiteral("circle.lefthalf.filled"),
                                           QStringLiteral("\"Sistema\" acompanha o modo claro/escuro da área de trabalho."), page);
    {
        auto *segments = new QHBoxLayout;
        segments->setSpacing(0);
        // Makes the separate buttons act as one choice. It is no widget and has no place in the
        // layout; the card owns it as a child object.
        auto *group = new QButtonGroup(appearance);
        group->setExclusive(true);
        for (const AppearanceMode mode : allCases<AppearanceMode>()) {
            auto *segment = new QToolButton(appearance);
            segment->setObjectName(QStringLiteral("appearance.") + toRaw(mode));
            segment->setText(PaneLogic::appearanceLabel(mode));
            segment->setIcon(symbolIcon(PaneLogic::appearanceIcon(mode)));
            segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            segment->setCheckable(true);
            segment->setChecked(mode == v.appearanceMode);
            segment->setMinimumWidth(90);
            // The mode's number is the button's id, which idClicked hands back for the cast in the
            // handler. A mode with the value -1 would not work here, as Qt takes -1 as a request
            // to choose an id itself.
            group->addButton(segment, int(mode));
            segments->addWidget(segment);
        }
        segments->addStretch(1);
        connect(group, &QButtonGroup::idClicked, this, [this, &config](int id) {
            const auto mode = AppearanceMode(id);
            // A click on the segment that is already checked still emits idClicked; this spares a
            // needless write and applying the same look again.
            if (mode == m_logic.values().appearanceMode)
                return;
            m_logic.values().appearanceMode = mode;
            // save() leaves the appearance out, so this write is the one that keeps the choice.
            config.set(Settings::appearanceMode, mode);
            applyAppearance(mode);
        });
        appearance->content()->addLayout(segments);
    }
    scroll->column()->addWidget(appearance);

    auto *fontSize = new SettingsSection(
        QStringLiteral("Fonte do Terminal"), QStringLiteral("textformat.size"),
        KeyMapping::nativeShortcutText(QStringLiteral("Use ⌘+ para aumentar, ⌘− para diminuir e ⌘0 para restaurar.")),
        page);
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        QLabel *name = SettingsStyle::label(localized("Tamanho"), 13, OrvTheme::textPrimary(), fontSize);
        name->setFixedWidth(80);
        row->addWidget(name);
        auto *slider = new QSlider(Qt::Horizontal, fontSize);
        slider->setObjectName(QStringLiteral("terminalFontSize"));
        // QSlider pulls its value into the range, so a stored size beyond either end shows at that
        // end.
        slider->setRange(int(Settings::kMinTerminalFontSize), int(Settings::kMaxTerminalFontSize));
        slider->setSingleStep(1);
        // Qt's default page step is 10, which would make one click beside the handle jump ten
        // points.
        slider->setPageStep(1);
        // The slider holds whole points: a stored 13.5 puts it at 14, since lround() rounds halves
        // away from zero. valueChanged is not connected yet, so the value itself remains 13.5
        // until the user moves the slider.
        slider->setValue(int(std::lround(v.terminalFontSize)));
        slider->setAccessibleName(localized("Tamanho"));
        row->addWidget(slider, 1);
        QLabel *sizeText = monoLabel(PaneLogic::fontSizeText(v.terminalFontSize), 12, OrvTheme::textSecondary(), fontSize);
        sizeText->setObjectName(QStringLiteral("terminalFontSizeText"));
        // A fixed width keeps the slider from changing its length as the number beside it changes.
        sizeText->setFixedWidth(44);
        sizeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(sizeText);
        QPushButton *reset = SettingsStyle::smallButton(localized("Reset"), {}, fontSize);
        row->addWidget(reset);
        // Runs for every step of a drag, so the text follows the handle and each size is stored at
        // once. The value is kept in step because save() writes the font size again when the
        // screen is hidden.
        connect(slider, &QSlider::valueChanged, this, [this, sizeText, &config](int size) {
            m_logic.values().terminalFontSize = size;
            sizeText->setText(PaneLogic::fontSizeText(size));
            config.set(Settings::terminalFontSize, double(size));
        });
        connect(reset, &QPushButton::clicked, this, [this, slider, sizeText, &config] {
            // The handler does the whole reset itself and does not rely on the slider's signal.
            // With 13.4 stored the slider already stands at 13, so setting it to 13 emits nothing
            // and the fraction would remain.
            m_logic.values().terminalFontSize = SettingsViewLogic::kResetFontSize;
            {
                // Unblocked, a slider that does move would run the handler above and store the
                // same size a second time.
                const QSignalBlocker blocker(slider);
                slider->setValue(int(SettingsViewLogic::kResetFontSize));
            }
            sizeText->setText(PaneLogic::fontSizeText(SettingsViewLogic::kResetFontSize));
            config.set(Settings::terminalFontSize, SettingsViewLogic::kResetFontSize);
        });
        fontSize->content()->addLayout(row);
    }
    scroll->column()->addWidget(fontSize);

    auto *newTab = new SettingsSection(QStringLiteral("Novo Terminal"), QStringLiteral("plus.rectangle.on.rectangle"),
                                       QStringLiteral("Se ativada, uma janela permite escolher a pasta ao criar cada tab."),
                                       page);
    {
        auto *ask = new SettingsStyle::Switch(localized("Perguntar a pasta ao criar novo terminal"), newTab);
        ask->setObjectName(QStringLiteral("askDirectoryOnNewTab"));
        ask->setChecked(v.askDirectoryOnNewTab);
        // Changes the value only; save() stores it when the screen is hidden.
        connect(ask, &QCheckBox::toggled, this, [this](bool on) { m_logic.values().askDirectoryOnNewTab = on; });
        newTab->content()->addWidget(ask);
    }
    scroll->column()->addWidget(newTab);

    auto *background = new SettingsSection(
        QStringLiteral("Processos em Background"), QStringLiteral("bolt.horizontal.circle"),
        QStringLiteral("Scripts iniciados via \"Rodar em background\" no explorer. Matar encerra o processo e fecha a "
                       "aba correspondente."),
        page);
    {
        auto *list = new QWidget(background);
        list->setObjectName(QStringLiteral("backgroundProcesses"));
        // The rows have a widget of their own, so a refill can empty this column without touching
        // the card's title and description.
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        fillBackgroundProcesses(column, list);
        // The list follows the running processes; the connection ends with the pane.
        connect(&m_services.background, &BackgroundProcessState::processesChanged, list,
                [this, column, list] { fillBackgroundProcesses(column, list); });
        background->content()->addWidget(list);
    }
    scroll->column()->addWidget(background);
    return scroll;
}

void SettingsView::fillBackgroundProcesses(QVBoxLayout *column, QWidget *parent)
{
    // The rows are rebuilt from scratch rather than matched with the old ones. A refill can start
    // while a click on one of these rows' own buttons is still being handled, so the old widgets
    // must go through the deferred delete in emptyPaneLayout().
    emptyPaneLayout(column);
    // The button handlers capture this by reference and so refer to the service itself, not to the
    // local name. The service has to outlive the rows.
    TabOperations &tabs = m_services.tabs;
    const QList<BackgroundProcess> &processes = m_services.background.processes();
    if (processes.isEmpty()) {
        column->addWidget(SettingsStyle::label(localized("Nenhum processo em background."), 12,
                                               OrvTheme::textSecondary(), parent));
        // Leaves before the kill-all button is added, as there is nothing for it to act on.
        return;
    }
    for (const BackgroundProcess &process : processes) {
        auto *row = roundedBox(parent);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(10);
        auto *dot = new QLabel(row);
        dot->setPixmap(symbolPixmap(QStringLiteral("circle.fill"), 8, OrvTheme::green(), row->devicePixelRatioF()));
        line->addWidget(dot);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(monoLabel(process.command, 12, OrvTheme::textPrimary(), row, QFont::Medium));
        auto *folder = new ElidedLabel(PaneLogic::shownPath(process.directory, m_services.homeDirectory), Qt::ElideMiddle,
                                       1, row);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(font().pointSizeF());
        folder->setFont(scaledFont(mono, 10));
        OrvTheme::setTextColor(folder, OrvTheme::textSecondary());
        texts->addWidget(folder);
        line->addLayout(texts, 1);
        // The handlers keep a copy of the id, because `process` refers to an entry of a list that
        // may have changed by the time of the click.
        const QUuid id = process.id;
        QPushButton *open = SettingsStyle::smallButton(localized("Abrir"), {}, row);
        connect(open, &QPushButton::clicked, this, [&tabs, id] { tabs.openBackgroundProcess(id); });
        line->addWidget(open);
        QPushButton *kill = SettingsStyle::destructiveButton(localized("Matar"), row);
        // Does not remove the row itself; the row goes when processesChanged brings the next
        // refill.
        connect(kill, &QPushButton::clicked, this, [&tabs, id] { tabs.killBackgroundProcess(id); });
        line->addWidget(kill);
        column->addWidget(row);
    }
    QPushButton *killAll = SettingsStyle::destructiveButton(localized("Matar Todos"), parent);
    connect(killAll, &QPushButton::clicked, this, [&tabs] { tabs.killAllBackgroundProcesses(); });
    column->addLayout(trailingRow(killAll));
}

void SettingsView::chooseDefaultDirectory()
{
    if (!m_services.pickFolder)
        return;
    // An empty result means the dialog was cancelled and leaves the folder as it was. A chosen one
    // goes into the value only, so the caller has to update the box.
    if (const std::optional<QString> chosen = m_services.pickFolder(m_logic.values().defaultDirectory, this))
        m_logic.values().defaultDirectory = *chosen;
}

// ---- Integration ----------------------------------------------------------------------

QWidget *SettingsView::integrationContent()
{
    // The hot key and sudo switches store their settings as they are toggled. The cards for the
    // command line tool, the file manager, the default applications and the dock are separate
    // widgets: they get their services here and are not given the screen's values.
    auto *scroll = new SettingsScroll(this);
    QWidget *page = scroll->widget();
    ConfigStore &config = m_services.config;
    SettingsViewLogic::Values &v = m_logic.values();

    auto *hotKey = new SettingsSection(
        QStringLiteral("Global Hotkey"), QStringLiteral("command"),
        QStringLiteral("Ctrl+` abre o terminal como drop-down de qualquer app. Requer permissão de Acessibilidade."),
        page);
    {
        auto *enabled = new SettingsStyle::Switch(localized("Ativar atalho global"), hotKey);
        enabled->setObjectName(QStringLiteral("hotKeyEnabled"));
        enabled->setChecked(v.hotKeyEnabled);
        hotKey->content()->addWidget(enabled);
        // Badge and hide switch share one widget, so a single setVisible() shows or hides both
        // along with the main switch.
        auto *details = new QWidget(hotKey);
        auto *column = new QVBoxLayout(details);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        // Read from the configuration directly, because SettingsViewLogic holds neither the key
        // code nor the modifiers.
        auto *badge = new HotKeyBadge(
            HotKeyManager::describe(config.get(Settings::hotKeyCode), config.get(Settings::hotKeyModifiers)), details);
        badge->setObjectName(QStringLiteral("hotKeyBadge"));
        column->addLayout(SettingsStyle::labelledRow(localized("Atalho atual"), badge, details));
        auto *hide = new SettingsStyle::Switch(localized("Esconder ao perder foco"), details);
        hide->setObjectName(QStringLiteral("hotKeyHideOnFocusLost"));
        hide->setChecked(v.hotKeyHideOnFocusLost);
        column->addWidget(hide);
        // Set by hand for the first display: the toggled handler is connected after setChecked()
        // and runs only on a later change.
        details->setVisible(v.hotKeyEnabled);
        hotKey->content()->addWidget(details);
        connect(enabled, &QCheckBox::toggled, this, [this, details, &config](bool on) {
            m_logic.values().hotKeyEnabled = on;
            // Stored whether or not there is a manager; only arming the key needs one. save() does
            // not write the hot key values, so without this line the choice would be lost at the
            // next load().
            config.set(Settings::hotKeyEnabled, on);
            if (m_services.hotKeys)
                m_services.hotKeys->setEnabled(on, QStringLiteral("dropDown"));
            details->setVisible(on);
        });
        connect(hide, &QCheckBox::toggled, this, [this, &config](bool on) {
            m_logic.values().hotKeyHideOnFocusLost = on;
            config.set(Settings::hotKeyHideOnFocusLost, on);
        });
        // Adds a note and leaves the switch enabled, so the setting can still be changed and
        // stored in a session where the hot key cannot work.
        if (const std::optional<QString> note = SettingsViewLogic::hotKeysUnavailableNote(m_services.hotKeys)) {
            hotKey->content()->addWidget(markedLine(QStringLiteral("exclamationmark.triangle.fill"), OrvTheme::orange(),
                                                    *note, OrvTheme::textSecondary(), hotKey));
        }
    }
    scroll->column()->addWidget(hotKey);

    auto *quickAssist = new SettingsSection(
        QStringLiteral("Quick Assist"), QStringLiteral("sparkles"),
        QStringLiteral("Camada de escrita sobre qualquer app. Atalho, modelo, prompts e ações ficam na seção Quick "
                       "Assist."),
        page);
    {
        QPushButton *open = SettingsStyle::smallButton(localized("Abrir configurações do Quick Assist…"), {}, quickAssist);
        connect(open, &QPushButton::clicked, this,
                [&panels = m_services.panels] { panels.setSettingsPane(SettingsPane::quickAssist); });
        quickAssist->content()->addLayout(trailingRow(open));
    }
    scroll->column()->addWidget(quickAssist);

    // The function is tested before the call because calling an empty std::function throws
    // std::bad_function_call.
    scroll->column()->addWidget(new CLIToolSection(
        m_services.cliEnvironment ? m_services.cliEnvironment() : CLIInstaller::defaultEnvironment(), page));
    scroll->column()->addWidget(new FinderIntegrationSettings(
        finderSettingsServices(config, m_services.finderPublisher, m_services.files), page));
    scroll->column()->addWidget(new DefaultAppSettings(m_services.desktop.defaultApps(), page));
    // A presenter passed in with the services takes precedence over the desktop's own.
    scroll->column()->addWidget(new DockAndSpotlightSettings(
        config, m_services.dock ? *m_services.dock : m_services.desktop.dock(), m_services.spotlight, page));

    auto *shortcuts = new SettingsSection(
        QStringLiteral("Atalhos e D-Bus"), QStringLiteral("wand.and.stars"),
        QStringLiteral("Ações disponíveis para outros programas pela interface D-Bus com.vorda.orvaneterm.Intents: "
                       "OpenTerminal, RunCommand, NewTab, AskAgent."),
        page);
    {
        // The desktop has no Shortcuts application to open; the same actions are on the bus.
        QPushButton *open = SettingsStyle::smallButton(localized("Abrir Atalhos"), {}, shortcuts);
        open->setEnabled(false);
        auto *row = trailingRow(open);
        // Index 0 lies before trailingRow()'s stretch, so the note goes to the leading edge while
        // the button stays at the trailing one.
        row->insertWidget(0, SettingsStyle::label(QStringLiteral("Não há app Atalhos no Linux."), 11,
                                                  OrvTheme::textSecondary(), shortcuts));
        shortcuts->content()->addLayout(row);
    }
    scroll->column()->addWidget(shortcuts);

    auto *sudo = new SettingsSection(
        QStringLiteral("Sudo Automático"), QStringLiteral("lock.shield"),
        QStringLiteral("Quando ativado, comandos sudo usam a senha salva automaticamente sem pedir confirmação. "
                       "Requer senha previamente salva."),
        page);
    {
        auto *toggle = new SettingsStyle::Switch(localized("Auto-autorizar comandos sudo"), sudo);
        toggle->setObjectName(QStringLiteral("sudoAutoAuthorize"));
        // Set before toggled is connected, so opening the pane does not write the setting back.
        toggle->setChecked(v.sudoAutoAuthorize);
        sudo->content()->addWidget(toggle);
        // Holds just the lines the filler builds. The switch sits beside it in the card, not
        // inside, so emptying the rows never removes the switch whose connection keeps the filler
        // alive.
        auto *rows = new QWidget(sudo);
        rows->setObjectName(QStringLiteral("sudoRows"));
        auto *column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        sudo->content()->addWidget(rows);
        // Asked of the sudo holder each time: the password may be saved or cleared elsewhere.
        auto fill = std::make_shared<std::function<void()>>();
        *fill = [this, rows, column, weakFill = std::weak_ptr(fill)] {
            // The clear button calls this filler from its own click, so the deferred delete is
            // what keeps that button alive until its handler has returned. The filler knows itself
            // only by a weak pointer; a shared one stored inside its own function would form a
            // cycle and never be freed.
            emptyPaneLayout(column);
            // Switch on with a password gives the confirming line and the clear button; on without
            // one, only the warning; off with a password, only the button; off without one,
            // nothing.
            const auto shown = SettingsViewLogic::sudoRows(m_logic.values().sudoAutoAuthorize,
                                                           m_services.sudo.hasSavedPassword());
            // Tests whether the optional is set, which it is only while the switch is on; the bool
            // inside then picks the line.
            if (shown.passwordKnown) {
                column->addWidget(*shown.passwordKnown
                                      ? markedLine(QStringLiteral("checkmark.circle.fill"), OrvTheme::green(),
                                                   QStringLiteral("Senha salva — sudo será auto-autorizado"),
                                                   OrvTheme::textSecondary(), rows)
                                      : markedLine(QStringLiteral("exclamationmark.triangle.fill"), OrvTheme::orange(),
                                                   QStringLiteral("Nenhuma senha salva. Execute um comando sudo "
                                                                  "primeiro e salve a senha."),
                                                   OrvTheme::textSecondary(), rows));
            }
            if (shown.showClear) {
                QPushButton *clear = SettingsStyle::destructiveButton(localized("Limpar senha salva"), rows);
                clear->setObjectName(QStringLiteral("clearSudoPassword"));
                connect(clear, &QPushButton::clicked, this, [this, weakFill] {
                    (void)m_services.sudo.clear();
                    // Null once the switch and its connection are gone, and then the click only
                    // clears the password. Otherwise the locked pointer keeps the filler alive
                    // while it runs.
                    if (const auto refill = weakFill.lock())
                        (*refill)();
                });
                column->addLayout(trailingRow(clear));
            }
            // Counts only what was added just now: emptyPaneLayout() has already taken the old
            // items out of the layout, even if their widgets are not deleted yet. With a count of
            // 0 the box is hidden instead of leaving a gap in the card.
            rows->setVisible(column->count() > 0);
        };
        (*fill)();
        // The connection keeps the filler alive for as long as the switch lives.
        connect(toggle, &QCheckBox::toggled, this, [this, &config, fill](bool on) {
            // Has to come before the refill, which reads this value; the other way round the rows
            // would show the state before the click.
            m_logic.values().sudoAutoAuthorize = on;
            config.set(Settings::sudoAutoAuthorize, on);
            (*fill)();
        });
    }
    scroll->column()->addWidget(sudo);
    return scroll;
}

} // namespace orv
