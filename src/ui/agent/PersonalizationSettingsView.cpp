/*
 * Builds a scrolling settings pane of cards for the cockpit profile, the answer style, custom
 * instructions, memory switches, the system profile and history insights. The constructor creates
 * the cards once; load() then copies the stored settings into their controls, and runs again at
 * each show. Edits go the other way, from a control's signal into the config store, with the
 * instructions passing through a delayed writer. m_loading separates the two directions, so that
 * filling a control does not store its value again. The summary and insights areas are emptied and
 * rebuilt whole whenever their source reports a change. Both sources and the file picker may be
 * null, and the pane then shows its empty states.
 */
#include "ui/agent/PersonalizationSettingsView.h"

#include "config/ConfigStore.h"
#include "config/MemorySettings.h"
#include "memory/CockpitProfileStore.h"
#include "memory/PersonalizationContext.h"
#include "memory/PersonalizationSources.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/LayoutTools.h"
#include "ui/base/OrvTheme.h"
#include "files/FilePicking.h"
#include "ui/settings/FlowLayout.h"
#include "ui/agent/PersonalizationLogic.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/base/ScaledFont.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orv {

namespace {

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a tone is added. A value outside the enum gives an invalid QColor.
QColor toneColor(PersonalizationLogic::Tone tone)
{
    switch (tone) {
    case PersonalizationLogic::Tone::green:
        return OrvTheme::green();
    case PersonalizationLogic::Tone::orange:
        return OrvTheme::orange();
    case PersonalizationLogic::Tone::red:
        return OrvTheme::red();
    case PersonalizationLogic::Tone::accent:
        return OrvTheme::accent();
    case PersonalizationLogic::Tone::secondary:
        return OrvTheme::textSecondary();
    }
    return {};
}

QColor severityColor(HistoryInsight::Severity s)
{
    switch (s) {
    case HistoryInsight::Severity::info:
        // A fixed blue, unlike the other two severities, whose colours come from the theme.
        return QColor(0x1e, 0x88, 0xe5);
    case HistoryInsight::Severity::warning:
        return OrvTheme::orange();
    case HistoryInsight::Severity::critical:
        return OrvTheme::red();
    }
    return {};
}

// Gives the symbol name that rebuildInsights() passes to symbolPixmap() for the tile of an
// insight. A new kind needs a case here, or it falls through to the empty name.
QString kindSymbol(HistoryInsight::Kind k)
{
    using K = HistoryInsight::Kind;
    switch (k) {
    case K::promiseWithoutCommand:
        return QStringLiteral("clock.badge.exclamationmark");
    case K::truncatedReply:
        return QStringLiteral("scissors");
    case K::missingContext:
        return QStringLiteral("questionmark.bubble");
    case K::repeatedFailure:
        return QStringLiteral("arrow.clockwise.circle");
    case K::longConversation:
        return QStringLiteral("tortoise");
    case K::toolMissing:
        return QStringLiteral("wrench.and.screwdriver");
    case K::planFollowupGap:
        return QStringLiteral("exclamationmark.triangle");
    }
    return {};
}

} // namespace

