/*
 * Converts the snapshot of repository states to JSON and back, and reads it from a file. Writing
 * builds the text by hand in a fixed order; reading uses Qt's parser for everything but the
 * generation number, which is scanned from the raw bytes to keep all 64 bits. Reading is all or
 * nothing: a missing member, a wrong type or an unknown state name gives no snapshot rather than a
 * partial one. The state names come from one table used in both directions.
 */
#include "integration/FinderSnapshot.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>

namespace orv {

namespace {

// A name's position is the numeric value of its enumerator: toRaw indexes with the state and
// fromRaw casts the index back. Reordering the enum or this table alone would silently swap states
// in the written files.
constexpr std::array<QLatin1StringView, 6> kRaw = {
    QLatin1StringView("conflicted"), QLatin1StringView("staged"),  QLatin1StringView("modified"),
    QLatin1StringView("untracked"),  QLatin1StringView("ignored"), QLatin1StringView("clean")};

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        // Where char is signed, bytes from 0x80 up would be negative, fall below 0x20 and be
        // escaped as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Types are checked before conversion because QJsonValue turns a wrong type into an empty default
// instead of reporting it.
std::optional<FinderRepoStatus> repoFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue root = object.value(u"root");
    const QJsonValue branch = object.value(u"branch");
    const QJsonValue states = object.value(u"states");
    if (!root.isString() || !branch.isString() || !states.isObject())
        return std::nullopt;
    FinderRepoStatus repo{root.toString(), branch.toString(), {}};
    const QJsonObject map = states.toObject();
    repo.states.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        const std::optional<FinderFileState> state = FinderFileStates::fromRaw(it.value().toString());
        if (!state)
            return std::nullopt; // one bad state discards the whole file
        repo.states.insert(it.key(), *state);
    }
    return repo;
}

} // namespace

QLatin1StringView FinderFileStates::toRaw(FinderFileState state)
{
    return kRaw[std::size_t(state)];
}

std::optional<FinderFileState> FinderFileStates::fromRaw(QStringView raw)
{
    for (std::size_t i = 0; i < kRaw.size(); ++i) {
        // The comparison is exact and case-sensitive, so "Staged" is not accepted.
        if (raw == kRaw[i])
            return FinderFileState(i);
    }
    return std::nullopt;
}

QStringList FinderSnapshot::rootPaths() const
{
    QStringList roots;
    roots.reserve(repos.size());
    for (const FinderRepoStatus &repo : repos)
        roots << repo.root;
    return roots;
}

QHash<QString, FinderFileState> FinderSnapshot::flattenedStates() const
{
    // Watched folders can overlap, so one path may occur in several repositories. The more severe
    // state wins, whatever the order of the list.
    QHash<QString, FinderFileState> all;
    for (const FinderRepoStatus &repo : repos) {
        for (auto it = repo.states.cbegin(); it != repo.states.cend(); ++it) {
            auto found = all.find(it.key());
            if (found == all.end())
                all.insert(it.key(), it.value());
            else if (FinderFileStates::isMoreSevere(it.value(), found.value()))
                found.value() = it.value();
        }
    }
    return all;
}

QByteArray FinderSnapshot::toJson() const
{
    // Written by hand: the member order is the documented one, and a generation above
    // 2^53 must not pass through a double.
    QByteArray out;
    out += "{\"format\":" + QByteArray::number(format);
    out += ",\"generation\":" + QByteArray::number(generation);
    // Seconds with three decimals keep the milliseconds: 1500 ms is written as 1.500. fromJson
    // multiplies by 1000 to get them back.
    out += ",\"publishedAt\":" + QByteArray::number(double(publishedAt.toMSecsSinceEpoch()) / 1000.0, 'f', 3);
    out += ",\"badgesEnabled\":";
    out += badgesEnabled ? "true" : "false";
    out += ",\"repos\":[";
    bool firstRepo = true;
    for (const FinderRepoStatus &repo : repos) {
        if (!firstRepo)
            out += ',';
        firstRepo = false;
        out += "{\"root\":";
        appendJsonString(out, repo.root);
        out += ",\"branch\":";
        appendJsonString(out, repo.branch);
        out += ",\"states\":{";
        QStringList paths = repo.states.keys();
        // A QHash has no stable iteration order; sorting makes equal states give the same text on
        // every run.
        std::sort(paths.begin(), paths.end());
        bool firstState = true;
        for (const QString &path : std::as_const(paths)) {
            if (!firstState)
                out += ',';
            firstState = false;
            appendJsonString(out, path);
            out += ":\"";
            // The names in the table are plain ASCII without quotes or backslashes, so they need
            // no escaping.
            out += FinderFileStates::toRaw(repo.states.value(path)).latin1();
            out += '"';
        }
        out += "}}";
    }
    out += "]}";
    return out;
}

