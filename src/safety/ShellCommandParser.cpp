#include "safety/ShellCommandParser.h"

#include <QHash>
#include <QSet>

#include <array>

namespace orv {

namespace {

// ---- scanning helpers ---------------------------------------------------------------
// Each takes the index of an opening character and returns the index just after its
// closing one, or the end of the text when it is never closed.

// Quotes inside substitutions inside quotes nest; past this depth the rest of the text
// counts as inside, which keeps the stack small and errs on the side of reading more.
constexpr int kMaxQuoteNesting = 200;

qsizetype skipBalanced(QStringView s, qsizetype open, QChar opening, QChar closing, bool *closed = nullptr,
                       int nesting = 0);

qsizetype skipSingle(QStringView s, qsizetype open)
{
    const qsizetype close = s.indexOf(u'\'', open + 1);
    return close < 0 ? s.size() : close + 1;
}

qsizetype skipBacktick(QStringView s, qsizetype open)
{
    for (qsizetype j = open + 1; j < s.size(); ++j) {
        if (s[j] == u'\\')
            ++j;
        else if (s[j] == u'`')
            return j + 1;
    }
    return s.size();
}

// $'...': a backslash escapes the next character, also a quote.
qsizetype skipAnsiC(QStringView s, qsizetype dollar)
{
    for (qsizetype j = dollar + 2; j < s.size(); ++j) {
        if (s[j] == u'\\')
            ++j;
        else if (s[j] == u'\'')
            return j + 1;
    }
    return s.size();
}

// Inside double quotes a backslash protects the next character, as in the shell: a
// `\"` does not close the quote.
qsizetype skipDouble(QStringView s, qsizetype open, int nesting = 0)
{
    if (nesting > kMaxQuoteNesting)
        return s.size();
    qsizetype j = open + 1;
    while (j < s.size()) {
        const QChar c = s[j];
        if (c == u'\\') {
            j += 2;
        } else if (c == u'"') {
            return j + 1;
        } else if (c == u'$' && j + 1 < s.size() && s[j + 1] == u'(') {
            j = skipBalanced(s, j + 1, u'(', u')', nullptr, nesting + 1);
        } else if (c == u'`') {
            j = skipBacktick(s, j);
        } else {
            ++j;
        }
    }
    return s.size();
}

// Parentheses or braces that nest, with quotes inside them honoured. `closed` tells
// whether the closing one was found.
qsizetype skipBalanced(QStringView s, qsizetype open, QChar opening, QChar closing, bool *closed, int nesting)
{
    int depth = 0;
    qsizetype j = open;
    if (closed)
        *closed = false;
    if (nesting > kMaxQuoteNesting)
        return s.size();
    while (j < s.size()) {
        const QChar c = s[j];
        if (c == opening) {
            ++depth;
            ++j;
        } else if (c == closing) {
            if (--depth == 0) {
                if (closed)
                    *closed = true;
                return j + 1;
            }
            ++j;
        } else if (c == u'$' && j + 1 < s.size() && s[j + 1] == u'\'') {
            j = skipAnsiC(s, j);
        } else if (c == u'\'') {
            j = skipSingle(s, j);
        } else if (c == u'"') {
            j = skipDouble(s, j, nesting + 1);
        } else if (c == u'`') {
            j = skipBacktick(s, j);
        } else if (c == u'\\') {
            j += 2;
        } else {
            ++j;
        }
    }
    return s.size();
}

qsizetype skipParen(QStringView s, qsizetype open)
{
    return skipBalanced(s, open, u'(', u')');
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

bool isWordEnd(QChar c)
{
    return isBlank(c) || c == u'\n' || c == u';' || c == u'|' || c == u'&' || c == u'<' || c == u'>' ||
           c == u'(' || c == u')';
}

QChar at(QStringView s, qsizetype i)
{
    return i < s.size() ? s[i] : QChar();
}

// The opening of an expansion whose text belongs to the word it stands in: $( ), ${ },
// ` `, <( ) and >( ). Returns the end of it, or -1 when none starts at i.
qsizetype skipExpansion(QStringView s, qsizetype i)
{
    const QChar c = s[i];
    const QChar next = at(s, i + 1);
    if (c == u'$' && next == u'(')
        return skipParen(s, i + 1);
    if (c == u'$' && next == u'{')
        return skipBalanced(s, i + 1, u'{', u'}');
    if (c == u'`')
        return skipBacktick(s, i);
    if ((c == u'<' || c == u'>') && next == u'(')
        return skipParen(s, i + 1);
    return -1;
}

// ---- words --------------------------------------------------------------------------

struct Word {
    QString text;
    bool quoted = false;      // some part was quoted or escaped
    bool assignment = false;  // begins with an unquoted NAME= (or NAME+=, NAME[i]=)
    bool expands = false;     // holds an expansion the shell performs (not one in single quotes)
    qsizetype end = 0;
};

// A "$" that starts a parameter expansion: $NAME, ${...}, $1, $@ and the like.
bool startsParameter(QStringView s, qsizetype dollar)
{
    const QChar next = at(s, dollar + 1);
    return next == u'{' || next == u'_' || (next.unicode() < 128 && next.isLetterOrNumber()) ||
           QStringView(u"@*#?$!-").contains(next);
}

bool isNameChar(QChar c, bool first)
{
    return c == u'_' || (c.unicode() < 128 && (first ? c.isLetter() : c.isLetterOrNumber()));
}

// NAME=, NAME+= or NAME[subscript]= at the start of `text`, all of it before `plainUpTo`.
bool startsWithAssignment(const QString &text, qsizetype plainUpTo)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0 || eq >= plainUpTo)
        return false;
    qsizetype nameEnd = eq;
    if (text[nameEnd - 1] == u'+')
        --nameEnd;
    if (nameEnd > 0 && text[nameEnd - 1] == u']') {
        const qsizetype open = text.indexOf(u'[');
        if (open <= 0 || open >= nameEnd)
            return false;
        nameEnd = open;
    }
    if (nameEnd <= 0)
        return false;
    for (qsizetype k = 0; k < nameEnd; ++k) {
        if (!isNameChar(text[k], k == 0))
            return false;
    }
    return true;
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= u'0' && u <= u'9')
        v = u - u'0';
    else if (u >= u'a' && u <= u'f')
        v = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        v = u - u'A' + 10;
    return v < base ? v : -1;
}

