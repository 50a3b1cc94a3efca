/*
 * Reads the program text that a command line hands to awk, sed or a scripting language, and
 * reports the files it touches, the commands it runs and what could not be determined. Each reader
 * first separates options from program text, then scans that text from left to right and fills one
 * Reading. A constant string becomes a command or file name; one built at run time sets
 * runsUnknown or leaves an empty file name. The scans go by tokens and build no syntax tree. The
 * three public questions about interpreters share interpreterArguments, so they agree on what is
 * script, script file or standard input. Nothing is executed.
 */
#include "safety/EmbeddedScripts.h"

#include <QList>

#include <array>

namespace orv::EmbeddedScripts {

namespace {

using namespace Qt::StringLiterals;

// Gives a null character outside the text, so the scanners can look ahead and behind without
// checking bounds. Callers treat null as the end.
QChar charAt(QStringView s, qsizetype i)
{
    return i >= 0 && i < s.size() ? s[i] : QChar();
}

// Digits count, so a number is read as one word; whoever looks for names has to rule it out.
bool isWordChar(QChar c)
{
    return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber());
}

// A line break is left out because it ends a statement in awk and a command in sed.
bool isLineBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// A plain text test, which finds $HOME, ENV{HOME} and homedir alike.
bool namesHome(QStringView script)
{
    return script.contains(u'~') || script.contains(u"home", Qt::CaseInsensitive);
}

// A name followed by digits or dots only: python3, python3.11, perl5.36.
bool isVersioned(QStringView exe, QStringView base)
{
    if (!exe.startsWith(base))
        return false;
    // An exact name leaves nothing to check and passes; "python-config" fails at the dash.
    for (QChar c : exe.sliced(base.size())) {
        if (!(c.isDigit() || c == u'.'))
            return false;
    }
    return true;
}

// The languages that share interpreterArguments and readInterpreterScript. awk and sed have
// readers of their own and belong to no family.
enum class Family { python, perl, ruby, node, php };

// No value means the program is not an interpreter in this sense; callers use that as their test.
std::optional<Family> familyOf(QStringView exe)
{
    if (isVersioned(exe, u"python") || isVersioned(exe, u"pypy"))
        return Family::python;
    if (isVersioned(exe, u"perl"))
        return Family::perl;
    if (isVersioned(exe, u"ruby"))
        return Family::ruby;
    if (exe == u"node" || exe == u"nodejs")
        return Family::node;
    if (isVersioned(exe, u"php"))
        return Family::php;
    return std::nullopt;
}

bool isAwk(QStringView exe)
{
    return exe == u"awk" || exe == u"gawk" || exe == u"mawk" || exe == u"nawk" || exe == u"original-awk";
}

// ---- awk ----------------------------------------------------------------------------

// A command that runs what is written to it: a shell or an interpreter without a
// script of its own. What awk prints into it is the program, built at run time.
bool runsWhatItReads(const QString &command)
{
    static const QStringList shells = {u"sh"_s,  u"bash"_s, u"zsh"_s,  u"dash"_s, u"ksh"_s, u"fish"_s, u"mksh"_s,
                                       u"ash"_s, u"yash"_s, u"posh"_s, u"csh"_s,  u"tcsh"_s};
    // Split at spaces only; quotes inside the command are not interpreted.
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    // Keeps the last path component, so "/bin/sh" is compared as "sh".
    const QString name = words.first().section(u'/', -1);
    if (shells.contains(name)) {
        // A shell with -c, also in a cluster such as "-ec", has its script already, and what is
        // piped into it is data.
        for (const QString &w : words.mid(1)) {
            if (w.size() >= 2 && w[0] == u'-' && w[1] != u'-' && w.contains(u'c'))
                return false;
        }
        return true;
    }
    // The same question for interpreters: a bare "python3" runs its input, while "cat" belongs to
    // no family and does not.
    return readsProgramFromInput(name, words.mid(1));
}

// Reads an awk string literal opening at `open`; returns the index after its closing
// quote (the end when it is never closed).
qsizetype awkString(QStringView p, qsizetype open, QString &text)
{
    qsizetype j = open + 1;
    while (j < p.size() && p[j] != u'"') {
        if (p[j] == u'\\' && j + 1 < p.size()) {
            // n, t and r become control characters; any other escaped character stands for itself,
            // so an escaped quote does not close the string.
            const QChar e = p[j + 1];
            text += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e == u'r' ? QChar(u'\r') : e;
            j += 2;
            continue;
        }
        text += p[j++];
    }
    // For an unclosed string j already equals the size, and the limit keeps the result inside the
    // text.
    return qMin(j + 1, p.size());
}

// A backslash before a line break continues the statement and is skipped as two characters. A bare
// line break stops the skipping, because it ends the statement.
qsizetype skipAwkBlanks(QStringView p, qsizetype j)
{
    while (j < p.size() && (isLineBlank(p[j]) || (p[j] == u'\\' && charAt(p, j + 1) == u'\n')))
        j += p[j] == u'\\' ? 2 : 1;
    return j;
}

// A string literal at j that stands alone as an operand (nothing is joined to it):
// its text, and the index after it.
std::optional<QString> awkLoneLiteral(QStringView p, qsizetype j, qsizetype *end = nullptr)
{
    j = skipAwkBlanks(p, j);
    if (charAt(p, j) != u'"')
        return std::nullopt;
    QString text;
    const qsizetype after = awkString(p, j, text);
    const qsizetype next = skipAwkBlanks(p, after);
    const QChar c = charAt(p, next);
    // Only something that ends the operand may follow. In `"out" ".txt"` the next character is
    // another quote, so the two are joined and there is no lone literal.
    if (!(c.isNull() || c == u';' || c == u'}' || c == u'\n' || c == u')' || c == u'|' || c == u'#'))
        return std::nullopt; // concatenated with more: built at run time
    // Set only on success, and to the place right after the closing quote, before any blanks.
    if (end)
        *end = after;
    return text;
}

void readAwk(QStringView p, Reading &out)
{
    ScriptEffects &fx = out.effects;
    const qsizetype n = p.size();
    // What came last decides whether a "/" opens a regular expression or divides, as
    // awk's grammar does.
    bool regexAllowed = true;
    // True from print or printf to the end of the statement. Only in that stretch can ">" be a
    // redirection.
    bool inPrint = false;
    // Counts open parentheses, because `print (a > b)` compares and writes no file.
    int depth = 0;
    std::optional<QString> lastLiteral; // the string literal just read, for `"cmd" | getline`
    bool lastWasLiteral = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = p[i];
        if (isLineBlank(c) || (c == u'\\' && charAt(p, i + 1) == u'\n')) {
            i += c == u'\\' ? 2 : 1;
            continue;
        }
        // Comments are skipped whole, so a quote or pipe inside one is not read as code.
        if (c == u'#') {
            while (i < n && p[i] != u'\n')
                ++i;
            continue;
        }
        // A new statement begins: the print is over, parentheses start from zero, and a "/" would
        // open a regular expression.
        if (c == u'\n' || c == u';' || c == u'{' || c == u'}') {
            inPrint = false;
            depth = 0;
            regexAllowed = true;
            lastWasLiteral = false;
            ++i;
            continue;
        }
        if (c == u'"') {
            QString text;
            // Strings are consumed in one step, so ">" or "|" inside them has no effect. A "/"
            // after a string divides.
            i = awkString(p, i, text);
            lastLiteral = text;
            lastWasLiteral = true;
            regexAllowed = false;
            continue;
        }
        if (c == u'/' && regexAllowed) {
            // Inside brackets a slash does not close the expression, as in /[/]/. A line break
            // ends one that was never closed, so the scan recovers on the next line.
            bool bracket = false;
            ++i;
            while (i < n && (bracket || p[i] != u'/') && p[i] != u'\n') {
                if (p[i] == u'\\')
                    ++i;
                else if (p[i] == u'[')
                    bracket = true;
                else if (p[i] == u']')
                    bracket = false;
                ++i;
            }
            ++i;
            regexAllowed = false;
            lastWasLiteral = false;
            continue;
        }
        if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(p[j]))
                ++j;
            const QStringView word = p.sliced(i, j - i);
            i = j;
            lastWasLiteral = false;
            // After a name or number a "/" divides, as in `x / 2`.
            regexAllowed = false;
            if (word == u"print" || word == u"printf") {
                inPrint = true;
            } else if (word == u"system") {
                const qsizetype open = skipAwkBlanks(p, i);
                if (charAt(p, open) != u'(')
                    continue;
                // Set before the argument is examined, since something runs either way.
                fx.runs = true;
                qsizetype end = 0;
                const auto literal = awkLoneLiteral(p, open + 1, &end);
                // The literal must be the whole argument: `system("ls")` yields the command "ls",
                // while `system("rm " f)` is known only at run time. The index stays in front of
                // the parenthesis, so the argument is scanned again as ordinary code.
                if (literal && charAt(p, skipAwkBlanks(p, end)) == u')') {
                    out.commands.append(*literal);
                } else {
                    fx.runsUnknown = true;
                }
            }
            continue;
        }
        // Has to be tested before the single "|", or a logical or would be taken for a pipe.
        if (c == u'|' && charAt(p, i + 1) == u'|') {
            i += 2;
            regexAllowed = true;
            lastWasLiteral = false;
            continue;
        }
        if (c == u'|') {
            // `print … | "cmd"` or `"cmd" | getline`: the string is a shell command.
            qsizetype j = i + 1;
            // gawk's "|&" opens a two-way pipe and names its command in the same way.
            if (charAt(p, j) == u'&')
                ++j;
            j = skipAwkBlanks(p, j);
            fx.runs = true;
            // Here the command stands before the pipe: `"date" | getline d` runs "date". The
            // character after the seven letters must not continue the word, or a variable with a
            // longer name would match.
            if (p.sliced(j).startsWith(u"getline") && !isWordChar(charAt(p, j + 7))) {
                if (lastWasLiteral && lastLiteral)
                    out.commands.append(*lastLiteral);
                else
                    fx.runsUnknown = true;
                i = j + 7;
            } else {
                qsizetype end = 0;
                if (const auto literal = awkLoneLiteral(p, j, &end)) {
                    out.commands.append(*literal);
                    // For `print x | "sort"` the literal says everything. For `print x | "sh"` the
                    // command is known, but the printed text is the program, so the unknown flag
                    // is set as well.
                    fx.runsUnknown = fx.runsUnknown || runsWhatItReads(*literal);
                    i = end;
                } else {
                    fx.runsUnknown = true;
                    // The operand was not consumed and is scanned as ordinary code.
                    i = j;
                }
            }
            regexAllowed = true;
            lastWasLiteral = false;
            continue;
        }
        if (c == u'>' && inPrint && depth == 0) {
            const bool append = charAt(p, i + 1) == u'>';
            const qsizetype j = i + (append ? 2 : 1);
            qsizetype end = 0;
            // `print > "a.txt"` records "a.txt"; `print > name` records an empty string, which
            // stands for a file named at run time.
            const auto literal = awkLoneLiteral(p, j, &end);
            (append ? fx.appends : fx.writes).append(literal.value_or(QString()));
            i = literal ? end : j;
            regexAllowed = true;
            lastWasLiteral = false;
            continue;
        }
        // Kept from going below zero, so a stray closing parenthesis cannot hide a later
        // redirection.
        if (c == u'(')
            ++depth;
        else if (c == u')')
            depth = qMax(0, depth - 1);
        // After a closing bracket a value has ended and "/" divides; after an operator or a comma
        // it opens a regular expression.
        regexAllowed = !(c == u')' || c == u']' || c == u'$' || c.isDigit());
        lastWasLiteral = false;
        ++i;
    }
}

