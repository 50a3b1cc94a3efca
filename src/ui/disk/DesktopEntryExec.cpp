/*
 * Turns a desktop entry file and a list of files into a detached process. launch runs read,
 * arguments and the start in that order, and the first error text ends the chain. The value passes
 * two layers of escapes: read undoes the string escapes first, then split applies the quoting
 * rules to the result. Field codes are filled in only after the split, so a space in a path cannot
 * break an argument in two.
 */
#include "ui/disk/DesktopEntryExec.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace orv::DesktopEntryExec {

namespace {

// Undoes the escapes of the entry format's string values.
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that ends the value has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        // An unknown escape keeps its backslash, because split still needs it: \\$ in the file
        // becomes \$ here and a plain $ inside quotes there.
        default: out.append(u'\\').append(n); break;
        }
    }
    return out;
}

// quoted is set when some part of the word stood in quotes; arguments then never treats the word
// as a lone field code.
struct Token {
    QString text;
    bool quoted = false;
};

// Quotes may open in the middle of a word: foo "a b"c gives foo and the single token a bc.
std::expected<QList<Token>, QString> split(const QString &line)
{
    QList<Token> tokens;
    Token current;
    bool inToken = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < line.size()
                       && QStringView(u"\"`$\\").contains(line[i + 1])) {
                current.text.append(line[++i]);
            } else {
                current.text.append(c);
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            // inToken, not the text, tells whether a word exists, so "" yields an empty argument
            // while repeated blanks yield nothing.
            if (inToken)
                tokens.append(current);
            current = {};
            inToken = false;
            continue;
        }
        inToken = true;
        if (c == u'"') {
            inQuotes = true;
            current.quoted = true;
        } else {
            current.text.append(c);
        }
    }
    if (inQuotes)
        return std::unexpected(QStringLiteral("A linha Exec do aplicativo tem aspas sem fechamento."));
    if (inToken)
        tokens.append(current);
    return tokens;
}

QString asUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

} // namespace

std::expected<Entry, QString> read(const QString &desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::unexpected(QStringLiteral("Não foi possível ler o aplicativo %1.")
                                   .arg(QFileInfo(desktopFile).fileName()));
    Entry entry;
    entry.location = QFileInfo(desktopFile).absoluteFilePath();
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Keys of other groups are skipped, so another group's Exec cannot replace the main
            // one.
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        // Only the first = divides the line: Exec=env A=1 foo keeps env A=1 foo as its value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimming comes before unescaping, so a blank written as \s at either end survives. A
        // repeated key overwrites the earlier value.
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        if (key == u"Exec")
            entry.exec = value;
        else if (key == u"Name")
            entry.name = value;
        else if (key == u"Icon")
            entry.icon = value;
    }
    if (entry.exec.trimmed().isEmpty())
        return std::unexpected(QStringLiteral("O aplicativo %1 não tem linha Exec.")
                                   .arg(QFileInfo(desktopFile).fileName()));
    return entry;
}

std::expected<QStringList, QString> arguments(const Entry &entry, const QStringList &files)
{
    const auto tokens = split(entry.exec);
    if (!tokens)
        return std::unexpected(tokens.error());
    QStringList argv;
    // Set by a file code even when files is empty; it decides whether the files are appended at
    // the end.
    bool filesUsed = false;
    for (const Token &token : *tokens) {
        const QString &t = token.text;
        // A code that is the whole argument may expand to several or to none.
        if (!token.quoted && t.size() == 2 && t[0] == u'%') {
            const QChar code = t[1];
            if (code == u'F' || code == u'U') {
                for (const QString &f : files)
                    argv << (code == u'F' ? f : asUrl(f));
                filesUsed = true;
                continue;
            }
            // Without files the argument disappears, whereas a quoted "%f" goes to the loop below
            // and leaves an empty one.
            if (code == u'f' || code == u'u') {
                if (!files.isEmpty())
                    argv << (code == u'f' ? files.first() : asUrl(files.first()));
                filesUsed = true;
                continue;
            }
            if (code == u'i') {
                if (!entry.icon.isEmpty())
                    argv << QStringLiteral("--icon") << entry.icon;
                continue;
            }
            if (QStringView(u"dDnNvm").contains(code))
                continue;
        }
        // Here a code expands inside its word and the result stays one argument: --open=%F with /a
        // and /b gives --open=/a.
        QString out;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] != u'%' || i + 1 == t.size()) {
                out.append(t[i]);
                continue;
            }
            const QChar code = t[++i];
            switch (code.unicode()) {
            case '%': out.append(u'%'); break;
            case 'f':
            case 'F':
                filesUsed = true;
                if (!files.isEmpty())
                    out.append(files.first());
                break;
            case 'u':
            case 'U':
                filesUsed = true;
                if (!files.isEmpty())
                    out.append(asUrl(files.first()));
                break;
            case 'c': out.append(entry.name); break;
            case 'k': out.append(entry.location); break;
            default: break; // %i inside a word, deprecated and unknown codes
            }
        }
        argv << out;
    }
    // The first argument is the program to run, so it must not be empty, as it would be for a line
    // starting with "".
    if (argv.isEmpty() || argv.first().isEmpty())
        return std::unexpected(QStringLiteral("A linha Exec do aplicativo está vazia."));
    if (!filesUsed)
        argv << files;
    return argv;
}

std::expected<void, QString> launch(const QString &desktopFile, const QStringList &files)
{
    const auto entry = read(desktopFile);
    if (!entry)
        return std::unexpected(entry.error());
    const auto argv = arguments(*entry, files);
    if (!argv)
        return std::unexpected(argv.error());
    // The program and its arguments are passed separately, so nothing is quoted again.
    if (!QProcess::startDetached(argv->first(), argv->mid(1)))
        return std::unexpected(QStringLiteral("Não foi possível iniciar %1.").arg(argv->first()));
    return {};
}

} // namespace orv::DesktopEntryExec