// Backslash escapes as a shell decodes them in $'...', in printf's format, or in
// echo -e's words (\n, \t, \xHH, octal, \uHHHH, ...). They differ in two places:
// echo's octal starts with \0 (`\0162` is r), and \c is a control character in $'...'
// but ends the output of echo and printf.
enum class EscapeDialect { ansiC, printfFormat, echo };

// Decodes from j until the end, or until an unescaped quote for ansiC; returns the
// index after that quote (or the end).
qsizetype decodeEscapes(QStringView s, qsizetype j, EscapeDialect dialect, QString &out)
{
    auto number = [&](int base, int maxDigits) {
        uint value = 0;
        int digits = 0;
        while (digits < maxDigits && j < s.size() && digitValue(s[j], base) >= 0) {
            value = value * uint(base) + uint(digitValue(s[j], base));
            ++j;
            ++digits;
        }
        return digits > 0 ? std::optional<uint>(value) : std::nullopt;
    };
    while (j < s.size()) {
        const QChar c = s[j];
        if (c == u'\'' && dialect == EscapeDialect::ansiC)
            return j + 1;
        if (c != u'\\' || j + 1 >= s.size()) {
            out += c;
            ++j;
            continue;
        }
        const QChar e = s[j + 1];
        j += 2;
        std::optional<uint> code;
        switch (e.unicode()) {
        case u'a': out += QChar(7); break;
        case u'b': out += QChar(8); break;
        case u'e': case u'E': out += QChar(27); break;
        case u'f': out += QChar(12); break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'v': out += QChar(11); break;
        case u'x': code = number(16, 2); break;
        case u'u': code = number(16, 4); break;
        case u'U': code = number(16, 8); break;
        case u'c':
            if (dialect != EscapeDialect::ansiC)
                return s.size(); // nothing more is printed
            if (j < s.size())
                out += QChar(s[j++].unicode() & 0x1f);
            break;
        default:
            if (e == u'0' && dialect == EscapeDialect::echo) {
                code = number(8, 3).value_or(0);
            } else if (e.unicode() >= u'0' && e.unicode() <= u'7') {
                --j;
                code = number(8, 3);
            } else {
                out += e; // \\ \' \" \? and anything else stand for themselves
            }
        }
        if (code) {
            if (*code > 0 && *code <= 0x10FFFF)
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&*code), 1);
        }
    }
    return s.size();
}

// $'...' as the shell decodes it: `$'\x72m'` is rm. Returns the index after the
// closing quote.
qsizetype decodeAnsiC(QStringView s, qsizetype dollar, QString &out)
{
    return decodeEscapes(s, dollar + 2, EscapeDialect::ansiC, out);
}

// Reads one word from i: quotes and escapes are removed, expansions are kept as
// written. The word ends at an unquoted blank or operator character.
Word readWord(QStringView s, qsizetype i)
{
    Word w;
    qsizetype plainUpTo = -1; // length of the text before the first quoted or expanded part
    auto markQuoted = [&] {
        if (plainUpTo < 0)
            plainUpTo = w.text.size();
    };
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'$' && at(s, i + 1) == u'\'') {
            markQuoted();
            i = decodeAnsiC(s, i, w.text);
            w.quoted = true;
            continue;
        }
        if (c == u'\'') {
            markQuoted();
            const qsizetype close = s.indexOf(u'\'', i + 1);
            const qsizetype stop = close < 0 ? s.size() : close;
            w.text += s.sliced(i + 1, stop - i - 1);
            w.quoted = true;
            i = close < 0 ? s.size() : close + 1;
            continue;
        }
        if (c == u'"') {
            markQuoted();
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != u'"') {
                const QChar d = s[j];
                if (d == u'\\' && j + 1 < s.size()) {
                    const QChar e = s[j + 1];
                    if (e == u'\n') {
                        j += 2;
                    } else if (e == u'"' || e == u'\\' || e == u'$' || e == u'`') {
                        w.text += e;
                        j += 2;
                    } else {
                        w.text += d;
                        ++j;
                    }
                    continue;
                }
                if (d == u'$' && startsParameter(s, j))
                    w.expands = true;
                if ((d == u'$' && at(s, j + 1) == u'(') || d == u'`') {
                    w.expands = true;
                    const qsizetype end = skipExpansion(s, j);
                    w.text += s.sliced(j, end - j);
                    j = end;
                    continue;
                }
                w.text += d;
                ++j;
            }
            w.quoted = true;
            i = j < s.size() ? j + 1 : s.size();
            continue;
        }
        if (c == u'\\') {
            markQuoted();
            if (i + 1 < s.size() && s[i + 1] != u'\n')
                w.text += s[i + 1];
            w.quoted = true;
            i += 2;
            continue;
        }
        const qsizetype expansionEnd = skipExpansion(s, i);
        if (expansionEnd >= 0) {
            markQuoted();
            w.expands = true;
            w.text += s.sliced(i, expansionEnd - i);
            i = expansionEnd;
            continue;
        }
        if (c == u'(' && w.text.endsWith(u'=') && plainUpTo < 0) { // an array value: a=(1 2)
            const qsizetype end = skipParen(s, i);
            w.text += s.sliced(i, end - i);
            i = end;
            continue;
        }
        if (isWordEnd(c))
            break;
        if (c == u'$' && startsParameter(s, i))
            w.expands = true;
        w.text += c;
        ++i;
    }
    w.assignment = startsWithAssignment(w.text, plainUpTo < 0 ? w.text.size() : plainUpTo);
    w.end = qMin(i, s.size()); // a backslash at the very end stepped past it
    return w;
}