PersonalizationSettingsView::PersonalizationSettingsView(ConfigStore &config, CockpitProfileStore &profile,
                                                         HistoryInsightsSource *insights,
                                                         SystemProfileSource *systemProfile, FilePicking *picker,
                                                         QWidget *parent)
    : QWidget(parent), m_config(config), m_profile(profile), m_insights(insights), m_systemProfile(systemProfile),
      m_picker(picker)
{
    // A child of the pane, so it is deleted with it and its destructor stores text still waiting.
    // The config store must therefore outlive the pane.
    m_writer = new DebouncedConfigWriter(config, QString::fromLatin1(Settings::customInstructions.key), 400, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the page follow the width of the scroll area, which the word-wrapped labels need in
    // order to wrap instead of being cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // Each section function assigns the member widgets that load() and the rebuild functions use
    // without a null check, so all of them must have run before load() below.
    column->addWidget(profileSection());
    column->addWidget(styleSection());
    column->addWidget(instructionsSection());
    column->addWidget(memorySection());
    auto *pointer = new SettingsStyle::SectionCard(
        QStringLiteral("Memórias e Conhecimento Aprendido"), QStringLiteral("books.vertical"),
        QStringLiteral("Memórias, lições e padrões identificados pelo agente agora ficam reunidos na aba \"Contexto "
                       "Aprendido\", ao lado desta."),
        page);
    pointer->content()->addWidget(SettingsStyle::label(
        QStringLiteral("Memórias e conhecimento aprendido agora ficam na aba Contexto Aprendido."), 12,
        OrvTheme::textSecondary(), pointer));
    column->addWidget(pointer);
    column->addWidget(systemProfileSection());
    column->addWidget(insightsSection());
    // Takes the spare height, so the cards stay at the top at their own size when the window is
    // taller than the page.
    column->addStretch();
    // The layout of the page has to be in place before setWidget(), which also makes the scroll
    // area the owner of the page.
    scroll->setWidget(page);
    outer->addWidget(scroll);

    if (m_systemProfile)
        connect(m_systemProfile, &SystemProfileSource::changed, this, &PersonalizationSettingsView::rebuildSummary);
    if (m_insights)
        connect(m_insights, &HistoryInsightsSource::changed, this, &PersonalizationSettingsView::rebuildInsights);
    // Comes last because it touches the widgets of nearly every card and draws the summary and the
    // insights for the first time.
    load();
}

// Text typed just before the pane goes away is still stored, by the destructor of m_writer.
PersonalizationSettingsView::~PersonalizationSettingsView() = default;

void PersonalizationSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Settings and the profile file may have changed while the pane was hidden, so the controls
    // are read again at each show.
    load();
    // Only a report without entries asks for an analysis. One that already has entries is kept as
    // it is until the user presses "Re-analisar".
    if (m_insights && m_insights->report().analyzedEntries == 0)
        m_insights->scheduleAnalysis(200);
    // The pane shows the profile: a stale one is collected now, not at start.
    if (m_systemProfile && m_config.get(Settings::systemProfileEnabled))
        m_systemProfile->requestIfStale();
}

// Copies the stored settings into the controls and redraws everything that depends on them. It can
// run any number of times: controls that already match are left as they are, and the two dynamic
// areas are cleared before they are filled.
void PersonalizationSettingsView::load()
{
    // While this is set, the handlers of the style buttons, the check boxes and the editor do not
    // write. Without it, filling the controls would send each changed value straight back to the
    // store.
    m_loading = true;
    // Hands over text that still waits for its pause before the store is read. Otherwise the older
    // stored text would replace what the user has just typed, and the waiting text would be
    // written later all the same.
    m_writer->flush();
    const PersonalityStyle style = m_config.get(Settings::personalityStyle);
    // The group is exclusive, so checking the stored style unchecks the previous one. Qt ignores
    // setChecked(false) on the checked button of such a group, which makes the order of the loop
    // irrelevant.
    for (QAbstractButton *b : m_styles->buttons())
        b->setChecked(b->property("style").toString() == toRaw(style));
    m_styleDescription->setText(PersonalizationLogic::styleDescription(style));
    const QString instructions = m_config.get(Settings::customInstructions);
    // setPlainText() resets the cursor and the undo history, so it runs only when the text really
    // differs. An unchanged text keeps the user's place when the pane is shown again.
    if (m_instructions->toPlainText() != instructions)
        m_instructions->setPlainText(instructions);
    // Set here as well as in the textChanged handler, because an editor that already holds the
    // text sends no signal. On the first load with no instructions this line alone produces "0
    // caracteres".
    m_count->setText(PersonalizationLogic::characterCount(instructions));
    m_clearInstructions->setVisible(!instructions.isEmpty());
    m_memory->setChecked(m_config.get(Settings::memoryEnabled));
    m_autoCapture->setChecked(m_config.get(Settings::memoryAutoCapture));
    // The toggled connection is not enough: a check box starts unchecked, so with memory stored as
    // off setChecked(false) changes nothing, sends no signal and would leave the capture box
    // enabled.
    m_autoCapture->setEnabled(m_memory->isChecked());
    m_chatHistory->setChecked(m_config.get(Settings::referenceChatHistory));
    m_sendProfile->setChecked(m_config.get(Settings::systemProfileEnabled));
    // Ends the guard before the rebuilds, which only create labels and buttons and change no
    // setting.
    m_loading = false;
    updateProfileStatus();
    rebuildSummary();
    rebuildInsights();
}

