/*
 * Keeps a working copy of the writable folders and writes the whole list back to the settings
 * after each edit. load() fills the copy, and add(), remove() and removeAll() change it and end in
 * save(). load() therefore has to run before the first add() or remove(), or the stored list would
 * be overwritten by one that started empty. The static functions supply the page's texts and its
 * picker request.
 */
#include "ui/agent/AutonomySettingsLogic.h"

#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "platform/LocalizedStrings.h"

namespace orv {

using namespace Qt::StringLiterals;

AutonomySettingsLogic::AutonomySettingsLogic(ConfigStore &config) : m_config(config) {}

void AutonomySettingsLogic::load()
{
    m_paths = m_config.get(Settings::autonomyWritablePaths);
}

void AutonomySettingsLogic::add(const QStringList &picked)
{
    if (picked.isEmpty())
        return;
    // With /b stored, picking /b and /a gives /b, /b, /a, then /b, /a, and saves /a, /b. Entries
    // are compared as plain strings, so /a and /a/ stay apart.
    m_paths += picked;
    m_paths.removeDuplicates();
    m_paths.sort(Qt::CaseSensitive);
    save();
}

void AutonomySettingsLogic::remove(const QString &path)
{
    m_paths.removeAll(path);
    save();
}

void AutonomySettingsLogic::removeAll()
{
    m_paths.clear();
    save();
}

void AutonomySettingsLogic::save()
{
    m_config.set(Settings::autonomyWritablePaths, m_paths);
}

AutonomySettingsLogic::PickerRequest AutonomySettingsLogic::pickerRequest()
{
    // The flags keep their defaults from the struct: folders only, several at once, new ones may
    // be created.
    PickerRequest r;
    r.title = localized("picker.context.autonomy.title");
    r.message = localized("picker.context.autonomy.message");
    r.prompt = localized("picker.action.authorizeSelection");
    return r;
}

QString AutonomySettingsLogic::removeHelp(const QString &path)
{
    return u"Remover "_s + path;
}

QString AutonomySettingsLogic::text(Text which)
{
    switch (which) {
    case Text::writableTitle: return u"Escrita automática"_s;
    case Text::writableIcon: return u"hand.raised.square"_s;
    case Text::writableCaption:
        return u"Pastas onde o agente pode escrever sem pedir aprovação. Fora delas ele pergunta, mesmo no modo Auto."_s;
    case Text::emptyTitle: return u"Nenhuma pasta declarada"_s;
    case Text::emptyDetail:
        return u"O modo de aprovação da aba decide sozinho, como hoje. Ao declarar uma pasta, escrita fora dela passa "
               u"a pedir aprovação."_s;
    case Text::addButton: return u"Adicionar pasta…"_s;
    case Text::removeAllButton: return u"Remover todas"_s;
    case Text::rulesTitle: return u"O que nunca é automático"_s;
    case Text::rulesIcon: return u"exclamationmark.shield"_s;
    case Text::rulesCaption: return u"Vale em qualquer modo e em qualquer pasta."_s;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new Text lacks a case.
    return {};
}

QStringList AutonomySettingsLogic::rules()
{
    return {u"Comando classificado como bloqueado nunca executa."_s,
            u"Risco alto sempre pede aprovação, mesmo dentro do escopo."_s,
            u"Enviar mensagem ou e-mail sempre pede confirmação."_s,
            u"Ação privilegiada só acontece pela lista de operações declaradas."_s};
}

} // namespace orv
