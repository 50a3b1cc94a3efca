/*
 * Converts a server's arguments and environment to one line of editable text and back. Each parser
 * has a formatter as its counterpart: one quotes what the argument parser would split or strip,
 * the other escapes the commas and backslashes that the environment parser treats as special. A
 * change to the syntax on one side needs the same change on the other, or saved values come back
 * altered.
 */
#include "mcp/MCPServerText.h"

namespace orv::MCPServerText {

namespace {

// The category takes in the no-break space too. Line breaks do not belong to it, so trimming
// leaves them in place.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// `quote` holds the open quote character, or null outside quotes. `started` records that an
// argument exists even while it is empty. So a"b c"d '' gives two arguments, "ab cd" and an empty
// one. An unclosed quote runs to the end of the text.
QStringList parseArgs(const QString &text)
{
    const QString t = trimBlanks(text);
    QStringList out;
    QString current;
    bool started = false;
    QChar quote;
    for (QChar c : t) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                current += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            started = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (started)
                out.append(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        out.append(current);
    return out;
}

QString formatArgs(const QStringList &args)
{
    QStringList words;
    for (const QString &arg : args) {
        const bool plain = !arg.isEmpty() && !arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t'))
                           && !arg.contains(QLatin1Char('"')) && !arg.contains(QLatin1Char('\''));
        if (plain) {
            words.append(arg);
            continue;
        }
        // Double-quoted runs, with each double quote in single quotes: touching pieces
        // form one argument, so any text survives.
        QString word;
        // The argument say "hi" becomes "say "'"'"hi"'"', four touching pieces that parseArgs()
        // joins again.
        QString run;
        const auto flush = [&] {
            word += QLatin1Char('"') + run + QLatin1Char('"');
            run.clear();
        };
        for (QChar c : arg) {
            if (c == QLatin1Char('"')) {
                if (!run.isEmpty())
                    flush();
                word += QStringLiteral("'\"'");
            } else {
                run += c;
            }
        }
        // The second test covers the empty argument, which must be written as "" to be read back
        // at all.
        if (!run.isEmpty() || word.isEmpty())
            flush();
        words.append(word);
    }
    return words.join(QLatin1Char(' '));
}

ParsedEnv parseEnv(const QString &text)
{
    ParsedEnv out;
    const QString t = trimBlanks(text);
    if (t.isEmpty())
        return out;
    // Cut at commas that are not escaped; "\," and "\\" stand for "," and "\".
    QStringList pieces;
    QString piece;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // A backslash before another character stands for itself, so C:\tmp needs no escaping.
        // A=1\,2,B=x gives A the value "1,2" and B the value "x".
        if (c == QLatin1Char('\\') && i + 1 < t.size()
            && (t.at(i + 1) == QLatin1Char(',') || t.at(i + 1) == QLatin1Char('\\'))) {
            piece += t.at(++i);
        } else if (c == QLatin1Char(',')) {
            pieces.append(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.append(piece);
    for (const QString &pair : pieces) {
        // Leading equals signs are skipped, and the next one ends the key: "=URL=a=b" gives URL
        // the value "a=b".
        qsizetype k = 0;
        while (k < pair.size() && pair.at(k) == QLatin1Char('='))
            ++k;
        const qsizetype eq = pair.indexOf(QLatin1Char('='), k);
        const QString key = eq < 0 ? QString() : trimBlanks(pair.mid(k, eq - k));
        const QString value = eq < 0 ? QString() : trimBlanks(pair.mid(eq + 1));
        // Pieces without a key or a value are handed back in `dropped` so the caller can tell;
        // blank ones, as after a trailing comma, are passed over.
        if (key.isEmpty() || value.isEmpty()) {
            if (!trimBlanks(pair).isEmpty())
                out.dropped.append(trimBlanks(pair));
            continue;
        }
        // A repeated key replaces the earlier value, so the last one wins.
        out.env.insert(key, value);
    }
    return out;
}

QString formatEnv(const QMap<QString, QString> &env)
{
    QStringList pairs;
    for (auto it = env.cbegin(); it != env.cend(); ++it) {
        QString value = it.value();
        // Backslashes go first. In the other order, the one added before a comma would be doubled,
        // and parseEnv() would cut the value there.
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        value.replace(QLatin1Char(','), QStringLiteral("\\,"));
        pairs.append(it.key() + QLatin1Char('=') + value);
    }
    return pairs.join(QLatin1Char(','));
}

} // namespace orv::MCPServerText