// Asks in a modal box and waits for the answer. Only the "Limpar" button gives true; "Cancelar",
// Escape and closing the box all give false, so callers can return at once on false.
bool PersonalizationSettingsView::confirm(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, this);
    // Shows the text as it stands, so characters such as "<" are not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton *yes = box.addButton(QStringLiteral("Limpar"), QMessageBox::DestructiveRole);
    box.exec();
    return box.clickedButton() == yes;
}

QWidget *PersonalizationSettingsView::profileSection()
{
    auto *card = new SettingsStyle::SectionCard(
        QStringLiteral("Perfil do cockpit"), QStringLiteral("person.text.rectangle"),
        QStringLiteral("Texto estável (stack, voz, regras). Sem saúde, família ou segredos. Teto 6.000 caracteres."), this);
    // Starts empty; updateProfileStatus() fills it from load().
    m_profileStatus = SettingsStyle::label({}, 12, OrvTheme::textSecondary(), card);
    card->content()->addWidget(m_profileStatus);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *import = SettingsStyle::smallButton(QStringLiteral("Importar bootstrap…"), {}, card);
    connect(import, &QPushButton::clicked, this, [this] {
        if (!m_picker)
            return;
        const std::optional<QString> path = m_picker->runForOne(
            OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openFiles,
                              .title = QStringLiteral("Importar perfil do cockpit"),
                              .message = std::nullopt,
                              .prompt = QStringLiteral("Importar"),
                              .initialDirectory = std::nullopt,
                              .allowedContentTypes = {QStringLiteral("text/plain")},
                              .allowsMultipleSelection = false,
                              .canCreateDirectories = false,
                              .suggestedName = std::nullopt},
            this);
        // No path means that nothing was chosen, and the profile and its message stay as they
        // were.
        if (path)
            importProfile(*path);
    });
    row->addWidget(import);
    m_clearProfile = SettingsStyle::smallButton(QStringLiteral("Limpar perfil"), {}, card);
    connect(m_clearProfile, &QPushButton::clicked, this, &PersonalizationSettingsView::clearProfile);
    row->addWidget(m_clearProfile);
    row->addStretch();
    card->content()->addLayout(row);
    m_profileMessage = SettingsStyle::label({}, 11, OrvTheme::textSecondary(), card);
    m_profileMessage->setWordWrap(true);
    // Hidden until the first import or clearing. profileMessage() relies on this state to tell "no
    // message yet" from a shown one.
    m_profileMessage->hide();
    card->content()->addWidget(m_profileMessage);
    return card;
}

void PersonalizationSettingsView::updateProfileStatus()
{
    // The existence of the file decides both the text and the button: without an imported profile
    // there is nothing to clear.
    const bool has = m_profile.hasFile();
    m_profileStatus->setText(has ? QStringLiteral("Perfil importado") : QStringLiteral("Usando perfil operacional padrão"));
    m_clearProfile->setEnabled(has);
}

QString PersonalizationSettingsView::profileMessage() const
{
    // Asks isHidden() rather than isVisible(): a label that was shown explicitly counts as having
    // a message even while the pane itself is not on screen.
    return m_profileMessage->isHidden() ? QString() : m_profileMessage->text();
}

void PersonalizationSettingsView::importProfile(const QString &path)
{
    // The result holds either success or an error text, and the error is shown to the user as it
    // comes. The status is read again in both cases, so it follows the file and not the outcome of
    // this call.
    const auto imported = m_profile.importFromUserFile(path);
    m_profileMessage->setText(imported ? QStringLiteral("Perfil importado.") : imported.error());
    m_profileMessage->show();
    updateProfileStatus();
}

