/*
 * Turns content-line text into a tree of components and writes such a tree back. Reading first
 * joins folded lines, then splits each one into head and value, and a recursive descent nests what
 * lies between BEGIN and END. Values stay escaped in the tree: text() unescapes on the way out,
 * while set() expects TEXT already escaped. Writing goes depth first, properties before children,
 * and reuses each head as it was read, so parameters survive a round trip. Nothing is remembered
 * between calls.
 */
#include "tools/VObjectText.h"

#include <QStringList>
#include <QTimeZone>

namespace orv::VObjectText {

namespace {

// Splitting at LF and dropping one CR accepts both line endings. Only the first blank marks a
// fold: "SUMMARY:Hel" followed by "  lo" (two blanks) gives "SUMMARY:Hel lo".
QStringList unfoldedLines(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(u' ') || line.startsWith(u'\t')))
            lines.last() += line.mid(1);
        else if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// The value starts after the first colon outside double quotes, so X;P="a:b":c:d has the head
// X;P="a:b" and the value c:d. Later colons belong to the value.
std::optional<Property> propertyOf(const QString &line)
{
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == u'"')
            quoted = !quoted;
        else if (line.at(i) == u':' && !quoted) {
            colon = i;
            break;
        }
    }
    // Neither a line without a colon nor one that starts with it has a name, so both give no
    // property and the callers skip them.
    if (colon <= 0)
        return std::nullopt;
    Property p;
    p.head = line.left(colon);
    p.value = line.mid(colon + 1);
    const QStringList parts = p.head.split(u';');
    QString name = parts.first();
    // vCard groups ("item1.EMAIL") name the property after the dot.
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name = name.mid(dot + 1);
    p.name = name.toUpper();
    // A parameter without "=" is kept with an empty value. A repeated key keeps its last value, as
    // insert replaces.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts.at(i).indexOf(u'=');
        QString key = (eq < 0 ? parts.at(i) : parts.at(i).left(eq)).toUpper();
        QString value = eq < 0 ? QString() : parts.at(i).mid(eq + 1);
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        p.params.insert(key, value);
    }
    return p;
}

// Reads one component from lines[at] (its BEGIN line) to its END; `at` ends past it.
std::optional<Component> componentAt(const QStringList &lines, qsizetype &at)
{
    // On this early return `at` has not moved. Both callers check for BEGIN first, otherwise their
    // loops would look at the same line forever.
    const std::optional<Property> begin = propertyOf(lines.at(at));
    if (!begin || begin->name != u"BEGIN")
        return std::nullopt;
    Component c;
    c.name = begin->value.trimmed().toUpper();
    ++at;
    while (at < lines.size()) {
        const std::optional<Property> p = propertyOf(lines.at(at));
        if (!p) {
            ++at;
            continue;
        }
        if (p->name == u"END") {
            ++at;
            return c;
        }
        if (p->name == u"BEGIN") {
            // The recursion has already moved `at` past the child, so it must not be advanced
            // here. A child without END has used up all lines, which ends this loop too and makes
            // the whole parse fail.
            if (std::optional<Component> child = componentAt(lines, at))
                c.children.append(std::move(*child));
            continue;
        }
        c.properties.append(*p);
        ++at;
    }
    return std::nullopt; // no END
}

void appendFolded(QString &out, const QString &line)
{
    // 75 octets a line; a UTF-8 sequence (and a surrogate pair) is never cut.
    qsizetype octets = 0;
    // Width is counted in UTF-8 octets, not in QChars: "é" takes 2 and a surrogate pair 4, though
    // the pair is two QChars.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        const bool pair = ch.isHighSurrogate() && i + 1 < line.size();
        const QString piece = pair ? line.mid(i, 2) : QString(ch);
        const qsizetype size = piece.toUtf8().size();
        if (octets + size > 75) {
            out += QStringLiteral("\r\n ");
            // The blank that marks the fold counts towards the next line. With 160 ASCII
            // characters the first line holds 75, the second 74 and the third the last 11.
            octets = 1;
        }
        out += piece;
        octets += size;
        if (pair)
            ++i;
    }
    out += QStringLiteral("\r\n");
}

void writeComponent(QString &out, const Component &c)
{
    appendFolded(out, QStringLiteral("BEGIN:") + c.name);
    // A property built with only a name has no head to write back, so its name stands in.
    for (const Property &p : c.properties)
        appendFolded(out, (p.head.isEmpty() ? p.name : p.head) + u':' + p.value);
    for (const Component &child : c.children)
        writeComponent(out, child);
    appendFolded(out, QStringLiteral("END:") + c.name);
}

