/*
 * Builds skills, finds their placeholders, shortens text for display and maps skills to and from
 * JSON. Creation normalises the name and derives the parameters from the instruction, whereas
 * decoding takes both as they were stored and recomputes neither.
 */
#include "models/Skill.h"

#include "platform/DateCoding.h"
#include "platform/Uuid.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace orv {

QString Skill::normalizedName(const QString &name)
{
    return name.toLower().trimmed(); // trimmed() takes the line breaks with the blanks
}

Skill Skill::create(const QString &name, const QString &instruction, const QString &icon, const QDateTime &now)
{
    // The values go in by position and must follow the member order of Skill; swapping name and
    // instruction would still compile, as both are QString.
    return Skill{QUuid::createUuid(), normalizedName(name), instruction, extractParameters(instruction), icon, now, now};
}

QStringList Skill::extractParameters(const QString &instruction)
{
    // \w and \s over Unicode: accented letters, digits and "_" name a placeholder.
    static const QRegularExpression placeholder(u"\\{\\{\\s*(\\w+)\\s*\\}\\}"_s,
                                                QRegularExpression::UseUnicodePropertiesOption);
    QStringList names;
    // "{{ file }} {{b}} {{file}} {{File}}" yields file, b, File. "{{two words}}" does not match,
    // since blanks may stand only next to the braces.
    for (auto it = placeholder.globalMatch(instruction); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QString Skill::preview(const QString &text, int limit)
{
    // Counting graphemes rather than QChars keeps the cut from splitting a surrogate pair or
    // parting a letter from its combining accent.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at >= 0; at = graphemes.toNextBoundary()) {
        // With limit 3, "abcd" stops at 3 of 4 and gives "abc...", while "abc" stops at its end
        // and comes back whole. The dots are not counted in the limit.
        if (++count == limit)
            return at < text.size() ? text.left(at) + u"..."_s : text;
    }
    return text;
}

QJsonObject Skill::toJson() const
{
    return QJsonObject{{u"id"_s, uuidText(id)},
                       {u"name"_s, name},
                       {u"instruction"_s, instruction},
                       {u"parameters"_s, QJsonArray::fromStringList(parameters)},
                       {u"icon"_s, icon},
                       {u"createdAt"_s, secondsSinceReferenceDate(createdAt)},
                       {u"updatedAt"_s, secondsSinceReferenceDate(updatedAt)}};
}

std::optional<Skill> Skill::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(u"id"), name = o.value(u"name"), instruction = o.value(u"instruction"),
                     parameters = o.value(u"parameters"), icon = o.value(u"icon"), createdAt = o.value(u"createdAt"),
                     updatedAt = o.value(u"updatedAt");
    // A missing key reads as undefined, so it fails these type tests just as a null does.
    if (!id.isString() || !name.isString() || !instruction.isString() || !parameters.isArray() || !icon.isString()
        || !createdAt.isDouble() || !updatedAt.isDouble())
        return std::nullopt;
    const auto uuid = parseUuid(id.toString());
    if (!uuid)
        return std::nullopt;
    QStringList names;
    // One entry that is not text fails the whole skill.
    for (const QJsonValue &p : parameters.toArray()) {
        if (!p.isString())
            return std::nullopt;
        names.append(p.toString());
    }
    return Skill{*uuid,
                 name.toString(),
                 instruction.toString(),
                 names,
                 icon.toString(),
                 fromSecondsSinceReferenceDate(createdAt.toDouble()),
                 fromSecondsSinceReferenceDate(updatedAt.toDouble())};
}

} // namespace orv