std::optional<Reading> readAwkCommand(const QString &exe, const QStringList &args)
{
    // A result is returned even when no program text was found; the unseen flag tells that a
    // program file was named.
    Reading out;
    out.effects.program = exe;
    QStringList programs;
    bool explicitProgram = false;
    qsizetype k = 0;
    // Stops at the first operand, where awk's own options end.
    for (; k < args.size(); ++k) {
        const QString &a = args[k];
        if (a == u"--") {
            ++k;
            break;
        }
        if (a == u"-f" || a == u"--file" || a == u"-E" || a == u"--exec" || a == u"-i" || a == u"--include") {
            // The code is in a file that is not opened here. Marking the program as explicit keeps
            // the first operand, an input file, from being read as awk code.
            out.effects.unseen = true;
            explicitProgram = true;
            ++k;
            continue;
        }
        // The same options with the value attached; no further word is consumed.
        if (a.startsWith(u"--file=") || a.startsWith(u"--exec=") || a.startsWith(u"--include=") ||
            (a.startsWith(u"-f") && a.size() > 2)) {
            out.effects.unseen = true;
            explicitProgram = true;
            continue;
        }
        if (a == u"-e" || a == u"--source") {
            if (k + 1 < args.size())
                programs.append(args[++k]);
            explicitProgram = true;
            continue;
        }
        if (a.startsWith(u"--source=")) {
            programs.append(a.sliced(9));
            explicitProgram = true;
            continue;
        }
        if (a == u"-F" || a == u"-v" || a == u"--field-separator" || a == u"--assign") {
            // The value is a word of its own: in `awk -F : '{print}'` the ":" would otherwise be
            // read as the program.
            ++k;
            continue;
        }
        // Covers attached values such as "-F:" too. A lone "-" is an operand and ends the loop.
        if (a.size() > 1 && a.startsWith(u'-'))
            continue;
        break;
    }
    // The first operand is the program only when no option supplied one; what follows it is input.
    if (!explicitProgram && k < args.size())
        programs.append(args[k]);
    for (const QString &program : std::as_const(programs)) {
        readAwk(program, out);
        out.effects.touchesHome = out.effects.touchesHome || namesHome(program);
    }
    return out;
}

