/*
 * Builds the transcription settings page and keeps it in step with the chosen engine and the local
 * installer. The constructor creates the sections for both engines; refreshEngine then shows those
 * of the current one and hides the rest. User input goes through m_logic, which saves it. The
 * installer's changed and refreshed signals both lead to refreshRuntime, which redraws the runtime
 * section from the installer's current answers, so the view keeps no copy of that state.
 */
#include "ui/media/TranscriptionSettingsView.h"

#include "models/SettingsPane.h"
#include "platform/RawEnum.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Shows a green check or an orange cross, drawn at the label's own pixel ratio so that it stays
// sharp on a scaled screen. The state is also stored as the dynamic property "ok", because a
// pixmap does not tell which of the two it is.
void setMark(QLabel *mark, bool ok)
{
    mark->setPixmap(symbolPixmap(ok ? u"checkmark.circle.fill"_s : u"xmark.circle"_s, 14,
                                 ok ? OrvTheme::green() : OrvTheme::orange(), mark->devicePixelRatioF()));
    mark->setProperty("ok", ok);
}

} // namespace

TranscriptionSettingsView::TranscriptionSettingsView(ConfigStore &config, LocalWhisperInstaller &installer,
                                                     std::function<void()> openProviders, QWidget *parent)
    : QWidget(parent), m_installer(installer), m_logic(config, installer), m_openProviders(std::move(openProviders))
{
    using namespace SettingsStyle;
    setObjectName(u"transcriptionSettings"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // The engine.
    auto *engine = new SettingsSection(
        u"Motor"_s, u"waveform"_s, u"OpenAI envia o arquivo para a nuvem. Whisper local roda FFmpeg + modelo no computador."_s,
        this);
    // The group makes the radio buttons exclude each other. It belongs to the section and is
    // deleted with it.
    auto *choices = new QButtonGroup(engine);
    for (TranscriptionEngine choice : allCases<TranscriptionEngine>()) {
        auto *radio = new QRadioButton(TranscriptionSettingsLogic::engineTitle(choice), engine);
        // The engine's raw value ends the object name, so the buttons of different engines can be
        // told apart by name.
        radio->setObjectName(u"transcriptionEngine."_s + toRaw(choice));
        radio->setChecked(choice == m_logic.engine());
        choices->addButton(radio);
        engine->content()->addWidget(radio);
        // A click on the radio button that is already checked also emits clicked. The comparison
        // keeps that from writing the setting again and from starting another look at the runtime.
        connect(radio, &QRadioButton::clicked, this, [this, choice] {
            if (choice == m_logic.engine())
                return;
            m_logic.setEngine(choice);
            refreshEngine();
        });
    }
    m_engineNote = label(TranscriptionSettingsLogic::engineNote(m_logic.engine()), 11, OrvTheme::textSecondary(), engine);
    m_engineNote->setObjectName(u"transcriptionEngineNote"_s);
    m_engineNote->setWordWrap(true);
    engine->content()->addWidget(m_engineNote);
    column->addWidget(engine);

    // OpenAI.
    m_openAI = new SettingsSection(u"OpenAI"_s, u"cloud"_s,
                                   u"Usa a chave já salva em Provedores IA e o modelo whisper-1 / correção GPT."_s, this);
    m_openAI->setObjectName(u"transcriptionOpenAISection"_s);
    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    m_keyMark = new QLabel(m_openAI);
    keyRow->addWidget(m_keyMark);
    // Left empty here; refreshEngine at the end of the constructor sets both the text and the mark
    // beside it.
    m_keyText = label(QString(), 12, OrvTheme::textPrimary(), m_openAI);
    m_keyText->setObjectName(u"transcriptionKeyState"_s);
    keyRow->addWidget(m_keyText);
    keyRow->addStretch(1);
    QPushButton *providers = SettingsStyle::smallButton(u"Abrir Provedores IA"_s, {}, m_openAI);
    providers->setObjectName(u"transcriptionOpenProviders"_s);
    connect(providers, &QPushButton::clicked, this, [this] {
        if (m_openProviders)
            m_openProviders();
    });
    keyRow->addWidget(providers);
    m_openAI->content()->addLayout(keyRow);
    column->addWidget(m_openAI);

    // The local model.
    m_localModel = new SettingsSection(u"Modelo local"_s, u"cpu"_s,
                                       u"turbo é o padrão (melhor precisão). tiny/base/small são mais leves. A primeira "
                                       u"execução baixa o modelo para ~/.cache/whisper."_s,
                                       this);
    m_localModel->setObjectName(u"transcriptionLocalModelSection"_s);
    auto *model = new QComboBox(m_localModel);
    model->setObjectName(u"transcriptionModel"_s);
    model->setFixedWidth(160);
    // The row selected below is the stored name's position in this same list: "turbo" gives 3,
    // while a name that is not listed gives -1, which a combo box takes as no selection. The items
    // must therefore be added before the index is set.
    model->addItems(TranscriptionSettingsLogic::models());
    // A stored name outside the list leaves the menu without a selection until one is picked.
    model->setCurrentIndex(TranscriptionSettingsLogic::models().indexOf(m_logic.model()));
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // showing the stored model does not write it back.
    connect(model, &QComboBox::activated, this, [this, model](int index) { m_logic.setModel(model->itemText(index)); });
    m_localModel->content()->addLayout(labelledRow(u"Modelo"_s, model, m_localModel));
    auto *verify = new Switch(u"Segunda passagem de conferência"_s, m_localModel);
    verify->setObjectName(u"transcriptionVerify"_s);
    // Set before the connection is made, because toggled is also emitted for changes made by code:
    // connected first, a stored "on" would be saved again while the page is being built.
    verify->setChecked(m_logic.verify());
    connect(verify, &QCheckBox::toggled, this, [this](bool on) { m_logic.setVerify(on); });
    m_localModel->content()->addWidget(verify);
    QLabel *verifyNote = label(u"A segunda decodificação compara o texto e marca trechos de baixa confiança para revisão. "
                               u"Deixe ligado quando a precisão importar mais que o tempo."_s,
                               11, OrvTheme::textSecondary(), m_localModel);
    verifyNote->setWordWrap(true);
    m_localModel->content()->addWidget(verifyNote);
    column->addWidget(m_localModel);

    // The local runtime.
    m_runtime = new SettingsSection(u"Runtime local"_s, u"shippingbox"_s,
                                    u"Precisa de FFmpeg (sudo apt install ffmpeg) e Python 3.10+. O app cria um venv na "
                                    u"pasta de dados do app e instala openai-whisper."_s,
                                    this);
    m_runtime->setObjectName(u"transcriptionRuntimeSection"_s);
    // Builds one line of the runtime section, with the mark on the left and the heading above its
    // detail text, and appends it to the section. It returns just the two widgets that
    // refreshRuntime changes later. Their parent is m_runtime, so the StatusRow pointers own
    // nothing, and m_runtime must exist before the first call.
    const auto statusRow = [this](const QString &title, const QString &name) {
        StatusRow row;
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        row.mark = new QLabel(m_runtime);
        row.mark->setObjectName(name + u"Mark"_s);
        line->addWidget(row.mark);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel *heading = label(title, 12, OrvTheme::textPrimary(), m_runtime);
        QFont medium = heading->font();
        medium.setWeight(QFont::Medium);
        heading->setFont(medium);
        texts->addWidget(heading);
        // Cutting in the middle keeps both ends of a long path readable: the folder it starts in
        // and the program's name.
        row.detail = new ElidedLabel(QString(), Qt::ElideMiddle, 1, m_runtime);
        row.detail->setObjectName(name + u"Detail"_s);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(10);
        row.detail->setFont(mono);
        OrvTheme::setTextColor(row.detail, OrvTheme::textSecondary());
        texts->addWidget(row.detail);
        line->addLayout(texts, 1);
        m_runtime->content()->addLayout(line);
        return row;
    };
    // The rows appear on screen in the order of these calls, since each call appends to the
    // section.
    m_ffmpegRow = statusRow(u"FFmpeg"_s, u"transcriptionFFmpeg"_s);
    m_pythonRow = statusRow(u"Python 3.10+"_s, u"transcriptionPython"_s);
    m_whisperRow = statusRow(u"Whisper + Torch"_s, u"transcriptionWhisper"_s);
    m_logLine = label(QString(), 10, OrvTheme::textSecondary(), m_runtime);
    m_logLine->setObjectName(u"transcriptionLogLine"_s);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(10);
    m_logLine->setFont(mono);
    m_logLine->setWordWrap(true);
    m_runtime->content()->addWidget(m_logLine);
    auto *installRow = new QHBoxLayout;
    m_spinner = new MiniSpinner(m_runtime);
    installRow->addWidget(m_spinner);
    installRow->addStretch(1);
    m_install = prominentButton(QString(), m_runtime);
    m_install->setObjectName(u"transcriptionInstall"_s);
    // The same call serves the first installation and a later one; only the button's caption
    // differs, and refreshRuntime sets that.
    connect(m_install, &QPushButton::clicked, this, [this] { m_installer.reinstall(); });
    installRow->addWidget(m_install);
    m_runtime->content()->addLayout(installRow);
    column->addWidget(m_runtime);
    column->addStretch(1);

    connect(&m_installer, &LocalWhisperInstaller::changed, this, &TranscriptionSettingsView::refreshRuntime);
    connect(&m_installer, &LocalWhisperInstaller::refreshed, this, &TranscriptionSettingsView::refreshRuntime);
    // These two calls come last because they use the labels, sections, rows and buttons created
    // above, whose pointers are null until then.
    refreshEngine();
    refreshRuntime();
}

void TranscriptionSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor draws what the installer knows at that moment. This asks it to look again,
    // and the result arrives through the signals connected in the constructor.
    m_installer.refresh();
}

