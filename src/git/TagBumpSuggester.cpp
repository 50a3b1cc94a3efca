/*
 * Suggests names for the next tag by trying three readings of the current one, from the strictest
 * to the loosest. suggestions() trims the text and asks for a semantic version first, then a
 * calendar version, then a trailing number; the first reading that fits decides the whole answer.
 * The parsers return nothing instead of guessing, which is what lets the next one have its turn.
 * They share one strict integer reader, and additions are guarded against the 64-bit limit.
 */
#include "git/TagBumpSuggester.h"

#include <QDate>
#include <QRegularExpression>

#include <limits>

namespace orv::TagBumpSuggester {

namespace {

// Only the digits 0 to 9, within the signed 64-bit range.
std::optional<qint64> asciiInteger(QStringView text)
{
    // An empty piece is no number, not zero.
    if (text.isEmpty())
        return std::nullopt;
    // toLongLong() alone would also take a sign or surrounding blanks, so "+5" has to be refused
    // here.
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // `ok` is false on overflow: 9223372036854775808 is one past the limit and gives nothing.
    return ok ? std::optional(value) : std::nullopt;
}

// Deliberately wider than asciiInteger(): it also takes digits of other scripts, superscripts,
// fractions and Roman numeral characters. A run such as "1²" is thus found as a whole and then
// refused, instead of being bumped in part.
bool isNumeric(QChar c)
{
    return c.isDigit() || c.digitValue() >= 0 || c.category() == QChar::Number_Letter ||
           c.category() == QChar::Number_Other;
}

QString twoDigits(qint64 n)
{
    // Two is a minimum width: 6 becomes "06", 12 stays "12", and a longer number isn't cut.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString trimSpaces(const QString &text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    // Tabs and Unicode space separators count, including the no-break space; line breaks don't and
    // stay in the text.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (a < b && blank(text.at(a)))
        ++a;
    while (b > a && blank(text.at(b - 1)))
        --b;
    return text.mid(a, b - a);
}

// The largest value that can't be incremented: callers compare with it before adding 1, since
// signed overflow is undefined.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

} // namespace

// Takes everything before the first numeric character as the prefix, then needs at least major and
// minor. "v1.2.3-rc.1" gives prefix "v" and 1, 2, 3; "release-1.4" gives prefix "release-" and 1,
// 4, 0.
std::optional<Semver> parseSemver(const QString &text)
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNumeric(text.at(i))) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return std::nullopt;
    QString rest = text.mid(first);
    // Cuts off the pre-release or build part. The search runs on the text after the prefix, so a
    // hyphen inside the prefix survives.
    const qsizetype cut = rest.indexOf(QRegularExpression(QStringLiteral("[-+]")));
    if (cut >= 0)
        rest.truncate(cut);
    const QStringList pieces = rest.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    const auto major = asciiInteger(pieces.at(0));
    const auto minor = asciiInteger(pieces.at(1));
    if (!major || !minor)
        return std::nullopt;
    const qint64 patch = pieces.size() >= 3 ? asciiInteger(pieces.at(2)).value_or(0) : 0;
    return Semver{text.left(first), *major, *minor, patch};
}