// ---- sed ----------------------------------------------------------------------------

// The rest of the line from j, and the index after its line break.
QString restOfLine(QStringView s, qsizetype &j)
{
    // Moves j past the line break, or to the end of the text on the last line, so the caller goes
    // on with the next command.
    const qsizetype eol = s.indexOf(u'\n', j);
    const qsizetype end = eol < 0 ? s.size() : eol;
    const QString text = s.sliced(j, end - j).trimmed().toString();
    j = eol < 0 ? s.size() : eol + 1;
    return text;
}

// From just after a delimiter to just after the next unescaped one.
qsizetype skipDelimited(QStringView s, qsizetype j, QChar delimiter)
{
    while (j < s.size() && s[j] != delimiter) {
        // Steps over the escaped character too, so "\/" does not end a pattern delimited by "/".
        if (s[j] == u'\\')
            ++j;
        else if (s[j] == u'\n' && delimiter != u'\n')
            break;
        ++j;
    }
    // A backslash at the very end can push j past the text; the limit brings it back.
    return qMin(j + 1, s.size());
}

// Understands a line number, first~step as in "0~4", "$", a pattern between delimiters, and the
// "+N" and "~N" forms of a second address. Without an address j comes back unchanged.
qsizetype skipSedAddress(QStringView s, qsizetype j)
{
    const auto digits = [&] {
        while (j < s.size() && s[j].isDigit())
            ++j;
    };
    const QChar c = charAt(s, j);
    if (c.isDigit()) {
        digits();
        if (charAt(s, j) == u'~') {
            ++j;
            digits();
        }
    } else if (c == u'$') {
        ++j;
    } else if (c == u'/' || c == u'\\') {
        // After a backslash the next character is the delimiter, so two characters are skipped:
        // `\,a/b,` is a pattern in which the slash is plain text.
        const QChar delimiter = c == u'\\' ? charAt(s, j + 1) : QChar(u'/');
        j = skipDelimited(s, j + (c == u'\\' ? 2 : 1), delimiter);
        while (charAt(s, j) == u'I' || charAt(s, j) == u'M')
            ++j;
    } else if (c == u'+' || c == u'~') {
        ++j;
        digits();
    }
    return j;
}