constexpr QStringView kOperators[] = {u"&>>", u"&>", u"<<<", u"<<-", u"<<", u"<>", u"<&", u">>", u">|", u">&", u"<",
                                   u">"};

struct Lexed {
    QList<Word> words;
    QList<Redirection> redirections;
    QStringList rendered; // every word in order, redirections as written without blanks
};

Lexed lex(QStringView s)
{
    Lexed out;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (isBlank(c) || c == u'\n') {
            ++i;
            continue;
        }
        int fd = -1;
        bool redirection = (c == u'<' || c == u'>' || (c == u'&' && at(s, i + 1) == u'>')) && at(s, i + 1) != u'(';
        if (!redirection) {
            Word w = readWord(s, i);
            const QChar after = at(s, w.end);
            const bool operatorFollows = (after == u'<' || after == u'>') && at(s, w.end + 1) != u'(';
            bool digits = operatorFollows && !w.quoted && !w.text.isEmpty() && w.text.size() <= 9;
            for (qsizetype k = 0; digits && k < w.text.size(); ++k)
                digits = w.text[k].isDigit() && w.text[k].unicode() < 128;
            if (digits) {
                fd = w.text.toInt();
                i = w.end;
                redirection = true;
            } else {
                if (w.end == i) { // a lone operator character that starts no word
                    out.rendered.append(s.sliced(i, 1).toString());
                    out.words.append({s.sliced(i, 1).toString(), false, false, false, i + 1});
                    ++i;
                    continue;
                }
                out.rendered.append(w.text);
                i = w.end;
                out.words.append(std::move(w));
                continue;
            }
        }
        Redirection r;
        r.fd = fd;
        for (QStringView op : kOperators) {
            const QStringView v(op);
            if (s.sliced(i).startsWith(v)) {
                r.op = v.toString();
                break;
            }
        }
        i += r.op.size();
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i < s.size() && !isWordEnd(s[i])) {
            const Word target = readWord(s, i);
            r.target = target.text;
            i = target.end;
        }
        out.rendered.append((fd >= 0 ? QString::number(fd) : QString()) + r.op + r.target);
        out.redirections.append(std::move(r));
    }
    return out;
}

QString lastPathComponent(const QString &word)
{
    qsizetype end = word.size();
    while (end > 1 && word[end - 1] == u'/')
        --end;
    if (end == 1 && word[0] == u'/')
        return QStringLiteral("/");
    const qsizetype slash = end > 0 ? word.lastIndexOf(u'/', end - 1) : -1;
    return word.mid(slash + 1, end - slash - 1);
}

// A word whose program name only exists once the shell has run something: a command
// substitution, an expansion with an operator (${x//a/b}, ${!x}) or the field
// separator (cat${IFS}/etc/passwd). A plain variable in the folder part ($HOME/bin/x)
// hides nothing: the name is still x.
bool hidesName(const QString &word)
{
    if (word.contains(u"$(") || word.contains(u'`') || word.contains(u"<("))
        return true;
    for (qsizetype k = word.indexOf(u'$'); k >= 0; k = word.indexOf(u'$', k + 1)) {
        if (at(word, k + 1) == u'{') {
            const qsizetype close = word.indexOf(u'}', k + 2);
            const QStringView name = QStringView(word).sliced(k + 2, (close < 0 ? word.size() : close) - k - 2);
            if (close < 0 || name.isEmpty() || name == u"IFS")
                return true;
            for (qsizetype m = 0; m < name.size(); ++m) {
                if (!isNameChar(name[m], m == 0))
                    return true;
            }
        } else if (QStringView(word).sliced(k + 1).startsWith(u"IFS") && !isNameChar(at(word, k + 4), false)) {
            return true;
        }
    }
    return false;
}

// The executable a command word names. A quoted word with blanks names no program; it
// stays whole, so that a wrapper that hands it to a shell (`sudo -s "rm -rf x"`) can
// read it as a script. A word that hides its name stays whole too, so that what reads
// the command sees it is built at run time.
QString commandName(const QString &word, bool mayExpand = true)
{
    for (QChar c : word) {
        if (c == u' ' || c == u'\t' || c == u'\n')
            return word;
    }
    if (mayExpand && hidesName(word))
        return word;
    return lastPathComponent(word);
}

// Words that open or close a compound command and stand before the command proper.
bool isLeadingReservedWord(const QString &w)
{
    static const QSet<QString> words = {
        QStringLiteral("!"),    QStringLiteral("{"),     QStringLiteral("}"),     QStringLiteral("if"),
        QStringLiteral("then"), QStringLiteral("else"),  QStringLiteral("elif"),  QStringLiteral("fi"),
        QStringLiteral("do"),   QStringLiteral("done"),  QStringLiteral("while"), QStringLiteral("until"),
        QStringLiteral("esac"), QStringLiteral("coproc"),
    };
    return words.contains(w);
}

struct Segment {
    std::optional<ParsedCommand> command;
    QList<Redirection> redirections;
};