void PersonalizationSettingsView::clearProfile()
{
    // Asks first, since clearing deletes the imported file's content for the user. A refusal
    // leaves the earlier message in place.
    if (!confirm(QStringLiteral("Limpar perfil?"),
                 QStringLiteral("O perfil importado será apagado e o perfil operacional padrão voltará a ser usado.")))
        return;
    const auto cleared = m_profile.clear();
    m_profileMessage->setText(cleared ? QStringLiteral("Perfil padrão restaurado")
                                      : QStringLiteral("Não foi possível apagar o perfil: ") + cleared.error());
    m_profileMessage->show();
    updateProfileStatus();
}

QWidget *PersonalizationSettingsView::styleSection()
{
    auto *card = new SettingsStyle::SectionCard(
        QStringLiteral("Personalidade / Estilo"), QStringLiteral("wand.and.sparkles"),
        QStringLiteral("Define o tom base usado em todas as respostas. Combina com memórias e instruções."), this);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(SettingsStyle::label(QStringLiteral("Estilo"), 12, OrvTheme::textPrimary(), card));
    row->addSpacing(8);
    // A QButtonGroup is exclusive by default, so one style at a time is checked and a click on the
    // checked button does not uncheck it.
    m_styles = new QButtonGroup(card);
    for (PersonalityStyle style : allCases<PersonalityStyle>()) {
        auto *b = new QPushButton(PersonalizationContext::styleDisplayName(style), card);
        b->setCheckable(true);
        // Keeps the raw value on the button, so load() can find the button of the stored style
        // without a separate table.
        b->setProperty("style", toRaw(style));
        m_styles->addButton(b);
        row->addWidget(b);
        // A change of style sends two signals, off from the old button and on from the new one.
        // Only the second is handled, so one click gives one write.
        connect(b, &QPushButton::toggled, this, [this, style](bool on) {
            if (!on || m_loading)
                return;
            m_styleDescription->setText(PersonalizationLogic::styleDescription(style));
            m_config.set(Settings::personalityStyle, style);
        });
    }
    row->addStretch();
    card->content()->addLayout(row);
    m_styleDescription = SettingsStyle::label({}, 11, OrvTheme::textSecondary(), card);
    card->content()->addWidget(m_styleDescription);
    return card;
}

QWidget *PersonalizationSettingsView::instructionsSection()
{
    auto *card = new SettingsStyle::SectionCard(
        QStringLiteral("Instruções Personalizadas"), QStringLiteral("text.alignleft"),
        QStringLiteral("Regras fixas que o agente sempre considera. Ex: \"Responda em pt-BR, prefira código completo, "
                       "raciocine como CTO.\""),
        this);
    m_instructions = new QPlainTextEdit(card);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_instructions->setFont(mono);
    m_instructions->setMinimumHeight(100);
    m_instructions->setMaximumHeight(180);
    m_instructions->setAccessibleName(QStringLiteral("Instruções Personalizadas"));
    card->content()->addWidget(m_instructions);
    auto *row = new QHBoxLayout;
    m_count = SettingsStyle::label({}, 10, OrvTheme::textSecondary(), card);
    row->addWidget(m_count);
    row->addStretch();
    m_clearInstructions = SettingsStyle::smallButton(QStringLiteral("Limpar"), {}, card);
    connect(m_clearInstructions, &QPushButton::clicked, this, &PersonalizationSettingsView::clearInstructions);
    row->addWidget(m_clearInstructions);
    card->content()->addLayout(row);
    // Runs for typing, for clearing and for the text that load() sets. The count and the "Limpar"
    // button follow in every case, but only text that does not come from load() goes to the
    // writer, which waits for a pause of 400 ms.
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_instructions->toPlainText();
        m_count->setText(PersonalizationLogic::characterCount(text));
        m_clearInstructions->setVisible(!text.isEmpty());
        if (!m_loading)
            m_writer->set(text);
    });
    return card;
}

void PersonalizationSettingsView::clearInstructions()
{
    if (!confirm(QStringLiteral("Limpar instruções?"), QStringLiteral("As instruções personalizadas serão apagadas.")))
        return;
    // clear() sends textChanged, whose handler queues the empty text in the writer. The flush
    // below then stores it at once instead of after the pause; in the reverse order it would find
    // no empty text to store.
    m_instructions->clear();
    m_writer->flush();
}