// GNU sed's script language: `e` runs a command (the pattern space when none is
// given), the `e` flag of `s` runs the pattern space, `w`, `W` and the `w` flag write a
// file, `r` and `R` read one.
void readSed(QStringView s, Reading &out)
{
    ScriptEffects &fx = out.effects;
    qsizetype j = 0;
    const qsizetype n = s.size();
    // One turn reads one command: separators, up to two addresses, "!" and the letter with its
    // arguments. Every branch must leave j right after its arguments, because the next letter is
    // taken for a command.
    while (j < n) {
        while (j < n && (s[j].isSpace() || s[j] == u';'))
            ++j;
        if (j >= n)
            break;
        if (s[j] == u'#') {
            restOfLine(s, j);
            continue;
        }
        j = skipSedAddress(s, j);
        while (j < n && isLineBlank(s[j]))
            ++j;
        // A range such as "2,5" or "/a/,+3" has a second address.
        if (charAt(s, j) == u',') {
            ++j;
            while (j < n && isLineBlank(s[j]))
                ++j;
            j = skipSedAddress(s, j);
        }
        while (j < n && (isLineBlank(s[j]) || s[j] == u'!'))
            ++j;
        if (j >= n)
            break;
        const QChar command = s[j++];
        switch (command.unicode()) {
        case u'a': case u'i': case u'c': {
            // Text to the end of the line; a line ending in a backslash goes on.
            for (;;) {
                const qsizetype eol = s.indexOf(u'\n', j);
                if (eol < 0) {
                    j = n;
                    break;
                }
                // Text lines may contain anything, so they are jumped over; a letter such as "w"
                // in them must not count as a command.
                const bool continued = eol > 0 && s[eol - 1] == u'\\';
                j = eol + 1;
                if (!continued)
                    break;
            }
            break;
        }
        case u'r': case u'R':
            // A file name reaches to the end of the line. A semicolon does not end it: `w out;p`
            // names the file "out;p".
            fx.reads.append(restOfLine(s, j));
            break;
        case u'w': case u'W':
            fx.writes.append(restOfLine(s, j));
            break;
        case u'e': {
            const QString line = restOfLine(s, j);
            fx.runs = true;
            // Without an argument sed runs its pattern space, which depends on the input.
            if (line.isEmpty())
                fx.runsUnknown = true;
            else
                out.commands.append(line);
            break;
        }
        case u':': case u'b': case u't': case u'T': case u'v':
            // Labels are skipped so that their letters are not taken for commands.
            while (j < n && s[j] != u'\n' && s[j] != u';')
                ++j;
            break;
        case u's': case u'y': {
            // Whatever character follows the letter is the delimiter. At the end of the text there
            // is none, and nothing is left to read.
            const QChar delimiter = charAt(s, j);
            if (delimiter.isNull())
                return;
            // In `s/a/b/w out` the first call ends after the second slash and the next one after
            // the third, which leaves j at the flags.
            j = skipDelimited(s, j + 1, delimiter);
            j = skipDelimited(s, j, delimiter);
            if (command == u'y')
                break;
            // A closing brace ends the flags too, as in `{s/a/b/}`, and is then read as a command
            // of its own.
            while (j < n && s[j] != u'\n' && s[j] != u';' && s[j] != u'}') {
                const QChar flag = s[j];
                if (flag == u'e') {
                    fx.runs = true;
                    fx.runsUnknown = true;
                } else if (flag == u'w') {
                    ++j;
                    // The w flag takes the rest of the line as a file name, so no flag can follow
                    // it.
                    fx.writes.append(restOfLine(s, j));
                    break;
                }
                ++j;
            }
            break;
        }
        // These take no argument. Braces are treated as plain commands, so the contents of a block
        // are read by the same loop.
        case u'{': case u'}': case u'=': case u'd': case u'D': case u'g': case u'G': case u'h': case u'H':
        case u'n': case u'N': case u'p': case u'P': case u'x': case u'z': case u'F':
            break;
        case u'l': case u'L': case u'q': case u'Q':
            // An optional number, such as an exit code or a line length.
            while (j < n && (isLineBlank(s[j]) || s[j].isDigit()))
                ++j;
            break;
        default:
            // Not a sed command: sed refuses the script, and so the rest is not read.
            return;
        }
    }
}

