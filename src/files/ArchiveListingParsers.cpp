/*
 * Turns the captured text of unzip, tar, lsar, unrar and 7z into lists of ArchiveEntry, without
 * running a tool or touching a file. The unzip and tar parsers go by columns: each line is cut
 * into fields at spaces, and what follows the time column is the name. The unrar and 7z parsers go
 * by records: key lines fill a Current, which is emitted when the next record begins or the text
 * ends. The lsar parser walks a JSON array instead. No parser reports an error, so a caller sees
 * unreadable text only as missing entries or default values.
 */
#include "files/ArchiveListingParsers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

namespace orv::ArchiveListing {

namespace {

// Line breaks are not blanks here, so trimBlanks stops when it meets one at either end.
bool isBlank(QChar c)
{
    return c.isSpace() && c != u'\n' && c != u'\r';
}

QString trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// Fields split at runs of spaces (not tabs), with the offset where each starts.
struct Field {
    QString text;
    qsizetype start;
};
// Tabs stay inside a field. The offsets count from the start of the string passed in, so a caller
// must cut names out of that same string, not out of the untrimmed line.
QList<Field> spaceFields(const QString &line)
{
    QList<Field> out;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == u' ')
            ++i;
        if (i >= line.size())
            break;
        const qsizetype start = i;
        while (i < line.size() && line[i] != u' ')
            ++i;
        out.append(Field{line.mid(start, i - start), start});
    }
    return out;
}

// toLongLong alone would also take a sign or leading white space; the first-digit test rejects
// "-5" and "+5". A number too large for 64 bits fails the conversion and gives nullopt as well.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || text.isEmpty() || !text.front().isDigit())
        return std::nullopt;
    return v;
}

// The formats used here carry no zone, so Qt reads the text as local time. The whole text must
// match: one surplus character gives nullopt.
std::optional<QDateTime> dateOf(const QString &text, const QString &format)
{
    QDateTime t = QDateTime::fromString(text, format);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// GNU tar's default quoting style ("escape").
QString unescapeTar(const QString &name)
{
    if (!name.contains(u'\\'))
        return name;
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // A backslash that ends the name has nothing to escape and is kept as it stands.
        if (c != u'\\' || i + 1 >= name.size()) {
            out.append(c);
            continue;
        }
        const QChar n = name[++i];
        switch (n.unicode()) {
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case 'f': out.append(u'\f'); break;
        case 'v': out.append(u'\v'); break;
        case 'a': out.append(u'\a'); break;
        case 'b': out.append(u'\b'); break;
        case '\\': out.append(u'\\'); break;
        case '?': out.append(u'?'); break;
        default:
            if (n >= u'0' && n <= u'7' && i + 2 < name.size()) {
                // Octal bytes of a UTF-8 sequence: collect them and decode together.
                QByteArray bytes;
                // Steps back to the backslash so that the loop sees whole groups of four
                // characters. For \303\251, j goes 0, 4, 8 and the bytes C3 A9 decode to one "é";
                // decoded singly, each would be invalid UTF-8.
                qsizetype j = i - 1;
                while (j + 3 < name.size() && name[j] == u'\\' && name[j + 1] >= u'0' && name[j + 1] <= u'7') {
                    bytes.append(char(name.mid(j + 1, 3).toInt(nullptr, 8)));
                    j += 4;
                }
                out.append(QString::fromUtf8(bytes));
                // The for loop adds one, so reading resumes at j, just after the last octal group.
                i = j - 1;
            } else {
                // An unknown escape keeps its backslash, so nothing of the name is lost.
                out.append(u'\\');
                out.append(n);
            }
        }
    }
    return out;
}

} // namespace

