/*
 * Builds the settings pane in one pass and connects its controls to m_logic, which saves the
 * changes. Most controls are filled once and then only write. The provider and model choices also
 * run refreshModel, because the model list, the caption and the notes depend on them. The
 * constructor calls it last, once the widgets it fills exist.
 */
#include "ui/media/FileAnalysisSettingsView.h"

#include "models/SettingsPane.h"
#include "platform/RawEnum.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// A row of three checkable buttons that act as one segmented control.
QWidget *detailControl(FileAnalysisDetail current, const QString &name, std::function<void(FileAnalysisDetail)> chosen,
                       QWidget *parent)
{
    // The box owns the buttons, the layout and the group, so deleting it frees the whole control.
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A QButtonGroup is exclusive by default: checking one button releases the others, and a click
    // on the checked one does not clear it.
    auto *group = new QButtonGroup(box);
    for (FileAnalysisDetail detail : allCases<FileAnalysisDetail>()) {
        auto *button = new QPushButton(FileAnalysisSettingsLogic::detailTitle(detail), box);
        button->setCheckable(true);
        button->setChecked(detail == current);
        group->addButton(button);
        row->addWidget(button);
        // clicked comes from the user and not from setChecked, so setting the initial state above
        // reports nothing. A click on the button already checked calls chosen again with the same
        // value.
        QObject::connect(button, &QPushButton::clicked, box, [chosen, detail] { chosen(detail); });
    }
    return box;
}

// Builds one line of a tinted symbol and a wrapping text. The text has the stretch, so it takes
// the width the symbol leaves and wraps inside it.
QWidget *noteLine(const QString &symbol, const QColor &tint, const QString &text, const QColor &textColor,
                  QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *mark = new QLabel(line);
    // The pixmap is drawn for the pixel ratio the line has now; refreshModel builds new lines,
    // which read the ratio again.
    mark->setPixmap(symbolPixmap(symbol, 12, tint, line->devicePixelRatioF()));
    row->addWidget(mark);
    QLabel *words = SettingsStyle::label(text, 11, textColor, line);
    words->setWordWrap(true);
    row->addWidget(words, 1);
    return line;
}

} // namespace