std::optional<Reading> readSedCommand(const QString &exe, const QStringList &args)
{
    Reading out;
    out.effects.program = exe;
    bool inPlace = false;
    bool scriptFromOption = false;
    QStringList scripts;
    QStringList operands;
    // All arguments are read, because options may also follow the operands.
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        if (a == u"--") {
            operands += args.mid(k + 1);
            break;
        }
        // The prefix covers "--in-place=.bak" as well.
        if (a.startsWith(u"--in-place")) {
            inPlace = true;
        } else if (a == u"--expression" || a == u"-e") {
            scriptFromOption = true;
            if (k + 1 < args.size())
                scripts.append(args[++k]);
        } else if (a.startsWith(u"--expression=")) {
            scriptFromOption = true;
            scripts.append(a.sliced(13));
        } else if (a == u"--file" || a == u"-f") {
            scriptFromOption = true;
            out.effects.unseen = true;
            ++k;
        } else if (a.startsWith(u"--file=")) {
            scriptFromOption = true;
            out.effects.unseen = true;
        } else if (a == u"--line-length" || a == u"-l") {
            // Skips the number, which would otherwise become the first operand and be read as the
            // script.
            ++k;
        } else if (a.startsWith(u"--")) {
            continue;
        } else if (a.size() >= 2 && a[0] == u'-') {
            // A cluster: -n, -E, -i.bak, -ne 'script', -Ei; "i" takes the rest as suffix.
            for (qsizetype l = 1; l < a.size(); ++l) {
                const QChar letter = a[l];
                if (letter == u'i') {
                    inPlace = true;
                    // The rest is the backup suffix: in "-ie" the e is part of that suffix and
                    // does not announce a script.
                    break;
                }
                if (letter == u'e' || letter == u'f') {
                    scriptFromOption = true;
                    const QString rest = a.sliced(l + 1);
                    // The value is what remains of the cluster, or else the next word: in `-ne p`
                    // the e has nothing after it and takes "p".
                    const QString value = !rest.isEmpty() ? rest : (k + 1 < args.size() ? args[++k] : QString());
                    if (letter == u'e')
                        scripts.append(value);
                    else
                        out.effects.unseen = true;
                    break;
                }
                if (letter == u'l') {
                    if (l + 1 == a.size())
                        ++k;
                    break;
                }
                // A letter outside this list ends the reading of the cluster, since what follows
                // it cannot be told.
                if (!QStringView(u"nrEsuzb").contains(letter))
                    break;
            }
        } else {
            operands.append(a);
        }
    }
    // Taking the script out of the operands leaves only files. `sed -i s/a/b/ f` gives the script
    // "s/a/b/" and the operand "f".
    if (!scriptFromOption && !operands.isEmpty())
        scripts.append(operands.takeFirst());
    for (const QString &script : std::as_const(scripts))
        readSed(script, out);
    // Without -i the operands are only read and do not belong in the writes.
    if (inPlace)
        out.effects.writes += operands;
    return out;
}

// ---- interpreters -------------------------------------------------------------------

struct ScriptArguments {
    QStringList scripts;    // inline scripts
    QString scriptFile;     // the word naming the script file
    bool fromInput = true;  // no inline script, module or script file: the program comes from stdin
    QStringList inPlace;    // files edited in place (perl -i)
};

ScriptArguments interpreterArguments(Family family, const QStringList &args)
{
    ScriptArguments out;
    bool inPlace = false;
    qsizetype k = 0;
    // The value of an option: the attached rest if there is one, otherwise the next word, on which
    // k then stands. It is empty when the arguments run out.
    auto next = [&](const QString &rest) {
        if (!rest.isEmpty())
            return rest;
        return k + 1 < args.size() ? args[++k] : QString();
    };
    for (; k < args.size(); ++k) {
        const QString &a = args[k];
        // A lone "-" is standard input, "--" ends the options, and any other word without a dash
        // is the script or an argument of it.
        if (a == u"-" || a == u"--" || !a.startsWith(u'-')) {
            break;
        }
        if (a.startsWith(u"--")) {
            const qsizetype eq = a.indexOf(u'=');
            const QString name = a.left(eq < 0 ? a.size() : eq);
            // Only node's long options are told apart here. The value may follow "=" or be the
            // next word.
            if (family == Family::node && (name == u"--eval" || name == u"--print")) {
                out.scripts.append(eq < 0 ? next(QString()) : a.sliced(eq + 1));
                out.fromInput = false;
            } else if (family == Family::node && eq < 0 && (name == u"--require" || name == u"--input-type")) {
                ++k;
            }
            // Other long options are passed over as single words.
            continue;
        }
        // A cluster of short options; the letter that takes a script or a value takes
        // the rest of the cluster or the next word.
        for (qsizetype l = 1; l < a.size(); ++l) {
            const QChar letter = a[l];
            const QString rest = a.sliced(l + 1);
            bool script = false;
            bool value = false;
            switch (family) {
            case Family::python:
                script = letter == u'c';
                value = letter == u'W' || letter == u'X';
                // A module is run by name: there is no script to read, but standard input is not
                // the program either.
                if (letter == u'm') {
                    next(rest);
                    out.fromInput = false;
                    // Moving l to the end and continuing leaves the cluster; a break here would
                    // only leave the switch.
                    l = a.size();
                    continue;
                }
                break;
            case Family::perl:
            case Family::ruby:
                script = letter == u'e' || letter == u'E';
                // The rest of the cluster is the backup suffix. The files themselves are known
                // only after all options are read.
                if (letter == u'i') {
                    inPlace = true;
                    l = a.size();
                    continue;
                }
                if (QStringView(u"IMmxdDCl0r").contains(letter)) {
                    // Reading on would take letters of the value for options: "-MFile::Path"
                    // contains an "e".
                    l = a.size(); // the value is attached
                    continue;
                }
                break;
            case Family::node:
                // For node -p evaluates like -e and prints the result; -r takes a module name.
                script = letter == u'e' || letter == u'p';
                value = letter == u'r';
                break;
            case Family::php:
                script = letter == u'r' || letter == u'R' || letter == u'B' || letter == u'E';
                value = letter == u'c' || letter == u'd' || letter == u'z';
                if (letter == u'f') {
                    next(rest);
                    out.fromInput = false;
                    l = a.size();
                    continue;
                }
                break;
            }
            if (script) {
                // There may be several scripts, since perl and ruby accept -e more than once; they
                // are kept in order.
                out.scripts.append(next(rest));
                out.fromInput = false;
                break;
            }
            if (value) {
                // The value is consumed and dropped: in `python3 -W ignore x.py` the word "ignore"
                // must not pass for the script file.
                next(rest);
                break;
            }
        }
        // python: what follows -c is the script's own arguments.
        if (family == Family::python && !out.fromInput)
            return out;
    }
    if (k < args.size() && args[k] == u"--")
        ++k;
    // With "-" the program still comes from standard input. If a script was given inline, this
    // word is an argument and not a script file.
    if (out.fromInput && k < args.size() && args[k] != u"-") {
        out.fromInput = false; // a script file
        out.scriptFile = args[k++];
    }
    // In `perl -pi -e 's/a/b/' f` the script takes one word, and what is left, "f", is the file
    // being edited.
    if (inPlace && k < args.size())
        out.inPlace = args.mid(k);
    return out;
}

