/*
 * Builds the fixed frame of the section once in the constructor and leaves everything that varies
 * to rebuild(), which reads the registrar and redraws the rows, the error line and the bottom
 * button. A click only calls the registrar; the widgets follow when its changed signal runs
 * rebuild() again. No copy of the registrar's state is held as a member, so what is shown is as
 * current as the last rebuild.
 */
#include "ui/settings/DefaultAppSettings.h"

#include "ui/base/LayoutTools.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

QString DefaultAppSettings::ownerText(const DefaultAppRegistrar::Entry &entry)
{
    // The default flag wins over currentOwner, so a row OrvaneTerm owns names it whatever owner is
    // recorded. Otherwise an entry without an owner gets the "Nenhum app associado" text instead
    // of an empty line.
    if (entry.isDefault)
        return u"OrvaneTerm"_s;
    return entry.currentOwner.value_or(u"Nenhum app associado"_s);
}

QString DefaultAppSettings::rowButtonText(const DefaultAppRegistrar::Entry &entry)
{
    return entry.isDefault ? u"Reverter"_s : u"Usar OrvaneTerm"_s;
}

QString DefaultAppSettings::allButtonText(bool allAreDefault)
{
    return allAreDefault ? u"Todos já são padrão"_s : u"Tornar padrão para todos"_s;
}

DefaultAppSettings::DefaultAppSettings(DefaultAppRegistrar &registrar, QWidget *parent)
    : QWidget(parent), m_registrar(registrar)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsSection(
        u"Tipos de arquivo"_s, u"doc.badge.gearshape"_s,
        u"Escolha quais tipos abrem no OrvaneTerm ao dar duplo clique no gerenciador de arquivos. Cada tipo pode ser "
        u"devolvido ao app anterior a qualquer momento."_s,
        this);
    outer->addWidget(section);
    // Starts empty and holds nothing but the rows, so rebuild() can clear it without touching the
    // error line or the bottom button.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(4);
    section->content()->addLayout(m_rows);
    m_error = SettingsStyle::label(QString(), 11, OrvTheme::orange(), section);
    m_error->setObjectName(u"defaultAppError"_s);
    m_error->setWordWrap(true);
    section->content()->addWidget(m_error);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_all = SettingsStyle::prominentButton(QString(), section);
    m_all->setObjectName(u"defaultAppAll"_s);
    connect(m_all, &QPushButton::clicked, this, [this] { m_registrar.makeDefaultForAll(); });
    bottom->addWidget(m_all);
    section->content()->addLayout(bottom);
    connect(&m_registrar, &DefaultAppRegistrar::changed, this, &DefaultAppSettings::rebuild);
    // The first fill must come last, because rebuild() uses m_rows, m_error and m_all without null
    // checks.
    rebuild();
}

void DefaultAppSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Nothing is redrawn here directly: the rows change when the registrar emits changed.
    m_registrar.refresh(); // the desktop's choices may have changed meanwhile
}

void DefaultAppSettings::rebuild()
{
    // The old rows go first; without this each change would append a second set below them.
    clearLayout(m_rows);
    const bool applying = m_registrar.isApplying();
    for (const DefaultAppRegistrar::Entry &entry : m_registrar.entries()) {
        auto *row = new QWidget;
        row->setObjectName(u"defaultApp-"_s + entry.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *mark = new QLabel(row);
        mark->setPixmap(entry.isDefault
                            ? symbolIcon(u"checkmark.circle.fill"_s, OrvTheme::green()).pixmap(12, 12)
                            : symbolIcon(u"circle"_s, OrvTheme::textSecondary()).pixmap(12, 12));
        line->addWidget(mark);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(SettingsStyle::label(entry.label, 12, OrvTheme::textPrimary(), row));
        QLabel *owner = SettingsStyle::label(ownerText(entry), 10, OrvTheme::textSecondary(), row);
        owner->setObjectName(u"owner"_s);
        texts->addWidget(owner);
        line->addLayout(texts);
        line->addStretch(1);
        QPushButton *button = SettingsStyle::smallButton(rowButtonText(entry), {}, row);
        button->setEnabled(!applying);
        // The entry is captured by copy, since the loop's reference ends with this pass while the
        // button lives on. The click thus acts on the state its label showed: a row reading
        // "Reverter" restores, one reading "Usar OrvaneTerm" takes over.
        connect(button, &QPushButton::clicked, this, [this, entry] {
            if (entry.isDefault)
                m_registrar.restoreSystemDefault(entry);
            else
                m_registrar.makeDefault(entry);
        });
        line->addWidget(button);
        m_rows->addWidget(row);
    }
    m_error->setText(m_registrar.lastError().value_or(QString()));
    m_error->setVisible(m_registrar.lastError().has_value());
    m_all->setText(allButtonText(m_registrar.allAreDefault()));
    // Needs both something left to take over and no change in progress: with one of five types
    // still foreign the button is enabled, but goes grey while the registrar is applying.
    m_all->setEnabled(!m_registrar.allAreDefault() && !applying);
}

} // namespace orv

#include "moc_DefaultAppSettings.cpp"