QWidget *PersonalizationSettingsView::memorySection()
{
    auto *card = new SettingsStyle::SectionCard(
        QStringLiteral("Memória e Histórico"), QStringLiteral("brain"),
        QStringLiteral("Controle de quando e como o agente lembra de você entre conversas."), this);
    // Builds a check box that writes its setting on each change by the user. The local captures by
    // reference are used only while this function runs; the inner connection must not rely on
    // them.
    const auto toggle = [&](const QString &text, const Setting<bool> &setting) {
        auto *box = new QCheckBox(text, card);
        // The connection outlives this call, so it keeps the address of the setting and not the
        // local reference. Only settings that live as long as the pane may be passed in.
        connect(box, &QCheckBox::toggled, this, [this, setting = &setting](bool on) {
            if (!m_loading)
                m_config.set(*setting, on);
        });
        card->content()->addWidget(box);
        return box;
    };
    m_memory = toggle(QStringLiteral("Memória ativada"), Settings::memoryEnabled);
    m_autoCapture = toggle(QStringLiteral("Permitir captura automática (LLM identifica e salva)"),
                           Settings::memoryAutoCapture);
    m_chatHistory = toggle(QStringLiteral("Usar histórico desta aba como contexto"), Settings::referenceChatHistory);
    // Automatic capture depends on memory being on. Disabling the box leaves its check mark and
    // its stored value alone, so the earlier choice is back when memory is switched on again.
    connect(m_memory, &QCheckBox::toggled, m_autoCapture, &QWidget::setEnabled);
    return card;
}

QWidget *PersonalizationSettingsView::systemProfileSection()
{
    auto *card = new SettingsStyle::SectionCard(
        QStringLiteral("Perfil do Sistema"), QStringLiteral("macwindow.on.rectangle"),
        QStringLiteral("Hardware, sistema e softwares detectados são injetados no prompt para o agente planejar com "
                       "contexto real (sem precisar checar \"se está instalado\" toda hora)."),
        this);
    m_sendProfile = new QCheckBox(QStringLiteral("Enviar perfil do sistema ao agente"), card);
    connect(m_sendProfile, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_config.set(Settings::systemProfileEnabled, on);
    });
    card->content()->addWidget(m_sendProfile);
    // Stays empty here; rebuildSummary() fills it and clears it again on each change. The check
    // box above lies outside this layout and so survives the rebuilds.
    m_summary = new QVBoxLayout;
    m_summary->setSpacing(8);
    card->content()->addLayout(m_summary);
    return card;
}

