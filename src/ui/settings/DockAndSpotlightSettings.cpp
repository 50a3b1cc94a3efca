/*
 * Builds three switches and a re-index button in the constructor, each loaded from the config and
 * wired to write back to it. After storing, the badge and index switches also act on the dock
 * presenter or the indexer, while the menu switch only stores. The widgets are filled first and
 * connected last, so opening the pane has no side effects.
 */
#include "ui/settings/DockAndSpotlightSettings.h"

#include "app/DockPresenter.h"
#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "integration/SpotlightIndexer.h"
#include "ui/base/OrvTheme.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

bool DockAndSpotlightSettings::isGnomeDesktop()
{
    // The variable is a colon-separated list, so each name is compared whole and without regard to
    // case: "ubuntu:GNOME" splits into "ubuntu" and "GNOME" and gives true, "KDE" gives false.
    // Unset or empty, it yields no names and the result is false.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    return std::any_of(desktops.begin(), desktops.end(),
                       [](const QString &d) { return d.compare(u"GNOME", Qt::CaseInsensitive) == 0; });
}

DockAndSpotlightSettings::DockAndSpotlightSettings(ConfigStore &config, DockPresenter &dock, SpotlightIndexer &index,
                                                   QWidget *parent, std::function<bool()> desktopSearchReadsIndex)
    : SettingsSection(u"Lançador e busca do sistema"_s, u"dock.rectangle"_s,
                      u"O menu do ícone no lançador lista sessões e recentes. Arrastar uma pasta para o ícone abre o "
                      "explorador nela."_s,
                      parent),
      m_config(config), m_dock(dock), m_index(index)
{
    setObjectName(u"dockAndSpotlight"_s);
    auto *menu = new SettingsStyle::Switch(u"Menu no ícone do lançador"_s, this);
    menu->setObjectName(u"dockMenuEnabled"_s);
    menu->setChecked(config.get(Settings::dockMenuEnabled));
    content()->addWidget(menu);
    auto *badge = new SettingsStyle::Switch(u"Marcar o ícone quando houver agente rodando"_s, this);
    badge->setObjectName(u"dockAgentBadgeEnabled"_s);
    badge->setChecked(config.get(Settings::dockAgentBadgeEnabled));
    content()->addWidget(badge);
    auto *indexing = new SettingsStyle::Switch(u"Indexar projetos e recentes na busca do sistema"_s, this);
    indexing->setObjectName(u"spotlightIndexingEnabled"_s);
    indexing->setChecked(config.get(Settings::spotlightIndexingEnabled));
    content()->addWidget(indexing);
    // An empty std::function must not be called, hence the test before falling back to the
    // environment. The answer is taken once, at construction, and decides only whether the note is
    // added; the index switch works either way.
    const bool searchReads = desktopSearchReadsIndex ? desktopSearchReadsIndex() : isGnomeDesktop();
    if (!searchReads) {
        auto *note = SettingsStyle::label(
            u"Não se aplica neste ambiente: só a busca do GNOME consulta estes itens."_s, 11,
            OrvTheme::textSecondary(), this);
        note->setObjectName(u"spotlightNotApplicable"_s);
        note->setWordWrap(true);
        content()->addWidget(note);
    }

    auto *row = new QHBoxLayout;
    m_reindexMessage = SettingsStyle::label({}, 11, OrvTheme::textSecondary(), this);
    m_reindexMessage->setObjectName(u"reindexMessage"_s);
    m_reindexMessage->hide();
    row->addWidget(m_reindexMessage);
    row->addStretch(1);
    m_reindex = SettingsStyle::smallButton(u"Reindexar agora"_s, {}, this);
    m_reindex->setObjectName(u"reindexNow"_s);
    // Sets the starting state only; the index switch's handler keeps it in step afterwards.
    m_reindex->setEnabled(indexing->isChecked());
    row->addWidget(m_reindex);
    content()->addLayout(row);

    // The connections follow every setChecked() above. Made earlier, loading a stored "on" would
    // emit toggled, write the setting back and start a full re-index each time the pane is built.
    connect(menu, &QCheckBox::toggled, this, [this](bool on) { m_config.set(Settings::dockMenuEnabled, on); });
    connect(badge, &QCheckBox::toggled, this, [this](bool on) {
        m_config.set(Settings::dockAgentBadgeEnabled, on);
        // Back on, the badge returns with the next count of running agents.
        if (!on)
            m_dock.clear();
    });
    connect(indexing, &QCheckBox::toggled, this, [this](bool on) {
        m_config.set(Settings::spotlightIndexingEnabled, on);
        // Switching on rebuilds the whole index, since switching off emptied it.
        if (on)
            m_index.reindexAll();
        else
            m_index.removeAll();
        m_reindex->setEnabled(on);
    });
    connect(m_reindex, &QPushButton::clicked, this, [this] {
        m_index.reindexAll();
        m_reindexMessage->setText(u"Reindexado."_s);
        m_reindexMessage->show();
    });
}

} // namespace orv

#include "moc_DockAndSpotlightSettings.cpp"
