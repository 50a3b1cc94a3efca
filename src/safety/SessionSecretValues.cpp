#include "safety/SessionSecretValues.h"

#include "safety/ShellCommandParser.h"

#include <QList>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// A long session learns a few values; far more would only be the same ones again.
constexpr qsizetype kMaxSecretValues = 512;

struct SecretWord {
    QString raw;     // as written
    QString text;    // quotes and escapes removed
    bool expands = false; // holds $…, `…` or $'…' outside single quotes: its value is not known here
};

// The words of one segment (no ; & | in it, ShellCommandParser::split made sure), as
// the shell would split them. A # at the start of a word ends the line.
QList<SecretWord> secretWords(QStringView segment)
{
    QList<SecretWord> words;
    SecretWord word;
    bool inWord = false;
    const auto finish = [&] {
        if (inWord)
            words.append(std::exchange(word, SecretWord{}));
        inWord = false;
    };
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const QChar c = segment[i];
        if (c.isSpace()) {
            finish();
            continue;
        }
        if (!inWord && c == u'#')
            break;
        inWord = true;
        if (c == u'\'') {
            const qsizetype close = segment.indexOf(u'\'', i + 1);
            const qsizetype end = close < 0 ? segment.size() : close;
            word.raw += segment.sliced(i, std::min(end + 1, segment.size()) - i);
            word.text += segment.sliced(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            word.raw += c;
            qsizetype j = i + 1;
            for (; j < segment.size() && segment[j] != u'"'; ++j) {
                const QChar inner = segment[j];
                word.raw += inner;
                if (inner == u'\\' && j + 1 < segment.size()
                    && QStringView(u"\"\\$`").contains(segment[j + 1])) {
                    word.raw += segment[++j];
                    word.text += segment[j];
                    continue;
                }
                if (inner == u'$' || inner == u'`')
                    word.expands = true;
                word.text += inner;
            }
            if (j < segment.size())
                word.raw += segment[j];
            i = j;
        } else if (c == u'\\') {
            word.raw += c;
            if (i + 1 < segment.size()) {
                word.raw += segment[++i];
                word.text += segment[i];
            }
        } else {
            if (c == u'$' || c == u'`')
                word.expands = true;
            word.raw += c;
            word.text += c;
        }
    }
    finish();
    return words;
}

// NAME=value with NAME written plainly (no quote or escape before the sign).
std::optional<std::pair<QString, QString>> secretAssignment(const SecretWord &word)
{
    const qsizetype sign = word.raw.indexOf(u'=');
    if (sign <= 0)
        return std::nullopt;
    const QStringView name = QStringView(word.raw).first(sign);
    if (!(name[0].isLetter() || name[0] == u'_') || name[0].unicode() > 127)
        return std::nullopt;
    for (QChar c : name) {
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u'_'))
            return std::nullopt;
    }
    return std::pair{name.toString(), word.text.mid(sign + 1)};
}

QString secretCommandName(const QString &word)
{
    return word.mid(word.lastIndexOf(u'/') + 1);
}

// A switch or a small count given to a secret-named variable (USE_KEYRING=true,
// TOKEN_TTL=3600) is no secret, and masking it would hide every later "true".
bool isPlainSetting(const QString &value)
{
    static const QStringList words = {u"true"_s, u"false"_s, u"yes"_s,     u"no"_s,      u"on"_s,     u"off"_s,
                                      u"null"_s, u"none"_s,  u"auto"_s,    u"enabled"_s, u"disabled"_s};
    if (words.contains(value, Qt::CaseInsensitive))
        return true;
    return value.size() < 6 && std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.isDigit(); });
}

void learnSecretWord(QStringList &out, const QString &name, const SecretWord &word, const QString &value)
{
    if (!SessionSecretValues::isSecretName(name) || word.expands)
        return;
    if (value.size() < SessionSecretValues::kMinLength || value.contains(SecretRedactor::mark) || isPlainSetting(value))
        return;
    out.append(value);
}