// Draws the summary from a snapshot of the source: one line and a button before any collection,
// otherwise the machine lines, the tools by category, the package managers and the date. Runs from
// load() and on each change of the source.
void PersonalizationSettingsView::rebuildSummary()
{
    clearLayout(m_summary);
    // The check box sits in the card directly, so its parent is the widget that holds the summary,
    // and new widgets get that parent from the start.
    QWidget *host = m_sendProfile->parentWidget();
    const SystemProfile p = m_systemProfile ? m_systemProfile->profile() : SystemProfile{};
    const bool refreshing = m_systemProfile && m_systemProfile->isRefreshing();
    const auto refreshButton = [&](const QString &title, qreal points) {
        auto *b = SettingsStyle::smallButton(title, QStringLiteral("arrow.clockwise"), host);
        b->setFont(scaledFont(b->font(), points));
        // The state is read once per rebuild, so the button changes between enabled and disabled
        // only when the summary is drawn again. While a refresh runs, a second one cannot be
        // started from here.
        b->setEnabled(m_systemProfile && !refreshing);
        connect(b, &QPushButton::clicked, this, [this] {
            if (m_systemProfile)
                m_systemProfile->refresh(true);
        });
        return b;
    };
    // Without a collected profile the rest would consist of empty lines, so the function ends
    // after this row. During a first collection the row shows the progress text and a disabled
    // button, otherwise a warning and an enabled one if there is a source.
    if (!p.isCollected()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        if (refreshing) {
            row->addWidget(SettingsStyle::label(QStringLiteral("Coletando informações do sistema…"), 11,
                                                OrvTheme::textSecondary(), host));
        } else {
            auto *icon = new QLabel(host);
            icon->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle"), 12, OrvTheme::orange(),
                                         devicePixelRatioF()));
            row->addWidget(icon);
            row->addWidget(SettingsStyle::label(QStringLiteral("Perfil ainda não coletado."), 11,
                                                OrvTheme::textSecondary(), host));
        }
        row->addStretch();
        row->addWidget(refreshButton(QStringLiteral("Coletar agora"), 11));
        m_summary->addLayout(row);
        return;
    }
    auto *header = new SettingsStyle::RoundedFrame(6, OrvTheme::surface(), OrvTheme::border(), host);
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(8, 8, 8, 8);
    lines->setSpacing(4);
    const std::pair<QString, QString> rows[] = {{QStringLiteral("cpu"), PersonalizationLogic::hardwareLine(p)},
                                                {QStringLiteral("applelogo"), PersonalizationLogic::osLine(p)},
                                                {QStringLiteral("terminal"), PersonalizationLogic::shellLine(p)}};
    // The symbol name also picks the look: the "cpu" row is larger, medium and in the primary
    // colour. Renaming that symbol means changing the three comparisons below as well.
    for (const auto &[symbol, text] : rows) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *icon = new QLabel(header);
        icon->setPixmap(symbolPixmap(symbol, 12, OrvTheme::accent(), devicePixelRatioF()));
        row->addWidget(icon);
        row->addWidget(SettingsStyle::label(text, symbol == QLatin1String("cpu") ? 12 : 11,
                                            symbol == QLatin1String("cpu") ? OrvTheme::textPrimary() : OrvTheme::textSecondary(),
                                            header, symbol == QLatin1String("cpu") ? QFont::Medium : QFont::Normal),
                       1);
        lines->addLayout(row);
    }
    m_summary->addWidget(header);
    using C = SystemProfile::DetectedTool::Category;
    // The order here is the order on screen. A tool whose category is not in this table does not
    // appear, and no compiler warning points that out, so a new category needs an entry.
    const std::pair<C, QString> categories[] = {
        {C::runtime, QStringLiteral("cpu")},         {C::devops, QStringLiteral("shippingbox")},
        {C::cloud, QStringLiteral("cloud")},         {C::editor, QStringLiteral("pencil.and.outline")},
        {C::shell, QStringLiteral("terminal")},      {C::database, QStringLiteral("cylinder.split.1x2")},
        {C::versionControl, QStringLiteral("arrow.triangle.branch")}};
    const auto installed = p.installedTools();
    for (const auto &[category, symbol] : categories) {
        // Collects the tools of one category in the order of the source. A category without
        // installed tools gets neither a heading nor a gap.
        QList<SystemProfile::DetectedTool> group;
        for (const auto &t : installed) {
            if (t.category == category)
                group.append(t);
        }
        if (group.isEmpty())
            continue;
        auto *heading = new QHBoxLayout;
        heading->setSpacing(5);
        auto *icon = new QLabel(host);
        icon->setPixmap(symbolPixmap(symbol, 11, OrvTheme::accent(), devicePixelRatioF()));
        heading->addWidget(icon);
        heading->addWidget(SettingsStyle::label(PersonalizationContext::toolCategoryLabel(category), 10,
                                                OrvTheme::textSecondary(), host, QFont::DemiBold));
        heading->addStretch();
        m_summary->addLayout(heading);
        auto *flowHost = new QWidget(host);
        auto *flow = new FlowLayout(4, flowHost);
        for (const auto &t : group) {
            // The version follows the name only when shortenVersion() gives one: "24.0.7" is added
            // for "Docker version 24.0.7, build 7", while a long text without a number leaves the
            // bare name.
            QString text = t.name;
            if (t.version)
                if (const auto v = PersonalizationLogic::shortenVersion(*t.version))
                    text += QLatin1Char(' ') + *v;
            QLabel *chip = SettingsStyle::label(text, 10, OrvTheme::accent(), flowHost, QFont::Medium, true);
            chip->setContentsMargins(6, 2, 6, 2);
            // HexArgb keeps the alpha of the half-transparent background; the default form of
            // name() would drop it and paint the chip in the full colour.
            chip->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;")
                                    .arg(withAlpha(OrvTheme::accentDim(), 0.5).name(QColor::HexArgb)));
            flow->addWidget(chip);
        }
        m_summary->addWidget(flowHost);
    }
    // Package managers are a list of their own in the profile, so they are drawn after the
    // categories and not filtered. The version is optional, and the count is shown even when it is
    // 0.
    for (const auto &pm : p.packageManagers) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *icon = new QLabel(host);
        icon->setPixmap(symbolPixmap(QStringLiteral("shippingbox"), 11, OrvTheme::accent(), devicePixelRatioF()));
        row->addWidget(icon);
        row->addWidget(SettingsStyle::label(pm.name, 11, OrvTheme::textPrimary(), host, QFont::DemiBold));
        if (pm.version)
            row->addWidget(SettingsStyle::label(QStringLiteral("v") + *pm.version, 10, OrvTheme::textSecondary(), host,
                                                QFont::Normal, true));
        row->addWidget(SettingsStyle::label(QString::number(pm.packagesCount) + QStringLiteral(" pacote(s)"), 10,
                                            OrvTheme::textSecondary(), host));
        row->addStretch();
        m_summary->addLayout(row);
    }
    auto *footer = new QHBoxLayout;
    // Reached only for a collected profile, so there is a date to show.
    footer->addWidget(SettingsStyle::label(QStringLiteral("Coletado em ") + SettingsStyle::shortDate(p.collectedAt), 10,
                                           OrvTheme::textSecondary(), host));
    footer->addStretch();
    footer->addWidget(refreshButton(QStringLiteral("Atualizar"), 10));
    m_summary->addLayout(footer);
}