// Brace expansion of an unquoted word, as the shell does before running it:
// `{rm,-fr,~}` is three words, `r{m,}` is "rm" and "r". Nested groups are expanded;
// the number of words is capped.
void braceExpand(const QString &word, QStringList &out, int depth = 0)
{
    constexpr qsizetype kMaxWords = 64;
    if (out.size() >= kMaxWords)
        return;
    qsizetype open = -1;
    qsizetype close = -1;
    QList<qsizetype> commas;
    if (depth < 6 && !word.contains(u"${")) {
        for (qsizetype k = 0; k < word.size() && close < 0; ++k) {
            if (word[k] != u'{')
                continue;
            int level = 0;
            commas.clear();
            for (qsizetype m = k; m < word.size(); ++m) {
                if (word[m] == u'{') {
                    ++level;
                } else if (word[m] == u'}') {
                    if (--level == 0) {
                        if (!commas.isEmpty()) {
                            open = k;
                            close = m;
                        }
                        break;
                    }
                } else if (word[m] == u',' && level == 1) {
                    commas.append(m);
                }
            }
        }
    }
    if (close < 0) {
        out.append(word);
        return;
    }
    const QString prefix = word.left(open);
    const QString suffix = word.sliced(close + 1);
    qsizetype from = open + 1;
    commas.append(close);
    for (qsizetype comma : std::as_const(commas)) {
        braceExpand(prefix + word.sliced(from, comma - from) + suffix, out, depth + 1);
        from = comma + 1;
    }
}

Segment readSegment(QStringView text, const QStringList &hereDocuments)
{
    Segment out;
    const QStringView trimmed = text.trimmed();
    Lexed lexed = lex(trimmed);
    qsizetype body = 0;
    for (Redirection &r : lexed.redirections) {
        if (r.op == u"<<" || r.op == u"<<-")
            r.body = body < hereDocuments.size() ? hereDocuments.at(body++) : QString();
    }
    QList<Word> words;
    words.reserve(lexed.words.size());
    for (Word &w : lexed.words) {
        if (w.quoted || !w.text.contains(u'{') || !w.text.contains(u','))
            words.append(std::move(w));
        else {
            QStringList expanded;
            braceExpand(w.text, expanded);
            for (QString &e : expanded)
                words.append({std::move(e), false, false, w.expands, w.end});
        }
    }
    qsizetype first = 0;
    while (first < words.size() && !words[first].quoted) {
        const QString &w = words[first].text;
        if (isLeadingReservedWord(w)) {
            ++first;
        } else if (w == u"function") {
            first += 2;
        } else {
            break;
        }
    }
    while (first < words.size() && words[first].assignment)
        ++first;
    if (first >= words.size()) {
        out.redirections = std::move(lexed.redirections);
        return out;
    }
    ParsedCommand command;
    // A single-quoted '$(x)' is a name like any other; only what the shell expands hides one.
    command.executable = commandName(words[first].text, words[first].expands);
    command.arguments.reserve(words.size() - first - 1);
    for (qsizetype k = first + 1; k < words.size(); ++k)
        command.arguments.append(words[k].text);
    command.raw = trimmed.toString();
    command.redirections = std::move(lexed.redirections);
    out.command = std::move(command);
    return out;
}

// ---- wrappers -----------------------------------------------------------------------

struct WrapperRule {
    const char16_t *name;
    const char16_t *shortWithValue;   // option letters that take a value
    const char16_t *longWithValue;    // option names that take a value, joined by "|"
    const char16_t *shortStops;       // option letters after which no command follows
    int positionalsBefore;            // operands before the command (timeout's duration)
    bool privileged;
};

// The commands that start the command written after them. Option tables follow each
// program's manual page; an option not listed is read as a flag.
constexpr WrapperRule kWrappers[] = {
    {u"sudo", u"ughpCDrtUT", u"user|group|host|prompt|chdir|role|type|close-from|other-user|command-timeout",
     u"lVeKv", 0, true},
    {u"doas", u"uC", u"", u"C", 0, true},
    {u"pkexec", u"", u"user", u"", 0, true},
    {u"run0", u"ugD", u"user|group|chdir|nice|property|description|slice|unit|setenv|machine|background", u"", 0,
     true},
    {u"env", u"uCS", u"unset|chdir|split-string", u"", 0, false},
    {u"nohup", u"", u"", u"", 0, false},
    {u"time", u"fo", u"format|output", u"", 0, false},
    {u"timeout", u"sk", u"signal|kill-after", u"", 1, false},
    {u"nice", u"n", u"adjustment", u"", 0, false},
    {u"ionice", u"cnpPu", u"class|classdata|pid|pgid|uid", u"pPu", 0, false},
    {u"chrt", u"TPD", u"sched-runtime|sched-period|sched-deadline", u"p", 1, false},
    {u"taskset", u"", u"", u"p", 1, false},
    {u"stdbuf", u"ioe", u"input|output|error", u"", 0, false},
    {u"setsid", u"", u"", u"", 0, false},
    {u"xargs", u"ILnPsEda", u"max-lines|max-args|max-procs|max-chars|eof|delimiter|arg-file|process-slot-var", u"",
     0, false},
    {u"command", u"", u"", u"vV", 0, false},
    {u"builtin", u"", u"", u"", 0, false},
    {u"exec", u"a", u"", u"", 0, false},
    {u"flock", u"wEc", u"timeout|conflict-exit-code|command", u"c", 1, false},
    {u"strace", u"oeEpsSPuabIX", u"output|trace|signal|attach|string-limit|summary-sort-by|user", u"", 0, false},
    {u"ltrace", u"oeEpsuanADlx", u"output", u"", 0, false},
    {u"nocache", u"", u"", u"", 0, false},
    {u"unbuffer", u"", u"", u"", 0, false},
    {u"catchsegv", u"", u"", u"", 0, false},
    {u"torsocks", u"uapiP", u"user|pass|address|port", u"", 0, false},
    {u"proxychains", u"f", u"", u"", 0, false},
    {u"proxychains4", u"f", u"", u"", 0, false},
    {u"firejail", u"", u"", u"", 0, false},
    {u"systemd-inhibit", u"", u"what|who|why|mode", u"", 0, false},
    {u"caffeinate", u"tw", u"", u"", 0, false},
    {u"chroot", u"", u"userspec|groups", u"", 1, false},
    {u"systemd-run", u"pEMHu", u"property|setenv|machine|host|unit|description|slice|uid|gid|nice|working-directory",
     u"", 0, false},
    {u"busybox", u"", u"", u"", 0, false},
    {u"gosu", u"", u"", u"", 1, false},
    {u"su-exec", u"", u"", u"", 1, false},
};