void secretAssignmentsOfSegment(QStringView segment, QStringList &out)
{
    const QList<SecretWord> words = secretWords(segment);
    qsizetype i = 0;
    // Leading assignments: `DB_PASS=x cmd`, or a bare `DB_PASS=x`.
    for (; i < words.size(); ++i) {
        const auto pair = secretAssignment(words[i]);
        if (!pair)
            break;
        learnSecretWord(out, pair->first, words[i], pair->second);
    }
    if (i >= words.size())
        return;
    const QString command = secretCommandName(words[i].text);
    ++i;
    static const QStringList declaring = {u"export"_s, u"declare"_s, u"typeset"_s, u"local"_s,
                                          u"readonly"_s, u"env"_s};
    if (declaring.contains(command)) {
        for (; i < words.size(); ++i) {
            if (const auto pair = secretAssignment(words[i]))
                learnSecretWord(out, pair->first, words[i], pair->second);
            else if (command == u"env" && !words[i].text.startsWith(u'-'))
                break; // the command env starts
        }
        return;
    }
    // fish: set [-x -g -U …] NAME value…; csh: setenv NAME value.
    if (command == u"set" || command == u"setenv") {
        while (command == u"set" && i < words.size() && words[i].text.startsWith(u'-') && words[i].text != u"--")
            ++i;
        if (i < words.size() && words[i].text == u"--")
            ++i;
        if (i >= words.size())
            return;
        const QString name = words[i].text;
        if (words[i].expands || !SessionSecretValues::isSecretName(name))
            return;
        for (++i; i < words.size(); ++i)
            learnSecretWord(out, name, words[i], words[i].text);
    }
}

// Every occurrence of a value, outside the marks already in the text, becomes one mark;
// overlapping occurrences of two values become one.
QString maskSecretValues(const QString &text, const QStringList &values)
{
    if (values.isEmpty() || text.isEmpty())
        return text;
    const QString &mark = SecretRedactor::mark;
    QList<std::pair<qsizetype, qsizetype>> marks;
    for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at + mark.size()))
        marks.append({at, at + mark.size()});
    const auto overlapsMark = [&](qsizetype start, qsizetype end) {
        return std::any_of(marks.cbegin(), marks.cend(),
                           [&](const auto &m) { return start < m.second && m.first < end; });
    };
    QList<std::pair<qsizetype, qsizetype>> hits;
    for (const QString &value : values) {
        for (qsizetype at = text.indexOf(value); at >= 0; at = text.indexOf(value, at + 1)) {
            if (!overlapsMark(at, at + value.size()))
                hits.append({at, at + value.size()});
        }
    }
    if (hits.isEmpty())
        return text;
    std::sort(hits.begin(), hits.end());
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype h = 0; h < hits.size();) {
        const qsizetype start = hits[h].first;
        qsizetype end = hits[h].second;
        for (++h; h < hits.size() && hits[h].first < end; ++h)
            end = std::max(end, hits[h].second);
        out += QStringView(text).sliced(copied, start - copied);
        out += mark;
        copied = end;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace

struct SessionSecretValues::Private {
    mutable std::mutex lock;
    QStringList values; // in the order learned, each once
};

SessionSecretValues::SessionSecretValues() : d(std::make_unique<Private>()) {}

SessionSecretValues::~SessionSecretValues() = default;

const QString &SessionSecretValues::kindName()
{
    static const QString name = u"valor secreto da sessão"_s;
    return name;
}

bool SessionSecretValues::isSecretName(QStringView name)
{
    static const QStringList parts = {u"PASS"_s, u"SECRET"_s, u"TOKEN"_s, u"KEY"_s};
    return std::any_of(parts.cbegin(), parts.cend(),
                       [&](const QString &part) { return name.contains(part, Qt::CaseInsensitive); });
}

QStringList SessionSecretValues::valuesAssignedIn(QStringView line)
{
    QStringList out;
    for (const ShellCommandParser::Token &token : ShellCommandParser::split(line)) {
        if (token.kind == ShellCommandParser::TokenKind::segment)
            secretAssignmentsOfSegment(token.text, out);
    }
    return out;
}

void SessionSecretValues::learnFromLine(QStringView line)
{
    // Cheap test first: most lines assign nothing.
    if (!line.contains(u'=') && !line.contains(u"set", Qt::CaseInsensitive))
        return;
    const QStringList found = valuesAssignedIn(line);
    if (found.isEmpty())
        return;
    std::lock_guard guard(d->lock);
    for (const QString &value : found) {
        d->values.removeOne(value);
        d->values.append(value);
    }
    if (d->values.size() > kMaxSecretValues)
        d->values.remove(0, d->values.size() - kMaxSecretValues);
}

QString SessionSecretValues::mask(const QString &text) const
{
    QStringList values;
    {
        std::lock_guard guard(d->lock);
        if (d->values.isEmpty())
            return text;
        values = d->values;
    }
    return maskSecretValues(text, values);
}

SecretRedactor::Result SessionSecretValues::redact(const QString &text) const
{
    // The learned values first, so that no pattern masks a piece of one and leaves the rest.
    const QString masked = mask(text);
    SecretRedactor::Result result = SecretRedactor::redact(masked);
    if (masked != text)
        result.kinds.append(kindName());
    return result;
}

qsizetype SessionSecretValues::count() const
{
    std::lock_guard guard(d->lock);
    return d->values.size();
}

SecretRedactor::Result redactSecrets(const QString &text, const SessionSecretValues *values)
{
    return values ? values->redact(text) : SecretRedactor::redact(text);
}

} // namespace orv