QList<ArchiveEntry> parseUnzipListing(const QString &output)
{
    QList<ArchiveEntry> entries;
    for (const QString &raw : output.split(u'\n')) {
        const QString line = trimBlanks(raw);
        // Drops the heading, the ruler lines and the closing total such as "3 files".
        if (line.isEmpty() || line.startsWith(u"Archive:") || line.startsWith(u"Length") || line.startsWith(u"---")
            || line.endsWith(u" files") || line.endsWith(u" file"))
            continue;
        const QList<Field> fields = spaceFields(line);
        if (fields.size() < 4)
            continue;
        const auto size = wholeNumber(fields[0].text);
        if (!size)
            continue;
        const QString dateText = fields[1].text + u' ' + fields[2].text;
        // unzip builds differ in the order of the date, so both orders are tried. A line whose
        // date fits neither is still kept, without a date.
        auto modified = dateOf(dateText, QStringLiteral("MM-dd-yyyy HH:mm"));
        if (!modified)
            modified = dateOf(dateText, QStringLiteral("yyyy-MM-dd HH:mm"));
        // The three widths plus one separator each give a point at or before the name, and
        // trimBlanks drops the padding left over. For "2048  01-15-2024 10:30   docs/a.txt" this
        // is 4 + 10 + 5 + 3 = 22, the first blank after the time. Blanks inside the name survive;
        // leading ones cannot be told from padding.
        const qsizetype offset = std::min(fields[0].text.size() + fields[1].text.size() + fields[2].text.size() + 3,
                                          line.size() - 1);
        QString name = trimBlanks(QStringView(line).mid(offset));
        if (name.isEmpty())
            continue;
        bool isDirectory = false;
        // The listing has no type column, so a trailing slash is the only sign of a folder:
        // "docs/" becomes "docs" with isDirectory set.
        if (name.endsWith(u'/')) {
            name.chop(1);
            isDirectory = true;
            if (name.isEmpty())
                continue;
        }
        entries.append(ArchiveEntry{name, isDirectory, *size, modified, std::nullopt});
    }
    return entries;
}

QList<ArchiveEntry> parseTarListing(const QString &output)
{
    QList<ArchiveEntry> entries;
    for (const QString &raw : output.split(u'\n')) {
        const QString line = trimBlanks(raw);
        if (line.isEmpty())
            continue;
        const QList<Field> fields = spaceFields(line);
        // GNU: mode owner/group size date time name; BSD: mode links owner group size date time name.
        const bool gnu = fields.size() >= 6 && fields[1].text.contains(u'/');
        // The size and time columns sit two places further right in the BSD form, where the link
        // count is a field of its own and owner and group are separate.
        const int sizeField = gnu ? 2 : 4;
        const int timeField = gnu ? 4 : 6;
        // The time must be followed by at least one name field: six fields in the GNU form, eight
        // in the BSD form.
        if (fields.size() < timeField + 2)
            continue;
        const QString &mode = fields[0].text;
        const bool isDirectory = mode.startsWith(u'd');
        // A size column that holds no plain number counts as 0 and does not cost the member its
        // entry.
        const qint64 size = wholeNumber(fields[sizeField].text).value_or(0);
        const auto modified =
            dateOf(fields[timeField - 1].text + u' ' + fields[timeField].text, QStringLiteral("yyyy-MM-dd HH:mm"));
        // The name begins one space after the time field, inner blanks kept.
        const qsizetype nameStart = fields[timeField].start + fields[timeField].text.size() + 1;
        QString name = nameStart < line.size() ? trimBlanks(QStringView(line).mid(nameStart)) : QString();
        std::optional<QString> linkTarget;
        // Names are split from link targets while still escaped, and each half is then unescaped
        // once. Unescaping first would let decoded characters take part in the search for the
        // separator.
        if (mode.startsWith(u'l')) {
            const qsizetype arrow = name.indexOf(QStringLiteral(" -> "));
            if (arrow >= 0) {
                linkTarget = unescapeTar(name.mid(arrow + 4));
                name.truncate(arrow);
            }
        } else if (mode.startsWith(u'h')) {
            // A hard link names another member, not a path to follow, so its target is cut off and
            // linkTarget stays unset.
            const qsizetype link = name.indexOf(QStringLiteral(" link to "));
            if (link >= 0)
                name.truncate(link);
        }
        name = unescapeTar(name);
        if (name.isEmpty())
            continue;
        // "./docs/a.txt" becomes "docs/a.txt". The archive's root entry "./" becomes empty here,
        // which is why emptiness is tested again below. ArchiveService::extractEntry puts the
        // prefix back if tar does not find the shorter name.
        if (name.startsWith(u"./"))
            name.remove(0, 2);
        if (isDirectory && name.endsWith(u'/'))
            name.chop(1);
        if (name.isEmpty())
            continue;
        entries.append(ArchiveEntry{name, isDirectory, size, modified, linkTarget});
    }
    return entries;
}

namespace {

// The member being collected while its key lines arrive. A name without a value means that no
// member has begun, so emitTo then adds nothing.
struct Current {
    std::optional<QString> name;
    bool isDirectory = false;
    qint64 size = 0;
    std::optional<QDateTime> modified;

    void emitTo(QList<ArchiveEntry> &out, bool stripDotSlash)
    {
        if (!name)
            return;
        QString n = *name;
        if (stripDotSlash && n.startsWith(u"./"))
            n.remove(0, 2);
        if (!n.isEmpty())
            out.append(ArchiveEntry{n, isDirectory, size, modified, std::nullopt});
    }
};

qint64 numberOr0(const QString &text)
{
    return wholeNumber(text).value_or(0);
}

} // namespace