// Brings the page in line with the engine in m_logic. A hidden section takes no room in the
// column, so the visible ones move up. It runs at construction and after a change of engine.
void TranscriptionSettingsView::refreshEngine()
{
    const bool local = m_logic.engine() == TranscriptionEngine::local;
    m_engineNote->setText(TranscriptionSettingsLogic::engineNote(m_logic.engine()));
    m_openAI->setVisible(!local);
    m_localModel->setVisible(local);
    m_runtime->setVisible(local);
    // The key is asked for here and not remembered, so each run shows what the store holds at that
    // time.
    const bool key = m_logic.hasAPIKey();
    setMark(m_keyMark, key);
    m_keyText->setText(key ? u"Chave configurada"_s : u"Nenhuma chave configurada"_s);
}

// Redraws the whole runtime section from the installer, whichever signal asked for it. It is also
// called while the section is hidden, so the rows are already current when the local engine is
// chosen.
void TranscriptionSettingsView::refreshRuntime()
{
    const auto fill = [](StatusRow &row, bool ok, const QString &detail) {
        setMark(row.mark, ok);
        row.detail->setFullText(detail);
    };
    // One optional decides both parts of the row: with a path the mark is green and the path is
    // shown, without one the mark is orange and the fallback text stands in its place.
    fill(m_ffmpegRow, m_installer.ffmpegPath().has_value(), m_installer.ffmpegPath().value_or(u"não encontrado"_s));
    fill(m_pythonRow, m_installer.pythonPath().has_value(), m_installer.pythonPath().value_or(u"não encontrado"_s));
    const bool ready = m_installer.isReady();
    // Unlike the two rows above, this one has no path to show: the mark follows isReady and the
    // text follows the stage, so progress and the message of a failed installation appear here.
    fill(m_whisperRow, ready, TranscriptionSettingsLogic::stageText(m_installer.stage()));
    // The log text below is fitted to the section's width less 40 pixels, but to no less than 200,
    // since the width can still be small before the first layout: 640 gives 600, while 100 gives
    // 200 and not 60. Cutting on the left keeps the end of the line.
    const QString log = m_installer.lastLogLine();
    m_logLine->setVisible(!log.isEmpty());
    // At most two lines of the installer's output.
    m_logLine->setText(ElidedLabel::fitted(log, m_logLine->font(), std::max(200, m_runtime->width() - 40),
                                           Qt::ElideLeft, 2));
    // While the installer is busy the spinner shows and the button is disabled, so no second
    // installation can be started from this page.
    const bool busy = m_installer.stage().busy();
    m_spinner->setVisible(busy);
    m_install->setText(TranscriptionSettingsLogic::installTitle(ready));
    m_install->setEnabled(!busy);
}

} // namespace orv

#include "moc_TranscriptionSettingsView.cpp"