const WrapperRule *wrapperFor(const QString &executable)
{
    // Asked for every command several times per classification; most are no wrapper.
    static const QHash<QString, const WrapperRule *> byName = [] {
        QHash<QString, const WrapperRule *> out;
        for (const WrapperRule &rule : kWrappers)
            out.insert(QString::fromUtf16(rule.name), &rule);
        return out;
    }();
    return byName.value(executable, nullptr);
}

bool listHas(const char16_t *list, QStringView name)
{
    for (QStringView item : QStringView(list).tokenize(u'|')) {
        if (item == name)
            return true;
    }
    return false;
}

bool isAssignmentWord(const QString &w)
{
    const qsizetype eq = w.indexOf(u'=');
    if (eq <= 0 || w.startsWith(u'-'))
        return false;
    for (qsizetype k = 0; k < eq; ++k) {
        const QChar c = w[k];
        if (!(c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber())) || (k == 0 && c.isDigit()))
            return false;
    }
    return true;
}

const QSet<QString> &shells()
{
    // The POSIX and interactive shells a Linux system may have; each runs its -c argument
    // as a script.
    static const QSet<QString> names = {
        QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("zsh"),  QStringLiteral("dash"),
        QStringLiteral("ksh"),  QStringLiteral("fish"), QStringLiteral("mksh"), QStringLiteral("ash"),
        QStringLiteral("rbash"), QStringLiteral("yash"), QStringLiteral("posh"), QStringLiteral("csh"),
        QStringLiteral("tcsh"),
    };
    return names;
}

// ---- nesting ------------------------------------------------------------------------

// A single-dash option cluster with "c" in it (-c, -lc, -xec) takes the script.
bool isScriptFlag(const QString &a)
{
    return a.size() >= 2 && a[0] == u'-' && a[1] != u'-' && a.contains(u'c');
}

// The scripts of -c (or --command) options of a shell-like command.
void commandOptionScripts(const QStringList &args, QStringList &scripts, bool longForms)
{
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        if (longForms && a.startsWith(QStringLiteral("--command="))) {
            scripts.append(a.sliced(10));
        } else if (longForms && (a == u"--command" || a == u"--session-command")) {
            if (k + 1 < args.size())
                scripts.append(args[++k]);
        } else if (isScriptFlag(a) && k + 1 < args.size()) {
            scripts.append(args[++k]);
        }
    }
}

bool readsScriptFromInput(const ParsedCommand &shell)
{
    for (const QString &a : shell.arguments) {
        if (isScriptFlag(a) || a.startsWith(QStringLiteral("--command")))
            return false;
        if (!a.startsWith(u'-') && !a.startsWith(u'+'))
            return false; // a script file
    }
    for (const Redirection &r : shell.redirections) {
        if (r.op.startsWith(u'<') && r.fd <= 0)
            return false;
    }
    return true;
}

class Reader {
public:
    // Nested texts may repeat their parent's text; the budget bounds the whole reading
    // to a fixed multiple of the line, whatever the nesting.
    Reader(ParsedLine &out, qsizetype lineLength) : m_out(out), m_budget(64 * lineLength + 65536) {}

    // Reads a whole text (a line or a nested script) into the result.
    void readScript(QStringView text, int depth, QList<QList<ParsedCommand>> *pipelines)
    {
        const QList<ShellCommandParser::Token> tokens = ShellCommandParser::split(text);
        QList<ParsedCommand> pipeline;
        std::optional<ParsedCommand> previous; // the member before a pipe
        bool afterPipe = false;
        auto closePipeline = [&] {
            if (!pipeline.isEmpty())
                pipelines->append(std::move(pipeline));
            pipeline.clear();
        };
        for (const ShellCommandParser::Token &token : tokens) {
            if (token.kind == ShellCommandParser::TokenKind::pipe) {
                afterPipe = true;
                continue;
            }
            if (token.kind == ShellCommandParser::TokenKind::separator) {
                closePipeline();
                previous.reset();
                afterPipe = false;
                continue;
            }
            Segment segment = readSegment(token.text, token.hereDocuments);
            if (!segment.command) {
                m_out.bareRedirections.append(segment.redirections);
                // Bodies of here-documents given to no command are still read.
                for (const Redirection &r : segment.redirections) {
                    if (!r.body.isEmpty())
                        readNested(r.body, depth + 1);
                }
                previous.reset();
                afterPipe = false;
                continue;
            }
            const ParsedCommand &command = *segment.command;
            m_out.commands.append(command);
            nestedOf(command, depth, true);
            // `echo 'rm -rf ~' | sh`: what is echoed into a shell is its script.
            if (afterPipe && previous) {
                const ParsedCommand consumer = ShellCommandParser::unwrap(command).command;
                const ParsedCommand producer = ShellCommandParser::unwrap(*previous).command;
                if (shells().contains(consumer.executable) && readsScriptFromInput(consumer) &&
                    (producer.executable == u"echo" || producer.executable == u"printf" ||
                     producer.executable == u"print")) {
                    QStringList words = producer.arguments;
                    while (!words.isEmpty() && words.first().startsWith(u'-'))
                        words.removeFirst();
                    readNested(words.join(u' '), depth + 1);
                    // `printf 'ls\nrm -rf ~' | sh` runs two lines: the decoded text is read too.
                    if (const auto decoded = ShellCommandParser::decodedOutput(producer))
                        readNested(*decoded, depth + 1);
                }
            }
            pipeline.append(command);
            previous = command;
            afterPipe = false;
        }
        closePipeline();
    }

private:
    void readNested(const QString &script, int depth)
    {
        if (script.trimmed().isEmpty())
            return;
        // A substitution inside a -c script is found both in the command's text and in
        // the script; a text already read adds nothing, and reading it again would
        // double the work at every level of nesting.
        if (m_seen.contains(script))
            return;
        m_seen.insert(script);
        m_budget -= script.size();
        if (depth > ShellCommandParser::kMaxDepth || m_budget < 0) {
            m_out.tooDeep = true;
            return;
        }
        readScript(script, depth, &m_out.nestedPipelines);
    }