QWidget *PersonalizationSettingsView::insightsSection()
{
    auto *card = new SettingsStyle::SectionCard(
        QStringLiteral("Insights do Histórico"), QStringLiteral("chart.bar.doc.horizontal"),
        QStringLiteral("O agente analisa o próprio histórico para identificar padrões problemáticos (promessa sem "
                       "execução, perda de contexto, comandos que falham repetidamente)."),
        this);
    m_insightsBox = new QVBoxLayout;
    m_insightsBox->setSpacing(12);
    card->content()->addLayout(m_insightsBox);
    return card;
}

// Draws the figures, then either one status line or a frame for each insight, and last the row
// with the time of the analysis and the button. Runs from load() and on each change of the source.
void PersonalizationSettingsView::rebuildInsights()
{
    clearLayout(m_insightsBox);
    // Only a first parent, taken from the system profile card: adding the layouts and frames to
    // m_insightsBox moves the widgets into the insights card. It requires that
    // systemProfileSection() has run.
    QWidget *host = m_sendProfile->parentWidget();
    const HistoryAnalysisReport report = m_insights ? m_insights->report() : HistoryAnalysisReport{};
    const bool analyzing = m_insights && m_insights->isAnalyzing();
    // A missing source counts as an empty history, so the pane says that there is nothing to
    // analyse instead of claiming that no pattern was found.
    const bool historyEmpty = !m_insights || m_insights->historyIsEmpty();

    auto *metrics = new QHBoxLayout;
    metrics->setSpacing(14);
    // The tiles are drawn for an empty report too; healthMetrics() then gives a dash for each
    // value, so the row keeps its shape.
    for (const auto &m : PersonalizationLogic::healthMetrics(report)) {
        auto *tile = new SettingsStyle::RoundedFrame(5, OrvTheme::surface(), Qt::transparent, host);
        auto *v = new QVBoxLayout(tile);
        v->setContentsMargins(8, 4, 8, 4);
        v->setSpacing(1);
        v->addWidget(SettingsStyle::label(m.value, 16, toneColor(m.tone), tile, QFont::DemiBold, true));
        v->addWidget(SettingsStyle::label(m.label, 9, OrvTheme::textSecondary(), tile));
        metrics->addWidget(tile);
    }
    metrics->addStretch();
    m_insightsBox->addLayout(metrics);

    // Insights from an earlier report stay on screen during a new analysis; the progress text
    // appears only when the list is empty.
    if (report.insights.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        const QString line = PersonalizationLogic::emptyInsightsLine(analyzing, historyEmpty, report.analyzedEntries);
        // No icon while the analysis runs, because neither the tray of an empty history nor the
        // green tick of a clean result is known to be right yet.
        if (!analyzing) {
            auto *icon = new QLabel(host);
            icon->setPixmap(historyEmpty ? symbolPixmap(QStringLiteral("tray"), 12, OrvTheme::textSecondary(), devicePixelRatioF())
                                         : symbolPixmap(QStringLiteral("checkmark.circle"), 12, OrvTheme::green(),
                                                        devicePixelRatioF()));
            row->addWidget(icon);
        }
        row->addWidget(SettingsStyle::label(line, 11, OrvTheme::textSecondary(), host));
        row->addStretch();
        m_insightsBox->addLayout(row);
    } else {
        for (const HistoryInsight &i : report.insights) {
            // One colour marks the whole entry: full for the symbol and the severity text, 0.3
            // alpha for the border and 0.15 for the tile behind the symbol.
            const QColor color = severityColor(i.severity);
            auto *frame = new SettingsStyle::RoundedFrame(6, OrvTheme::surface(), withAlpha(color, 0.3), host);
            auto *row = new QHBoxLayout(frame);
            row->setContentsMargins(10, 8, 10, 8);
            row->setSpacing(10);
            auto *tile = new QLabel(frame);
            tile->setFixedSize(24, 24);
            tile->setAlignment(Qt::AlignCenter);
            tile->setPixmap(symbolPixmap(kindSymbol(i.kind), 14, color, devicePixelRatioF()));
            tile->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(withAlpha(color, 0.15).name(QColor::HexArgb)));
            // Keeps the symbol beside the heading when a wrapped title or detail makes the frame
            // taller.
            row->addWidget(tile, 0, Qt::AlignTop);
            auto *text = new QVBoxLayout;
            text->setSpacing(3);
            auto *heading = new QHBoxLayout;
            heading->setSpacing(6);
            heading->addWidget(SettingsStyle::label(PersonalizationContext::insightKindLabel(i.kind), 10,
                                                    OrvTheme::textSecondary(), frame, QFont::DemiBold));
            heading->addWidget(SettingsStyle::label(PersonalizationContext::severityLabel(i.severity), 9, color, frame,
                                                    QFont::Medium));
            heading->addWidget(SettingsStyle::label(QStringLiteral("×") + QString::number(i.occurrences), 9,
                                                    withAlpha(OrvTheme::textSecondary(), 0.7), frame, QFont::Normal, true));
            heading->addStretch();
            text->addLayout(heading);
            QLabel *title = SettingsStyle::label(i.title, 12, OrvTheme::textPrimary(), frame, QFont::Medium);
            title->setWordWrap(true);
            text->addWidget(title);
            QLabel *detail = SettingsStyle::label(i.detail, 11, OrvTheme::textSecondary(), frame);
            detail->setWordWrap(true);
            text->addWidget(detail);
            // The stretch of 1 gives the text all the width left by the 24-pixel tile, so the
            // title and the detail wrap as late as possible.
            row->addLayout(text, 1);
            m_insightsBox->addWidget(frame);
        }
    }

    auto *analyse = new QHBoxLayout;
    analyse->setSpacing(8);
    // Before any analysis there is no line, and the button stands alone at the right.
    if (const auto line = PersonalizationLogic::analysisLine(report))
        analyse->addWidget(SettingsStyle::label(*line, 10, OrvTheme::textSecondary(), host));
    analyse->addStretch();
    auto *again = SettingsStyle::smallButton(QStringLiteral("Re-analisar"), QStringLiteral("arrow.clockwise"), host);
    // Disabled without a source and during an analysis, so a second run cannot be started from
    // here while one is going on.
    again->setEnabled(m_insights && !analyzing);
    connect(again, &QPushButton::clicked, this, [this] {
        if (m_insights)
            m_insights->analyze();
    });
    analyse->addWidget(again);
    m_insightsBox->addLayout(analyse);
}

} // namespace orv

#include "moc_PersonalizationSettingsView.cpp"