// Reads a string literal of the scripting languages at j: quotes with backslash
// escapes, Python's prefixes and triple quotes. `interpolated` tells whether it holds
// a part filled in at run time (an f-string field, a template `${}`).
std::optional<QString> scriptLiteral(QStringView s, qsizetype &j, Family family, bool *interpolated)
{
    *interpolated = false;
    // Works on a copy, so j does not move when there turns out to be no literal.
    qsizetype k = j;
    bool formatted = false;
    if (family == Family::python) {
        // At most two letters can be a prefix, as in rb"…". If no quote follows, they were the
        // start of a name.
        while (k < s.size() && k - j < 2 && QStringView(u"rRbBuUfF").contains(s[k])) {
            formatted = formatted || s[k] == u'f' || s[k] == u'F';
            ++k;
        }
    }
    const QChar quote = charAt(s, k);
    if (!(quote == u'\'' || quote == u'"' || (quote == u'`' && family == Family::node)))
        return std::nullopt;
    // Two quotes alone are an empty string and not a triple quote, which is why the third is
    // checked as well.
    const bool triple = family == Family::python && charAt(s, k + 1) == quote && charAt(s, k + 2) == quote;
    const qsizetype width = triple ? 3 : 1;
    QString text;
    qsizetype m = k + width;
    while (m < s.size()) {
        if (s[m] == u'\\' && m + 1 < s.size()) {
            const QChar e = s[m + 1];
            text += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
            m += 2;
            continue;
        }
        if (s[m] == quote && (!triple || (charAt(s, m + 1) == quote && charAt(s, m + 2) == quote)))
            break;
        text += s[m++];
    }
    j = qMin(m + width, s.size());
    // A brace matters only with the f prefix: "{x}" is constant text, while f"{x}" is filled in at
    // run time.
    if ((formatted && text.contains(u'{')) || (quote == u'`' && text.contains(u"${")))
        *interpolated = true;
    return text;
}

// Line breaks count as blanks here, since the arguments of a call may be spread over several
// lines.
qsizetype skipScriptBlanks(QStringView s, qsizetype j)
{
    while (j < s.size() && (isLineBlank(s[j]) || s[j] == u'\n'))
        ++j;
    return j;
}

// The arguments of a call that runs a command, from just after its name: the command
// is the leading string literals (and lists of them), joined by spaces; anything
// else first means a command built at run time.
void readRunCall(QStringView s, qsizetype j, Family family, Reading &out)
{
    // Set first, so that a call whose command cannot be read still counts as running something.
    out.effects.runs = true;
    j = skipScriptBlanks(s, j);
    // The parentheses are optional, as in Perl's and Ruby's `system "ls"`.
    const bool paren = charAt(s, j) == u'(';
    if (paren)
        j = skipScriptBlanks(s, j + 1);
    QStringList words;
    for (;;) {
        bool interpolated = false;
        std::optional<QString> element;
        if (charAt(s, j) == u'[') {
            // A list of literals: ["rm", "-rf", "x"].
            QStringList list;
            qsizetype k = skipScriptBlanks(s, j + 1);
            bool plain = true;
            while (k < s.size() && s[k] != u']') {
                const auto item = scriptLiteral(s, k, family, &interpolated);
                // One element that is not constant spoils the list: `run(["rm", path])` gives no
                // command and ends as unknown.
                if (!item || interpolated) {
                    plain = false;
                    break;
                }
                list.append(*item);
                k = skipScriptBlanks(s, k);
                if (charAt(s, k) == u',')
                    k = skipScriptBlanks(s, k + 1);
                else if (charAt(s, k) != u']') {
                    plain = false;
                    break;
                }
            }
            if (plain) {
                // The list becomes one command line: ["rm", "-rf", "x"] is recorded as "rm -rf x".
                // The words are joined without quoting.
                element = list.join(u' ');
                j = k + 1;
            }
        } else {
            element = scriptLiteral(s, j, family, &interpolated);
            if (interpolated)
                element.reset();
        }
        // An argument that is no literal ends the reading but keeps the words before it, so
        // `run(["ls"], shell=True)` still gives "ls".
        if (!element)
            break;
        // A literal joined to more (+, ., %, .format) is built at run time.
        const qsizetype k = skipScriptBlanks(s, j);
        const QChar after = charAt(s, k);
        // In `system("rm " + f)` a "+" follows the literal. The words are dropped, because a
        // partial command would look like the whole one.
        if (!(after.isNull() || after == u',' || after == u')' || after == u';' || (!paren && after == u'\n'))) {
            words.clear();
            break;
        }
        words.append(*element);
        if (after != u',')
            break;
        j = skipScriptBlanks(s, k + 1);
    }
    if (words.isEmpty())
        out.effects.runsUnknown = true;
    else
        out.commands.append(words.join(u' '));
}