    // The commands nested in one command: appended after it, each followed by its own.
    void nestedOf(const ParsedCommand &command, int depth, bool scanRaw)
    {
        const ParsedCommand unwrapped = ShellCommandParser::unwrap(command).command;
        const QString &exe = unwrapped.executable;
        const QStringList &args = unwrapped.arguments;
        QStringList scripts;

        if (shells().contains(exe)) {
            commandOptionScripts(args, scripts, exe == u"fish");
            for (const Redirection &r : unwrapped.redirections) {
                if (r.op == u"<<<")
                    scripts.append(r.target);
            }
        } else if (exe == u"su" || exe == u"runuser" || exe == u"flock") {
            commandOptionScripts(args, scripts, true);
        } else if (exe == u"eval") {
            scripts.append(args.join(u' '));
        } else if (exe == u"alias") {
            // zsh expands aliases in scripts too: the value is what a later line runs.
            for (const QString &a : args) {
                const qsizetype eq = a.indexOf(u'=');
                if (eq > 0)
                    scripts.append(a.sliced(eq + 1));
            }
        } else if (exe == u"watch") {
            // watch hands its words to sh -c.
            QStringList words;
            for (qsizetype k = 0; k < args.size(); ++k) {
                const QString &a = args[k];
                if (!words.isEmpty() || !a.startsWith(u'-')) {
                    words.append(a);
                } else if (a == u"-n" || a == u"--interval" || a == u"-q" || a == u"--equexit") {
                    ++k;
                }
            }
            scripts.append(words.join(u' '));
        } else if (exe == u"find") {
            findExecCommands(args, depth);
        } else if (exe.contains(u' ') || exe.contains(u'\t') || exe.contains(u'\n')) {
            // A quoted command word with blanks, as `sudo -s "rm -rf x"` hands to a shell.
            scripts.append((QStringList{exe} + args).join(u' '));
        }

        // The commands that awk, sed or an interpreter's inline script runs count as
        // commands of the line; what else the script does is kept beside them.
        QStringList inputTexts;
        for (const Redirection &r : unwrapped.redirections) {
            if (r.op == u"<<<")
                inputTexts.append(r.target);
            else if (!r.body.isEmpty())
                inputTexts.append(r.body);
        }
        if (auto reading = EmbeddedScripts::read(exe, args, inputTexts)) {
            m_out.scripts.append(std::move(reading->effects));
            scripts += reading->commands;
        }

        if (scanRaw)
            scripts.append(ShellCommandParser::substitutions(command.raw));
        for (const Redirection &r : command.redirections) {
            if (!r.body.isEmpty())
                scripts.append(r.body);
        }
        for (const QString &script : scripts)
            readNested(script, depth + 1);
    }

    // find -exec/-execdir/-ok/-okdir: the words up to ";" or "+" are a command.
    void findExecCommands(const QStringList &args, int depth)
    {
        for (qsizetype k = 0; k < args.size(); ++k) {
            const QString &a = args[k];
            if (a != u"-exec" && a != u"-execdir" && a != u"-ok" && a != u"-okdir")
                continue;
            QStringList words;
            for (++k; k < args.size() && args[k] != u";" && args[k] != u"+"; ++k)
                words.append(args[k]);
            if (words.isEmpty())
                continue;
            if (depth + 1 > ShellCommandParser::kMaxDepth) {
                m_out.tooDeep = true;
                return;
            }
            ParsedCommand inner;
            inner.executable = commandName(words.takeFirst());
            inner.arguments = words;
            inner.raw = (QStringList{inner.executable} + words).join(u' ').trimmed();
            if (inner.raw.isEmpty())
                continue;
            m_out.commands.append(inner);
            nestedOf(inner, depth + 1, false);
        }
    }

    ParsedLine &m_out;
    qsizetype m_budget;
    QSet<QString> m_seen;
};

} // namespace

bool Redirection::writes() const
{
    if (op == u">" || op == u">>" || op == u">|" || op == u"&>" || op == u"&>>" || op == u"<>")
        return true;
    if (op == u">&") {
        // >&2 and 2>&1 duplicate a descriptor; >&file (bash) writes the file.
        if (target.isEmpty() || target == u"-")
            return false;
        for (QChar c : target) {
            if (!c.isDigit())
                return true;
        }
        return false;
    }
    return false;
}

bool Redirection::truncates() const
{
    return writes() && op != u">>" && op != u"&>>";
}