std::optional<Suggestion> bumpCalver(const QString &text)
{
    // Prefix, four-digit year, separator, month and an optional separator with a day. The two
    // separators are captured apart, so a mixed form such as 2024.05-31 keeps both.
    static const QRegularExpression re(
        QStringLiteral("^([A-Za-z._-]*)(\\d{4})([._-])(\\d{1,2})(?:([._-])(\\d{1,2}))?$"),
        QRegularExpression::UseUnicodePropertiesOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString prefix = m.captured(1);
    const QString year = m.captured(2);
    const QString sep = m.captured(3);
    const auto month = asciiInteger(m.captured(4));
    if (!month)
        return std::nullopt;
    if (m.hasCaptured(6)) {
        if (const auto day = asciiInteger(m.captured(6)); day && *day < kMax) {
            // The next day of the calendar: the 31st of May is followed by the 1st of June.
            const auto y = asciiInteger(year);
            // QDate handles month lengths and leap years: 2024-12-31 becomes 2025-01-01, which is
            // why the year and month are rebuilt from `next` too.
            const QDate date = y ? QDate(int(*y), int(*month), int(*day)) : QDate();
            if (date.isValid()) {
                const QDate next = date.addDays(1);
                return Suggestion{QUuid::createUuid(), QStringLiteral("Próximo dia"),
                                  prefix + QString::number(next.year()) + sep + twoDigits(next.month()) +
                                      m.captured(5) + twoDigits(next.day()),
                                  QStringLiteral("CalVer · próximo dia")};
            }
            // Reached when the numbers form no real date: the day is simply counted up, so
            // 2024-13-05 becomes 2024-13-06.
            return Suggestion{QUuid::createUuid(), QStringLiteral("Próximo dia"),
                              prefix + year + sep + twoDigits(*month) + m.captured(5) + twoDigits(*day + 1),
                              QStringLiteral("CalVer · próximo dia")};
        }
    }
    const qint64 next = *month + 1;
    // Without a day the month advances: 2024-05 gives 2024-06. December yields 13 and falls
    // through to January of the next year, so 2024-12 gives 2025-01.
    if (next < 13)
        return Suggestion{QUuid::createUuid(), QStringLiteral("Próximo mês"), prefix + year + sep + twoDigits(next),
                          QStringLiteral("CalVer · próximo mês")};
    const qint64 y = asciiInteger(year).value_or(2024);
    return Suggestion{QUuid::createUuid(), QStringLiteral("Próximo ano"),
                      prefix + QString::number(y + 1) + sep + QStringLiteral("01"),
                      QStringLiteral("CalVer · próximo ano")};
}

// Walks back from the end over the numeric run and adds one to it: "build-41" becomes "build-42".
// Text that doesn't end in a number gives nothing.
std::optional<QString> bumpTrailingInteger(const QString &text)
{
    qsizetype start = text.size();
    while (start > 0 && isNumeric(text.at(start - 1)))
        --start;
    if (start == text.size())
        return std::nullopt;
    const auto value = asciiInteger(QStringView(text).mid(start));
    if (!value || *value == kMax)
        return std::nullopt;
    return text.left(start) + QString::number(*value + 1);
}

QList<Suggestion> suggestions(const QString &tag)
{
    const QString text = trimSpaces(tag);
    if (text.isEmpty())
        return {};
    // All three parts must be below the limit because each is incremented below. Hyphenated dates
    // get past this test: 2024-05-31 is cut to "2024", a single piece, and so reaches
    // bumpCalver().
    if (const auto v = parseSemver(text); v && v->major < kMax && v->minor < kMax && v->patch < kMax) {
        const QString from = QString::number(v->major) + u'.' + QString::number(v->minor) + u'.' +
                             QString::number(v->patch);
        const QString patch = QString::number(v->major) + u'.' + QString::number(v->minor) + u'.' +
                              QString::number(v->patch + 1);
        const QString minor = QString::number(v->major) + u'.' + QString::number(v->minor + 1) + QStringLiteral(".0");
        const QString major = QString::number(v->major + 1) + QStringLiteral(".0.0");
        const QString arrow = QStringLiteral(" → ");
        // v1.4.2 offers v1.4.3, v1.5.0 and v2.0.0, as a bump resets the lower parts. The ids are
        // fresh on each call and take part in operator==, so the results of two calls don't
        // compare equal.
        return {Suggestion{QUuid::createUuid(), QStringLiteral("Patch"), v->prefix + patch,
                           QStringLiteral("Correção de bug · ") + from + arrow + patch},
                Suggestion{QUuid::createUuid(), QStringLiteral("Minor"), v->prefix + minor,
                           QStringLiteral("Nova funcionalidade · ") + from + arrow + minor},
                Suggestion{QUuid::createUuid(), QStringLiteral("Major"), v->prefix + major,
                           QStringLiteral("Quebra de compatibilidade · ") + from + arrow + major}};
    }
    if (auto calver = bumpCalver(text))
        return {*calver};
    if (auto next = bumpTrailingInteger(text))
        return {Suggestion{QUuid::createUuid(), QStringLiteral("Próximo"), *next,
                           QStringLiteral("Incrementa o número final")}};
    return {};
}

} // namespace orv::TagBumpSuggester