// The tables below are filled in this field order; gatedRuns and gate stay empty where a language
// needs no gate.
struct CallNames {
    QList<QStringView> runs;       // calls that run a shell command
    QList<QStringView> gatedRuns;  // the same, once the script names `gate`
    QStringView gate;
    QList<QStringView> evaluates;  // calls that run code handed as text
};

// The tables are built once, on first use, which the language makes safe across threads. Their
// views point at string literals and stay valid for the whole run of the program.
const CallNames &callNames(Family family)
{
    static const CallNames python{
        {u"system", u"popen", u"popen2", u"popen3", u"getoutput", u"getstatusoutput", u"check_output", u"check_call",
         u"Popen", u"startfile", u"execl", u"execle", u"execlp", u"execlpe", u"execv", u"execve", u"execvp",
         u"execvpe", u"spawnl", u"spawnle", u"spawnlp", u"spawnlpe", u"spawnv", u"spawnve", u"spawnvp", u"spawnvpe"},
        {u"run", u"call", u"spawn"},
        u"subprocess",
        {u"exec", u"eval"}};
    static const CallNames perl{{u"system", u"exec", u"readpipe"}, {}, {}, {u"eval"}};
    static const CallNames ruby{{u"system", u"exec", u"spawn", u"popen", u"capture2", u"capture2e", u"capture3",
                                 u"popen2", u"popen2e", u"popen3", u"pipeline"},
                                {},
                                {},
                                {u"eval", u"instance_eval", u"class_eval"}};
    // All of node's names need the gate, since exec, for instance, is also a method of regular
    // expressions.
    static const CallNames node{{},
                                {u"exec", u"execSync", u"spawn", u"spawnSync", u"execFile", u"execFileSync", u"fork"},
                                u"child_process",
                                {u"eval", u"Function"}};
    static const CallNames php{{u"system", u"exec", u"shell_exec", u"passthru", u"popen", u"proc_open", u"pcntl_exec"},
                               {},
                               {},
                               {u"eval", u"create_function"}};
    switch (family) {
    case Family::python: return python;
    case Family::perl: return perl;
    case Family::ruby: return ruby;
    case Family::node: return node;
    // php leaves the switch and is returned below, so the function has a return on every path.
    case Family::php: break;
    }
    return php;
}

// Case matters: Python's "popen" and "Popen" are separate entries.
bool namedIn(const QList<QStringView> &names, QStringView word)
{
    for (QStringView name : names) {
        if (name == word)
            return true;
    }
    return false;
}

// Deletion calls of the scripting languages, compared lower-cased.
constexpr QStringView kDeletionCalls[] = {u"rmtree", u"unlink", u"remove(", u"removedirs", u"rmdir", u"fs.rm",
                                       u"rimraf", u"file.delete", u"rm_rf", u"rm_r", u"rmsync", u"fileutils.rm"};

// A delimiter pair for Perl's qx and Ruby's %x: the closing one of an opening bracket.
QChar closingOf(QChar open)
{
    // Any other character, such as "/" or "!", closes what it opens.
    switch (open.unicode()) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    case u'<': return u'>';
    default: return open;
    }
}