std::optional<quint64> FinderSnapshot::generationOf(const QByteArray &bytes)
{
    // A scan for the top-level member: QJsonDocument keeps integers above 2^63 only as
    // doubles, which would round a generation near the top of its range.
    int depth = 0;
    // Depth counts the open braces and brackets, so the outer object's own members are at depth 1
    // and a "generation" nested inside a repository is passed over. The scan does not validate the
    // JSON; fromJson calls it only after the parser has accepted the same bytes.
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes.at(i);
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = i + 1;
            // Runs to the closing quote and steps over the character after a backslash, so \" does
            // not end the string. Consuming strings whole also keeps braces inside paths out of
            // the depth count.
            for (++i; i < n && bytes.at(i) != '"'; ++i) {
                if (bytes.at(i) == '\\')
                    ++i;
            }
            // An unterminated string that ends in a backslash leaves i one past n, hence the limit
            // on the length.
            if (depth != 1 || bytes.sliced(start, std::min(i, n) - start) != "generation")
                continue;
            qsizetype j = i + 1;
            while (j < n && QChar::isSpace(uchar(bytes.at(j))))
                ++j;
            // Without a colon the string was a value, not a member name, and the scan goes on
            // after it.
            if (j >= n || bytes.at(j) != ':')
                continue;
            ++j;
            while (j < n && QChar::isSpace(uchar(bytes.at(j))))
                ++j;
            qsizetype end = j;
            while (end < n && bytes.at(end) >= '0' && bytes.at(end) <= '9')
                ++end;
            // No digits means a negative number or another type. A fraction or exponent is
            // rejected too; otherwise 12.5 would be read as 12.
            if (end == j || (end < n && (bytes.at(end) == '.' || bytes.at(end) == 'e' || bytes.at(end) == 'E')))
                return std::nullopt;
            bool ok = false;
            // Fails above the 64-bit range: 18446744073709551615 is read, one more gives no value.
            const quint64 value = bytes.sliced(j, end - j).toULongLong(&ok);
            if (!ok)
                return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

std::optional<FinderSnapshot> FinderSnapshot::fromJson(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue format = object.value(u"format");
    const QJsonValue publishedAt = object.value(u"publishedAt");
    const QJsonValue badges = object.value(u"badgesEnabled");
    const QJsonValue repos = object.value(u"repos");
    // The format must equal kFormat exactly, so a file in another format is ignored rather than
    // half understood.
    if (!format.isDouble() || format.toDouble() != double(kFormat) || !publishedAt.isDouble() || !badges.isBool() ||
        !repos.isArray())
        return std::nullopt;
    const std::optional<quint64> generation = generationOf(bytes);
    if (!generation)
        return std::nullopt;
    FinderSnapshot snapshot;
    snapshot.generation = *generation;
    // Rounded, not truncated: a decimal such as 1.001 has no exact double, and a product just
    // below 1001 would lose a millisecond.
    snapshot.publishedAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(publishedAt.toDouble() * 1000.0)),
                                                          Qt::UTC);
    snapshot.badgesEnabled = badges.toBool();
    for (const QJsonValue &value : repos.toArray()) {
        std::optional<FinderRepoStatus> repo = repoFromJson(value);
        if (!repo)
            return std::nullopt;
        snapshot.repos << std::move(*repo);
    }
    return snapshot;
}

std::optional<FinderSnapshot> FinderSnapshotStore::read(const QString &path)
{
    // An empty path, a file that cannot be opened and content that does not parse all give the
    // same empty result, so the caller cannot tell them apart.
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return FinderSnapshot::fromJson(file.readAll());
}

} // namespace orv