namespace ShellCommandParser {

QList<Token> split(QStringView line)
{
    QList<Token> tokens;
    QString piece;
    struct Pending {
        QString delimiter;
        bool stripTabs;
        qsizetype owner; // index of the segment token, -1 while it is the current piece
    };
    QList<Pending> pending;

    auto flush = [&] {
        const QString trimmed = piece.trimmed();
        piece.clear();
        if (trimmed.isEmpty())
            return;
        tokens.append({TokenKind::segment, trimmed, {}});
        for (Pending &p : pending) {
            if (p.owner < 0)
                p.owner = tokens.size() - 1;
        }
    };
    auto add = [&](TokenKind kind, QStringView op) {
        flush();
        tokens.append({kind, op.toString(), {}});
    };
    auto atWordStart = [&] { return piece.isEmpty() || isBlank(piece.back()) || piece.back() == u'\n'; };

    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = line[i];
        const QChar next = at(line, i + 1);
        qsizetype end = -1;
        if (c == u'$' && next == u'\'') {
            end = skipAnsiC(line, i);
        } else if (c == u'\'') {
            end = skipSingle(line, i);
        } else if (c == u'"') {
            end = skipDouble(line, i);
        } else if (c == u'\\') {
            if (next == u'\n') { // a continued line
                i += 2;
                continue;
            }
            end = qMin(i + 2, n);
        } else {
            end = skipExpansion(line, i);
        }
        if (end >= 0) {
            piece += line.sliced(i, end - i);
            i = end;
            continue;
        }
        if (c == u'#' && atWordStart()) { // a comment runs to the end of its line
            while (i < n && line[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'<' && next == u'<' && at(line, i + 2) == u'<') { // a here-string
            piece += line.sliced(i, 3);
            i += 3;
            continue;
        }
        if (c == u'<' && next == u'<') {
            // A here-document: its body starts after the end of this line.
            const bool stripTabs = at(line, i + 2) == u'-';
            qsizetype j = i + (stripTabs ? 3 : 2);
            while (j < n && isBlank(line[j]))
                ++j;
            const Word delimiter = j < n && !isWordEnd(line[j]) ? readWord(line, j) : Word{};
            const qsizetype stop = delimiter.text.isEmpty() && !delimiter.quoted ? j : delimiter.end;
            piece += line.sliced(i, stop - i);
            if (!delimiter.text.isEmpty() || delimiter.quoted)
                pending.append({delimiter.text, stripTabs, -1});
            i = stop;
            continue;
        }
        if (c == u'|' && !piece.isEmpty() && piece.back() == u'>') { // >| is a redirection
            piece += c;
            ++i;
            continue;
        }
        if (c == u'|') {
            if (next == u'|') {
                add(TokenKind::separator, u"||");
                i += 2;
            } else {
                add(TokenKind::pipe, next == u'&' ? u"|&" : u"|");
                i += next == u'&' ? 2 : 1;
            }
            continue;
        }
        if (c == u'&') {
            if (next == u'&') {
                add(TokenKind::separator, u"&&");
                i += 2;
            } else if (next == u'>' || (!piece.isEmpty() && (piece.back() == u'>' || piece.back() == u'<'))) {
                piece += c; // &> and the >& of 2>&1 are redirections
                ++i;
            } else {
                add(TokenKind::separator, u"&");
                ++i;
            }
            continue;
        }
        if (c == u';') {
            const qsizetype len = next == u';' ? (at(line, i + 2) == u'&' ? 3 : 2) : (next == u'&' ? 2 : 1);
            add(TokenKind::separator, line.sliced(i, len));
            i += len;
            continue;
        }
        if (c == u'\n') {
            add(TokenKind::separator, u"\n");
            ++i;
            // The bodies of the here-documents opened on the line just ended.
            for (const Pending &p : std::as_const(pending)) {
                QString body;
                while (i < n) {
                    qsizetype eol = line.indexOf(u'\n', i);
                    if (eol < 0)
                        eol = n;
                    QStringView text = line.sliced(i, eol - i);
                    i = qMin(eol + 1, n);
                    QStringView compared = text;
                    while (p.stripTabs && compared.startsWith(u'\t'))
                        compared = compared.sliced(1);
                    if (compared == p.delimiter)
                        break;
                    body += text;
                    body += u'\n';
                }
                if (p.owner >= 0 && p.owner < tokens.size())
                    tokens[p.owner].hereDocuments.append(body);
            }
            pending.clear();
            continue;
        }
        if (c == u'(') {
            if (!piece.isEmpty() && piece.back() == u'=') { // an array assignment: a=(1 2)
                end = skipParen(line, i);
                piece += line.sliced(i, end - i);
                i = end;
            } else {
                flush(); // a subshell: its commands are read like the others
                ++i;
            }
            continue;
        }
        if (c == u')') {
            flush();
            ++i;
            continue;
        }
        piece += c;
        ++i;
    }
    flush();
    for (const Pending &p : std::as_const(pending)) {
        if (p.owner >= 0 && p.owner < tokens.size())
            tokens[p.owner].hereDocuments.append(QString());
    }
    return tokens;
}

QStringList tokenizeWords(QStringView segment)
{
    return lex(segment).rendered;
}

std::optional<ParsedCommand> parseSegment(QStringView segment)
{
    return readSegment(segment, {}).command;
}

QStringList substitutions(QStringView text)
{
    // Quotes are not looked at: a single-quoted $( ) is read too, as the shell would if
    // the line were ever evaluated again.
    QStringList bodies;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        qsizetype bodyStart = -1;
        qsizetype end = -1;
        bool closed = false;
        if ((c == u'$' || c == u'<' || c == u'>') && at(text, i + 1) == u'(') {
            bodyStart = i + 2;
            end = skipBalanced(text, i + 1, u'(', u')', &closed);
        } else if (c == u'`') {
            bodyStart = i + 1;
            end = skipBacktick(text, i);
            closed = end > bodyStart && end <= n && text[end - 1] == u'`';
        } else {
            ++i;
            continue;
        }
        const qsizetype bodyEnd = closed ? end - 1 : n;
        if (bodyEnd > bodyStart) {
            const QStringView body = text.sliced(bodyStart, bodyEnd - bodyStart);
            if (!body.trimmed().isEmpty())
                bodies.append(body.toString());
        }
        i = qMax(end, i + 1);
    }
    return bodies;
}

bool isShell(QStringView executable)
{
    return shells().contains(executable.toString());
}

std::optional<QString> decodedOutput(const ParsedCommand &command)
{
    const QString &exe = command.executable;
    QStringList words = command.arguments;
    QString out;
    if (exe == u"echo" || exe == u"print") {
        // Leading option words; the last of -e and -E (print: -r) decides.
        bool decodes = true;
        while (!words.isEmpty() && words.first().size() >= 2 && words.first().startsWith(u'-')) {
            const QString option = words.takeFirst();
            if (option == u"--")
                break;
            for (QChar letter : QStringView(option).sliced(1)) {
                if (letter == u'e')
                    decodes = true;
                else if (letter == u'E' || (exe == u"print" && letter == u'r'))
                    decodes = false;
            }
        }
        const QString text = words.join(u' ');
        if (!decodes || !text.contains(u'\\'))
            return std::nullopt;
        decodeEscapes(text, 0, EscapeDialect::echo, out);
        return out;
    }
    if (exe != u"printf")
        return std::nullopt;
    while (!words.isEmpty() && words.first().startsWith(u'-')) {
        const QString option = words.takeFirst();
        if (option == u"--")
            break;
        if (option == u"-v" && !words.isEmpty())
            words.removeFirst(); // the variable's name
    }
    if (words.isEmpty() || !words.join(u' ').contains(u'\\'))
        return std::nullopt;
    const QString format = words.takeFirst();
    decodeEscapes(format, 0, EscapeDialect::printfFormat, out);
    // %b decodes its argument as echo -e does; reading every argument so errs towards more.
    for (const QString &argument : std::as_const(words)) {
        out += u' ';
        if (format.contains(QStringLiteral("%b")))
            decodeEscapes(argument, 0, EscapeDialect::echo, out);
        else
            out += argument;
    }
    return out;
}

UnwrappedCommand unwrap(const ParsedCommand &command)
{
    UnwrappedCommand out{command, false, {}};
    ParsedCommand &c = out.command;
    // Every round takes at least one word, so chains of any length end.
    while (const WrapperRule *rule = wrapperFor(c.executable)) {
        QStringList args = c.arguments;
        const bool isEnv = QStringView(rule->name) == u"env";
        // env -S splits its value into the words of the command: they replace the option.
        auto splitString = [&args](qsizetype at, qsizetype used, const QString &value) {
            args.remove(at, qMin(used, args.size() - at));
            const QStringList words = lex(value).rendered;
            for (qsizetype w = words.size() - 1; w >= 0; --w)
                args.insert(at, words[w]);
        };
        qsizetype k = 0;
        bool stop = false;
        bool optionsOver = false;
        int positionals = 0;
        while (k < args.size() && !stop) {
            const QString a = args[k];
            if (!optionsOver && a == u"--") {
                optionsOver = true;
                ++k;
                continue;
            }
            if (!optionsOver && a.startsWith(QStringLiteral("--")) && a.size() > 2) {
                const qsizetype eq = a.indexOf(u'=');
                const QStringView name = QStringView(a).sliced(2, (eq < 0 ? a.size() : eq) - 2);
                if (isEnv && name == u"split-string") {
                    splitString(k, eq < 0 ? 2 : 1, eq < 0 ? args.value(k + 1) : a.sliced(eq + 1));
                    continue;
                }
                k += (listHas(rule->longWithValue, name) && eq < 0) ? 2 : 1;
                continue;
            }
            if (!optionsOver && a.size() >= 2 && a[0] == u'-') {
                // A cluster of short options: the first letter that takes a value takes
                // the rest of the cluster or, when nothing is left, the next word.
                qsizetype advance = 1;
                bool reread = false;
                for (qsizetype l = 1; l < a.size(); ++l) {
                    const QChar letter = a[l];
                    if (QStringView(rule->shortStops).contains(letter))
                        stop = true;
                    if (!QStringView(rule->shortWithValue).contains(letter))
                        continue;
                    const bool attached = l + 1 < a.size();
                    if (isEnv && letter == u'S') {
                        splitString(k, attached ? 1 : 2, attached ? a.sliced(l + 1) : args.value(k + 1));
                        reread = true;
                    } else if (!attached) {
                        advance = 2;
                    }
                    break;
                }
                if (!reread)
                    k += advance;
                continue;
            }
            if (isAssignmentWord(a)) {
                ++k;
                continue;
            }
            if (positionals < rule->positionalsBefore) {
                ++positionals;
                ++k;
                continue;
            }
            break;
        }
        if (stop || k >= args.size())
            break;
        if (rule->privileged)
            out.privileged = true;
        out.wrappers.append(c.executable);
        c.executable = commandName(args[k]);
        c.arguments = args.mid(k + 1);
    }
    return out;
}

ParsedLine parse(QStringView line)
{
    ParsedLine out;
    Reader(out, line.size()).readScript(line, 0, &out.pipelines);
    return out;
}

QList<ParsedCommand> commands(QStringView line)
{
    return parse(line).commands;
}

QList<QList<ParsedCommand>> pipelines(QStringView line)
{
    return parse(line).pipelines;
}

} // namespace ShellCommandParser

} // namespace orv