// m_logic is initialised first because all the sections below read their starting values from it.
// The sections are children of this widget, so the raw pointers kept as members need no deletion.
FileAnalysisSettingsView::FileAnalysisSettingsView(ConfigStore &config, std::function<void()> openProviders,
                                                   QWidget *parent)
    : QWidget(parent), m_logic(config), m_openProviders(std::move(openProviders))
{
    using namespace SettingsStyle;
    setObjectName(u"fileAnalysisSettings"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // Provider and model.
    auto *provider = new SettingsSection(u"Provedor"_s, u"cpu"_s, m_logic.providerCaption(), this);
    // Kept so that refreshModel can replace the caption when the provider changes.
    m_caption = provider->caption();
    m_provider = new QComboBox(provider);
    m_provider->setObjectName(u"fileAnalysisProvider"_s);
    m_provider->setFixedWidth(190);
    // The raw value of the type travels as item data, so a choice is read back from the data and
    // does not depend on the shown name or the position.
    for (ProviderType type : allCases<ProviderType>())
        m_provider->addItem(displayName(type), toRaw(type));
    m_provider->setCurrentIndex(m_provider->findData(toRaw(m_logic.provider())));
    provider->content()->addLayout(labelledRow(u"Provedor"_s, m_provider, provider));
    m_model = new QComboBox(provider);
    m_model->setObjectName(u"fileAnalysisModel"_s);
    m_model->setFixedWidth(220);
    provider->content()->addLayout(labelledRow(u"Modelo"_s, m_model, provider));
    // Empty holder for the vision note and the key warning, which refreshModel rebuilds; keeping
    // them in a widget of their own leaves the combo rows untouched.
    m_providerNotes = new QWidget(provider);
    m_notes = new QVBoxLayout(m_providerNotes);
    m_notes->setContentsMargins(0, 0, 0, 0);
    provider->content()->addWidget(m_providerNotes);
    column->addWidget(provider);
    // activated is sent for a choice by the user, not for setCurrentIndex, so filling the box
    // writes nothing to the settings.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        // Data that matches no provider leaves the setting alone. setProvider also replaces the
        // model, so the refresh has to come after it.
        if (auto type = fromRaw<ProviderType>(m_provider->itemData(index).toString()))
            m_logic.setProvider(*type);
        refreshModel();
    });
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        m_logic.setModel(m_model->itemText(index));
        // The vision note depends on the model. The list is rebuilt too: a model that was listed
        // only because it was the chosen one drops out once another is picked.
        refreshModel();
    });

    // Formats offered in the explorer's menu.
    auto *formats = new SettingsSection(u"Formatos no menu de contexto"_s, u"doc.on.doc"_s,
                                        u"Desative um grupo para esconder a ação inteligente no Explorer."_s, this);
    for (FileAnalysisCategory category : allCases<FileAnalysisCategory>()) {
        auto *toggle = new Switch(FileAnalysisSettingsLogic::categoryTitle(category), formats);
        toggle->setObjectName(u"fileAnalysisCategory."_s + toRaw(category));
        toggle->setIcon(symbolIcon(FileAnalysisSettingsLogic::categorySymbol(category)));
        // Set before the connection below, since toggled also fires for changes made by code and
        // would write the loaded value straight back.
        toggle->setChecked(m_logic.isEnabled(category));
        // The category is captured by value, because the loop variable is gone by the time the
        // switch is used.
        connect(toggle, &QCheckBox::toggled, this, [this, category](bool on) { m_logic.setEnabled(category, on); });
        formats->content()->addWidget(toggle);
    }
    column->addWidget(formats);

    // Depth.
    auto *depth = new SettingsSection(u"Profundidade"_s, u"text.magnifyingglass"_s,
                                      u"PDF usa uma análise por página; PowerPoint por slide; planilhas por aba."_s, this);
    depth->content()->addLayout(labelledRow(
        u"Documentos"_s,
        detailControl(m_logic.documentDetail(), u"fileAnalysisDocumentDetail"_s,
                      [this](FileAnalysisDetail d) { m_logic.setDocumentDetail(d); }, depth),
        depth));
    depth->content()->addLayout(labelledRow(
        u"Imagens"_s,
        detailControl(m_logic.imageDetail(), u"fileAnalysisImageDetail"_s,
                      [this](FileAnalysisDetail d) { m_logic.setImageDetail(d); }, depth),
        depth));
    auto *limit = new QComboBox(depth);
    limit->setObjectName(u"fileAnalysisMaxSections"_s);
    limit->setFixedWidth(150);
    // The number is stored as item data and read back with toLongLong, so the choice does not
    // depend on parsing a title such as "25 seções".
    for (qint64 sections : FileAnalysisSettingsLogic::sectionLimits())
        limit->addItem(FileAnalysisSettingsLogic::sectionLimitTitle(sections), sections);
    // A stored limit outside the menu leaves it without a selection until one is picked.
    limit->setCurrentIndex(limit->findData(m_logic.maxSections()));
    connect(limit, &QComboBox::activated, this,
            [this, limit](int index) { m_logic.setMaxSections(limit->itemData(index).toLongLong()); });
    depth->content()->addLayout(labelledRow(u"Limite por arquivo"_s, limit, depth));
    QLabel *many = label(u"“Todas” pode gerar muitas chamadas de IA em PDFs ou apresentações grandes. O processamento "
                         u"mostra o progresso e pode ser cancelado."_s,
                         11, OrvTheme::textSecondary(), depth);
    many->setWordWrap(true);
    depth->content()->addWidget(many);
    column->addWidget(depth);

    // The Markdown result.
    auto *result = new SettingsSection(u"Arquivo Markdown"_s, u"doc.text"_s,
                                       u"O resultado é gravado ao lado do original como <nome>-analise.md."_s, this);
    auto *source = new Switch(u"Incluir também o texto extraído"_s, result);
    source->setObjectName(u"fileAnalysisIncludeSourceText"_s);
    // As with the format switches, the state is set before toggled is connected, so loading the
    // pane saves nothing.
    source->setChecked(m_logic.includeSourceText());
    connect(source, &QCheckBox::toggled, this, [this](bool on) { m_logic.setIncludeSourceText(on); });
    result->content()->addWidget(source);
    auto *open = new Switch(u"Abrir automaticamente quando terminar"_s, result);
    open->setObjectName(u"fileAnalysisAutoOpen"_s);
    open->setChecked(m_logic.autoOpen());
    connect(open, &QCheckBox::toggled, this, [this](bool on) { m_logic.setAutoOpen(on); });
    result->content()->addWidget(open);
    QLabel *secrets = label(u"Segredos reconhecidos no texto são ocultados antes do envio e da cópia opcional no "
                            u"Markdown."_s,
                            11, OrvTheme::textSecondary(), result);
    secrets->setWordWrap(true);
    result->content()->addWidget(secrets);
    column->addWidget(result);
    // Takes the spare height at the bottom, so the sections stay together at the top of a tall
    // pane.
    column->addStretch(1);

    refreshModel();
}

