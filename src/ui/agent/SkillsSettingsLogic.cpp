/*
 * Holds the text and validation rules for skills, with no widgets and no state beyond one constant
 * list. The editor asks nameProblem() and canSave() as the user types, and builds its result with
 * edited(). replacedBy() then compares that result with the stored skills before it is written.
 */
#include "ui/agent/SkillsSettingsLogic.h"

using namespace Qt::StringLiterals;

namespace orv::SkillsSettingsLogic {

namespace {

// A tab is a control character in Unicode, not a space separator, so it is tested by itself. Line
// breaks are not blank here.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

const QStringList &iconOptions()
{
    static const QStringList options{
        u"bolt.fill"_s,   u"terminal.fill"_s, u"server.rack"_s,     u"cloud.fill"_s,      u"lock.shield.fill"_s,
        u"cpu"_s,         u"memorychip"_s,    u"network"_s,         u"globe"_s,           u"doc.text.fill"_s,
        u"gear"_s,        u"wrench.fill"_s,   u"hammer.fill"_s,     u"paintbrush.fill"_s, u"chart.bar.fill"_s,
        u"cube.fill"_s,   u"shippingbox.fill"_s, u"externaldrive.fill"_s,
        u"antenna.radiowaves.left.and.right"_s, u"ladybug.fill"_s};
    return options;
}

QString rowParameters(const Skill &skill)
{
    QStringList shown;
    for (const QString &name : skill.parameters)
        shown.append(u"{{"_s + name + u"}}"_s);
    return shown.join(u' ');
}

QString rowPreview(const Skill &skill)
{
    return Skill::preview(skill.instruction, kRowPreviewLength);
}

QString deleteMessage(const Skill &skill)
{
    return u"Tem certeza que deseja excluir a skill \""_s + skill.name + u"\"?"_s;
}

// "" and " \t" give false, "\n" gives true.
bool hasContent(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !isBlank(c); });
}

std::optional<QString> nameProblem(const QString &typedName)
{
    // Checked in normalised form, so blanks that normalising removes raise no problem. A name that
    // ends up empty has none either; canSave() refuses it.
    const QString name = Skill::normalizedName(typedName);
    if (name.startsWith(u'/'))
        return u"Digite o nome sem a barra: a skill é chamada com /nome."_s;
    if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace(); }))
        return u"O nome não pode ter espaços: /nome vai só até o primeiro espaço."_s;
    return std::nullopt;
}

bool canSave(const QString &name, const QString &instruction)
{
    // A name of line breaks only would be stored empty, where no "/" reaches it.
    return hasContent(name) && !Skill::normalizedName(name).isEmpty() && hasContent(instruction) && !nameProblem(name);
}

Skill edited(const Skill &base, const QString &name, const QString &instruction, const QString &icon,
             const QDateTime &now)
{
    // Starting from a copy keeps the id, by which replacedBy() tells a renamed skill from a
    // different one.
    Skill skill = base;
    skill.name = Skill::normalizedName(name);
    skill.instruction = instruction;
    skill.icon = icon;
    skill.parameters = Skill::extractParameters(instruction);
    skill.updatedAt = now;
    return skill;
}

// Expects a name already normalised by edited(), as the comparison is exact. If skill A is renamed
// to "docker" while B has that name, B is returned; saving A under its own unchanged name returns
// nothing.
std::optional<Skill> replacedBy(const Skill &edited, const QList<Skill> &stored)
{
    for (const Skill &other : stored) {
        if (other.name == edited.name && other.id != edited.id)
            return other;
    }
    return std::nullopt;
}

QString replaceMessage(const Skill &other)
{
    return u"Já existe uma skill chamada \"/"_s + other.name + u"\". Salvar substitui a instrução dela por esta."_s;
}

} // namespace orv::SkillsSettingsLogic