QTimeZone zoneNamed(const QString &tzid)
{
    // Zones named after the desktop calendar's own database ("/…/Tzfile/America/Bahia").
    QString name = tzid;
    // Each marker in turn cuts away everything up to its last occurrence, which leaves
    // "America/Bahia" of the path above. An id without a marker passes through unchanged.
    for (const QString &marker : {QStringLiteral("/Tzfile/"), QStringLiteral(".org/"), QStringLiteral(".net/")}) {
        if (const qsizetype at = name.lastIndexOf(marker); at >= 0)
            name = name.mid(at + marker.size());
    }
    if (name.startsWith(u'/'))
        name = name.mid(1);
    const QTimeZone zone(name.toUtf8());
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

} // namespace

// The match is exact, so ask for upper-case names as the parser stores them. The pointer leads
// into `properties` and must not be used after set() or another change to that list.
const Property *Component::first(const QString &name) const
{
    for (const Property &p : properties) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

QList<const Property *> Component::all(const QString &name) const
{
    QList<const Property *> found;
    for (const Property &p : properties) {
        if (p.name == name)
            found.append(&p);
    }
    return found;
}

QString Component::text(const QString &name) const
{
    const Property *p = first(name);
    return p ? unescapeText(p->value) : QString();
}

void Component::set(const QString &name, const QString &value)
{
    properties.removeIf([&](const Property &p) { return p.name == name; });
    // The bare name becomes the head, so parameters of the replaced property (a TZID, say) are
    // gone from the output as well. The new property goes to the end of the list.
    properties.append(Property{name, {}, name, value});
}

std::optional<Component> parse(const QString &text)
{
    const QStringList lines = unfoldedLines(text);
    for (qsizetype at = 0; at < lines.size();) {
        const std::optional<Property> p = propertyOf(lines.at(at));
        if (!p || p->name != u"BEGIN") {
            ++at;
            continue;
        }
        std::optional<Component> c = componentAt(lines, at);
        if (!c)
            return std::nullopt;
        if (c->name != u"VCALENDAR")
            return c;
        // Time zone definitions may precede the event, so the first child is not necessarily the
        // wanted one. A calendar with nothing but time zones gives none.
        for (const Component &child : c->children) {
            if (child.name != u"VTIMEZONE")
                return child;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QString serialize(const Component &component)
{
    QString out;
    writeComponent(out, component);
    return out;
}

// A CR before an LF is dropped and the LF writes the escape, so CRLF, a lone LF and a lone CR each
// become one \n escape.
QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\\')
            out += QStringLiteral("\\\\");
        else if (ch == u';')
            out += QStringLiteral("\\;");
        else if (ch == u',')
            out += QStringLiteral("\\,");
        else if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        else if (ch == u'\n' || ch == u'\r')
            out += QStringLiteral("\\n");
        else
            out += ch;
    }
    return out;
}

// One pass from left to right, taking two characters at each backslash. Thus \\n gives a backslash
// and the letter n, not a line break; separate replacements would get this wrong. A lone backslash
// at the end is kept.
QString unescapeText(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        if (ch != u'\\' || i + 1 >= value.size()) {
            out += ch;
            continue;
        }
        const QChar next = value.at(++i);
        out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
    }
    return out;
}

std::optional<QDateTime> dateTime(const Property &property, bool *allDay)
{
    const QString value = property.value.trimmed();
    // Eight characters without a "T", such as 20260102, count as a date even when the VALUE
    // parameter is absent. `allDay` is set before parsing, so it is written even when the result
    // is none.
    const bool dateOnly = property.params.value(QStringLiteral("VALUE")).compare(u"DATE", Qt::CaseInsensitive) == 0
        || (value.size() == 8 && !value.contains(u'T'));
    if (allDay)
        *allDay = dateOnly;
    if (dateOnly) {
        const QDate date = QDate::fromString(value.left(8), QStringLiteral("yyyyMMdd"));
        if (!date.isValid())
            return std::nullopt;
        return QDateTime(date, QTime(0, 0));
    }
    const bool utc = value.endsWith(u'Z', Qt::CaseInsensitive);
    const QString digits = utc ? value.chopped(1) : value;
    const QDateTime local = QDateTime::fromString(digits, QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!local.isValid())
        return std::nullopt;
    // The "Z" is tested before the TZID, so a UTC value stays UTC even if a zone is named too.
    if (utc)
        return QDateTime(local.date(), local.time(), QTimeZone::utc());
    const QString tzid = property.params.value(QStringLiteral("TZID"));
    if (!tzid.isEmpty())
        return QDateTime(local.date(), local.time(), zoneNamed(tzid));
    return local;
}

// The conversion can change the day: 00:30 on 2 January at UTC+2 gives 20260101T223000Z.
QString utcStamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + u'Z';
}

} // namespace orv::VObjectText
