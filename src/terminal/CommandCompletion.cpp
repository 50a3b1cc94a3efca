/*
 * Turns literal text into a single shell word and back. One direction escapes character by
 * character, switching to hexadecimal byte escapes once the text holds a control character; the
 * other walks the word, strips each quoting form and gathers UTF-8 bytes that are decoded at the
 * end. Both depend on the flavor, so a word must be read back with the flavor it was written for.
 */
#include "terminal/CommandCompletion.h"

#include "platform/SystemFacts.h"

#include <QByteArray>
#include <QFileInfo>
#include <QtGlobal>

namespace orv::ShellWords {

namespace {

// Characters one of bash, zsh or fish gives a meaning to in an unquoted word.
bool isSpecial(QChar c)
{
    static const QString specials = QStringLiteral(" !\"#$%&'()*;<=>?[\\]^`{|}~");
    return specials.contains(c);
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

bool hasControl(const QString &word)
{
    for (char32_t c : word.toUcs4()) {
        if (isControl(c))
            return true;
    }
    return false;
}

QString hexBytes(const QString &character)
{
    QString out;
    // Through uchar because char may be signed: the byte 0xc3 would otherwise widen to ffffffc3
    // instead of c3.
    for (char byte : character.toUtf8())
        out += QStringLiteral("\\x%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0'));
    return out;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads up to `maxDigits` hexadecimal digits at `i`; -1 when there is none.
qint64 readHex(const QString &s, qsizetype &i, int maxDigits)
{
    qint64 value = -1;
    // The first digit replaces the -1 marker and later ones shift it: "1b" goes -1, 1, 1 * 16 + 11
    // = 27. Eight digits reach 0xFFFFFFFF, which qint64 holds without turning negative.
    for (int n = 0; n < maxDigits && i < s.size() && hexValue(s[i]) >= 0; ++n, ++i)
        value = (value < 0 ? 0 : value * 16) + hexValue(s[i]);
    return value;
}

void appendCodePoint(QByteArray &out, qint64 codePoint)
{
    // A value past the last Unicode code point adds nothing, though the caller still consumes its
    // digits.
    if (codePoint < 0 || codePoint > 0x10FFFF)
        return;
    const char32_t c = char32_t(codePoint);
    out += QString::fromUcs4(&c, 1).toUtf8();
}

// One escape after a backslash in $'…' (POSIX) or in a bare fish word. `i` points
// after the backslash; returns false when the character is not an escape letter.
bool readCEscape(const QString &s, qsizetype &i, QByteArray &out)
{
    // On false neither `i` nor `out` has changed, so callers can take the character literally:
    // `\xzz` gives xzz.
    if (i >= s.size())
        return false;
    const char16_t c = s[i].unicode();
    auto simple = [&](char value) {
        out += value;
        ++i;
        return true;
    };
    switch (c) {
    case 'n': return simple('\n');
    case 't': return simple('\t');
    case 'r': return simple('\r');
    case 'a': return simple('\a');
    case 'b': return simple('\b');
    case 'f': return simple('\f');
    case 'v': return simple('\v');
    case 'e':
    case 'E': return simple('\x1b');
    case 'x':
    case 'X': {
        qsizetype j = i + 1;
        const qint64 value = readHex(s, j, 2);
        if (value < 0)
            return false;
        out += char(value);
        i = j;
        return true;
    }
    case 'u':
    case 'U': {
        qsizetype j = i + 1;
        const qint64 value = readHex(s, j, c == 'u' ? 4 : 8);
        if (value < 0)
            return false;
        appendCodePoint(out, value);
        i = j;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

ShellFlavor flavorOf(const QString &shellPath)
{
    return QFileInfo(shellPath).fileName() == QLatin1String("fish") ? ShellFlavor::fish : ShellFlavor::posix;
}

ShellFlavor userShellFlavor()
{
    return flavorOf(SystemFacts::userShell());
}

QString quoted(const QString &word, ShellFlavor flavor)
{
    if (!hasControl(word)) {
        QString out;
        out.reserve(word.size());
        for (QChar c : word) {
            if (isSpecial(c))
                out += u'\\';
            out += c;
        }
        return out;
    }
    QString out = flavor == ShellFlavor::posix ? QStringLiteral("$'") : QString();
    const QList<uint> codePoints = word.toUcs4();
    for (uint cp : codePoints) {
        const char32_t c = cp;
        const QString character = QString::fromUcs4(&c, 1);
        // With a newline between a and b the posix result is $'a\x0ab'; two digits per byte keep
        // the following b out of the escape.
        if (isControl(c) || c == U' ') {
            out += hexBytes(character); // a blank too, so the word has no raw blank
        } else if (flavor == ShellFlavor::posix && (c == U'\\' || c == U'\'')) {
            out += u'\\';
            out += character;
        } else if (flavor == ShellFlavor::fish && c < 0x10000 && isSpecial(QChar(char16_t(c)))) {
            // The range test comes before narrowing: U+10024 cut to 16 bits would pass for `$`.
            out += u'\\';
            out += character;
        } else {
            out += character;
        }
    }
    if (flavor == ShellFlavor::posix)
        out += u'\'';
    return out;
}

QString unquoted(const QString &word, ShellFlavor flavor)
{
    // Bytes rather than a QString, because escapes may spell one character in pieces: \xc3\xa9
    // becomes é only when the whole array is decoded.
    QByteArray out;
    qsizetype i = 0;
    const qsizetype n = word.size();
    auto appendChar = [&](qsizetype at) {
        // Keep surrogate pairs together.
        if (word[at].isHighSurrogate() && at + 1 < n) {
            out += word.mid(at, 2).toUtf8();
            return at + 2;
        }
        out += QString(word[at]).toUtf8();
        return at + 1;
    };
    while (i < n) {
        const QChar c = word[i];
        if (c == u'\\') {
            ++i;
            if (i >= n) {
                out += '\\';
                break;
            }
            // Only fish reads letter escapes in a bare word; in posix `\n` is just n.
            if (flavor == ShellFlavor::fish && readCEscape(word, i, out))
                continue;
            i = appendChar(i);
        } else if (c == u'$' && flavor == ShellFlavor::posix && i + 1 < n && word[i + 1] == u'\'') {
            i += 2;
            while (i < n && word[i] != u'\'') {
                if (word[i] == u'\\' && i + 1 < n) {
                    ++i;
                    if (readCEscape(word, i, out))
                        continue;
                    i = appendChar(i); // \\ \' \" \? and anything else: the character
                    continue;
                }
                i = appendChar(i);
            }
            // Without a closing quote this steps past the end, which the outer loop's `i < n`
            // takes as finished.
            ++i; // closing quote
        } else if (c == u'\'') {
            ++i;
            while (i < n && word[i] != u'\'') {
                // Posix single quotes keep backslashes as they are; fish drops one before a quote
                // or another backslash.
                if (flavor == ShellFlavor::fish && word[i] == u'\\' && i + 1 < n &&
                    (word[i + 1] == u'\'' || word[i + 1] == u'\\'))
                    ++i;
                i = appendChar(i);
            }
            ++i;
        } else if (c == u'"') {
            ++i;
            while (i < n && word[i] != u'"') {
                // Inside double quotes a backslash goes only before one of these four characters;
                // in `"a\b"` it stays.
                if (word[i] == u'\\' && i + 1 < n &&
                    QStringLiteral("\"\\$`").contains(word[i + 1]))
                    ++i;
                i = appendChar(i);
            }
            ++i;
        } else {
            i = appendChar(i);
        }
    }
    return QString::fromUtf8(out);
}

} // namespace orv::ShellWords