QList<ArchiveEntry> parseUnrarListing(const QString &output)
{
    QList<ArchiveEntry> entries;
    Current current;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    for (const QString &raw : output.split(u'\n')) {
        const QString line = trimBlanks(raw);
        // "Name:" opens a record, so it first emits the one before it. Replacing Current clears
        // size, date and type; otherwise a member lacking one of those lines would inherit it from
        // its predecessor.
        if (line.startsWith(u"Name:")) {
            current.emitTo(entries, false);
            current = Current{};
            current.name = trimBlanks(QStringView(line).mid(5));
        } else if (line.startsWith(u"Size:")) {
            current.size = numberOr0(trimBlanks(QStringView(line).mid(5)));
        } else if (line.startsWith(u"Type:")) {
            current.isDirectory = line.toLower().contains(u"director");
        } else if (line.startsWith(u"Modified:")) {
            current.modified = dateOf(trimBlanks(QStringView(line).mid(9)), format);
        }
    }
    // No further "Name:" follows the last member, so it is emitted here.
    current.emitTo(entries, false);
    return entries;
}

// Text with a readable zone is converted to local time. Otherwise the first 19 characters, the
// length of "yyyy-MM-dd HH:mm:ss", are read as local time already.
static std::optional<QDateTime> lsarDate(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss t"));
    if (!t.isValid())
        t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

QList<ArchiveEntry> parseLsarJson(const QString &text, QList<qint64> *indexes)
{
    QList<ArchiveEntry> out;
    // Invalid JSON or a missing key falls through as an empty array, so the result is an empty
    // list.
    const QJsonArray contents = QJsonDocument::fromJson(text.toUtf8()).object().value(u"lsarContents").toArray();
    for (const QJsonValue &v : contents) {
        const QJsonObject o = v.toObject();
        ArchiveEntry e;
        e.path = o.value(u"XADFileName").toString();
        if (e.path.startsWith(u"./"))
            e.path.remove(0, 2);
        // The flag is accepted as a JSON boolean or as a number, since toBool gives false for a
        // number.
        e.isDirectory = o.value(u"XADIsDirectory").toBool() || o.value(u"XADIsDirectory").toInt() != 0;
        if (e.isDirectory && e.path.endsWith(u'/'))
            e.path.chop(1);
        e.size = qint64(o.value(u"XADFileSize").toDouble());
        e.modified = lsarDate(o.value(u"XADLastModificationDate").toString());
        if (o.contains(u"XADLinkDestination"))
            e.linkTarget = o.value(u"XADLinkDestination").toString();
        // A nameless member is skipped before either list grows, so out and indexes stay parallel.
        // Entries are appended to indexes without clearing it, so the caller must pass an empty
        // list for positions to match.
        if (e.path.isEmpty())
            continue;
        out.append(e);
        if (indexes)
            indexes->append(qint64(o.value(u"XADIndex").toDouble()));
    }
    return out;
}

QList<ArchiveEntry> parse7zListing(const QString &output)
{
    QList<ArchiveEntry> entries;
    Current current;
    // The name is set but empty, and flush restores that state, because flush dereferences the
    // optional without testing it.
    current.name = QString();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // Both a blank line and a "Path = " line end a record. After the first flush the name is
    // empty, so a second one in a row adds nothing.
    const auto flush = [&] {
        if (current.name->isEmpty())
            return;
        current.emitTo(entries, false);
        current = Current{};
        current.name = QString();
    };
    QStringList lines = output.split(u'\n');
    // 7z describes the archive itself in a block before the "----------" line that opens
    // the member list; that block is no member.
    const qsizetype membersStart = lines.indexOf(QStringLiteral("----------"));
    // Without the separator line the whole text is read as members.
    if (membersStart >= 0)
        lines = lines.mid(membersStart + 1);
    for (const QString &line : std::as_const(lines)) {
        if (line.isEmpty() || line.startsWith(u"---") || line.startsWith(u"====")) {
            flush();
        } else if (line.startsWith(u"Path = ")) {
            flush();
            current.name = line.mid(7);
        } else if (line.startsWith(u"Size = ")) {
            current.size = numberOr0(line.mid(7));
        } else if (line.startsWith(u"Modified = ")) {
            // Newer 7z prints fractions of a second ("03:06:29.9850666").
            current.modified = dateOf(line.mid(11).section(u'.', 0, 0), format);
        } else if (line.startsWith(u"Attributes = ")) {
            // The key itself has no capital D, so testing the whole line finds only a D in the
            // value, as in "Attributes = D_ drwxr-xr-x".
            current.isDirectory = line.contains(u'D');
        }
    }
    flush();
    return entries;
}

} // namespace orv::ArchiveListing