// Rebuilds what follows from the provider and the model, reading it all from m_logic. Callers must
// therefore update m_logic first. It can run any number of times, as the old items and notes are
// removed before new ones are added.
void FileAnalysisSettingsView::refreshModel()
{
    {
        // Clearing and filling a combo box changes its current index several times; the blocker
        // keeps those steps from being signalled and ends with this block.
        const QSignalBlocker blocker(m_model);
        m_model->clear();
        m_model->addItems(m_logic.availableModels());
        // An empty model shows no selection. Any other is found, because availableModels puts the
        // chosen model in the list when the catalogue lacks it.
        m_model->setCurrentIndex(m_logic.model().isEmpty() ? -1 : m_model->findText(m_logic.model()));
    }
    if (m_caption)
        m_caption->setText(m_logic.providerCaption());
    // takeAt hands over the layout item but not its widget, so both are released here. The widget
    // goes through deleteLater, which leaves it alive until control returns to the event loop.
    while (QLayoutItem *item = m_notes->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget *vision = m_logic.modelHasVision()
                          ? noteLine(u"eye.circle.fill"_s, OrvTheme::green(),
                                     u"Este modelo analisa imagens e páginas digitalizadas."_s, OrvTheme::textSecondary(),
                                     m_providerNotes)
                          : noteLine(u"eye.slash.circle"_s, OrvTheme::orange(),
                                     u"Documentos com texto funcionam; imagens e páginas digitalizadas exigem visão."_s,
                                     OrvTheme::textSecondary(), m_providerNotes);
    vision->setObjectName(u"fileAnalysisVisionNote"_s);
    m_notes->addWidget(vision);
    // The secret is looked up during this call, so the warning shows the state at the last
    // refresh; storing a key does not by itself remove it from here.
    if (m_logic.credentialMissing()) {
        auto *warning = new QWidget(m_providerNotes);
        warning->setObjectName(u"fileAnalysisCredentialWarning"_s);
        auto *row = new QHBoxLayout(warning);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(noteLine(u"exclamationmark.triangle"_s, OrvTheme::orange(), u"Credencial não configurada"_s,
                                OrvTheme::orange(), warning),
                       1);
        QPushButton *providers = SettingsStyle::smallButton(u"Abrir Provedores IA"_s, QString(), warning);
        // The button belongs to the warning, so this connection goes away with it when the notes
        // are next rebuilt.
        connect(providers, &QPushButton::clicked, this, [this] {
            if (m_openProviders)
                m_openProviders();
        });
        row->addWidget(providers);
        m_notes->addWidget(warning);
    }
}

} // namespace orv

#include "moc_FileAnalysisSettingsView.cpp"