// Walks over the words of the script. Strings and comments are stepped over, so a call name inside
// them is no call. The tests for deletion and for the home folder at the end search the whole
// text, strings included.
void readInterpreterScript(QStringView s, Family family, Reading &out)
{
    ScriptEffects &fx = out.effects;
    const CallNames &names = callNames(family);
    // The module name may stand anywhere in the script, before or after the calls it enables.
    const bool gateOpen = !names.gate.isEmpty() && s.contains(names.gate);
    const bool backticksRun = family == Family::perl || family == Family::ruby || family == Family::php;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c == u'`' && backticksRun) {
            qsizetype end = i + 1;
            // An escaped character is skipped as a pair, which can carry end past the text; the
            // limit below allows for that.
            while (end < n && s[end] != u'`')
                end += s[end] == u'\\' ? 2 : 1;
            fx.runs = true;
            out.commands.append(s.sliced(i + 1, qMin(end, n) - i - 1).toString());
            i = end + 1;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            bool interpolated = false;
            qsizetype j = i;
            if (!scriptLiteral(s, j, family, &interpolated))
                j = i + 1;
            // Always moves at least one character, also for a backtick that opens no string in
            // this language, so the loop cannot stall.
            i = qMax(j, i + 1);
            continue;
        }
        if (c == u'#' && family != Family::node && family != Family::php) {
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (!isWordChar(c)) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && isWordChar(s[j]))
            ++j;
        const QStringView word = s.sliced(i, j - i);
        const QChar before = charAt(s, i - 1);
        i = j;
        // A word that starts with a digit is a number and not a name.
        if (c.isDigit() || (before.unicode() < 128 && before.isLetterOrNumber()))
            continue;
        // Perl's qx and Ruby's %x quote a command.
        if ((family == Family::perl && word == u"qx") || (family == Family::ruby && word == u"x" && before == u'%')) {
            const QChar open = charAt(s, j);
            // Without a punctuation delimiter directly after it, the word is an ordinary name.
            // `qx{ls}` has "{" and yields the command "ls".
            if (open.isNull() || open.isSpace() || isWordChar(open))
                continue;
            const qsizetype close = s.indexOf(closingOf(open), j + 1);
            // When the closing delimiter is absent, the rest of the script is taken as the
            // command.
            const qsizetype end = close < 0 ? n : close;
            fx.runs = true;
            out.commands.append(s.sliced(j + 1, end - j - 1).toString());
            i = qMin(end + 1, n);
            continue;
        }
        const bool runCall = namedIn(names.runs, word) || (gateOpen && namedIn(names.gatedRuns, word));
        if (runCall) {
            // The index stays right after the name, so the arguments are scanned too and a call
            // nested in them is found.
            const qsizetype k = skipScriptBlanks(s, j);
            const QChar next = charAt(s, k);
            // A call, not a name in passing: followed by its arguments.
            if (next == u'(' || next == u'\'' || next == u'"' || next == u'[' ||
                (family == Family::perl && next == u'$'))
                readRunCall(s, j, family, out);
            continue;
        }
        if (namedIn(names.evaluates, word)) {
            const qsizetype k = skipScriptBlanks(s, j);
            const QChar next = charAt(s, k);
            // Perl's eval { } is a block, not code from text.
            if (next == u'(' || next == u'\'' || next == u'"' || (family == Family::perl && next == u'$')) {
                // The evaluated text is not followed, even when it is a constant, so what it runs
                // is reported as unknown.
                fx.runs = true;
                fx.runsUnknown = true;
            }
            continue;
        }
        if (word == u"open" && family == Family::perl) {
            // open with a pipe mode ("-|", "|-", "cmd |", "| cmd") runs a command.
            const qsizetype end = s.indexOf(u';', j);
            const QStringView call = s.sliced(j, (end < 0 ? n : end) - j);
            if (call.contains(u"|")) {
                fx.runs = true;
                fx.runsUnknown = true;
            }
        }
    }
    // Lowered once for all entries, which is why the table has to be in lower case.
    const QString lowered = s.toString().toLower();
    for (QStringView call : kDeletionCalls)
        fx.deletes = fx.deletes || lowered.contains(call);
    fx.touchesHome = fx.touchesHome || namesHome(s);
}

} // namespace

// Expects the bare program name; with a path in front no family matches. awk and sed are no
// interpreters here.
bool isInterpreter(QStringView executable)
{
    return familyOf(executable).has_value();
}

// False for a program without a family, so callers may ask about any command.
bool readsProgramFromInput(const QString &executable, const QStringList &arguments)
{
    const auto family = familyOf(executable);
    return family && interpreterArguments(*family, arguments).fromInput;
}

// Inline scripts come first and the name of the script file last, in one list that does not mark
// which is which.
QStringList programSources(const QString &executable, const QStringList &arguments)
{
    const auto family = familyOf(executable);
    if (!family)
        return {};
    const ScriptArguments parsed = interpreterArguments(*family, arguments);
    QStringList sources = parsed.scripts;
    if (!parsed.scriptFile.isEmpty())
        sources.append(parsed.scriptFile);
    return sources;
}

std::optional<Reading> read(const QString &executable, const QStringList &arguments, const QStringList &inputTexts)
{
    // awk and sed take their program from the arguments or a file, so the input texts do not
    // matter to them.
    if (isAwk(executable))
        return readAwkCommand(executable, arguments);
    if (executable == u"sed" || executable == u"gsed")
        return readSedCommand(executable, arguments);
    const auto family = familyOf(executable);
    if (!family)
        return std::nullopt;
    const ScriptArguments parsed = interpreterArguments(*family, arguments);
    QStringList scripts = parsed.scripts;
    // The input is code only when nothing else supplied the program; otherwise it is data for the
    // script and is not read.
    if (parsed.fromInput)
        scripts += inputTexts;
    // No result means there was no text to read, as with a plain script file. Files edited in
    // place are still reported without one.
    if (scripts.isEmpty() && parsed.inPlace.isEmpty())
        return std::nullopt;
    Reading out;
    out.effects.program = executable;
    // All scripts add to the same Reading, so a flag set by one is kept through the others.
    for (const QString &script : std::as_const(scripts))
        readInterpreterScript(script, *family, out);
    out.effects.writes += parsed.inPlace;
    return out;
}

} // namespace orv::EmbeddedScripts
