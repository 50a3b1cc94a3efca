/*
 * Finds an installed application by name among the .desktop files of the data folders and starts
 * it detached. find() walks the folders in the order searchFolders() gives and answers the first
 * file that matches; launch() has commandLine() turn its Exec value into arguments and runs them
 * without a shell. Exec stays raw until commandLine(), which unescapes it, then splits it, then
 * expands the % codes, and that order matters. Nothing is cached, so each search reads the files
 * again.
 */
#include "tools/DesktopEntries.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace orv::DesktopEntries {

namespace {

struct Parsed {
    QMap<QString, QString> values; // keys of [Desktop Entry] only
};

std::optional<Parsed> parse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    Parsed parsed;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Other groups, such as "[Desktop Action new]", carry a Name and Exec of their own
            // that would overwrite the main ones.
            inMain = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Split at the first "=", so "Exec=env A=1 app" keeps "env A=1 app" as its value. A key
        // given twice keeps its last value.
        if (inMain && eq > 0)
            parsed.values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return parsed;
}

// The string escapes of a .desktop value: \s \n \t \r \\.
QString unescaped(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 1 < value.size()) {
            // Both characters are consumed at once, left to right: in \\s the two backslashes make
            // one and the "s" stays a letter, not a space.
            const QChar n = value.at(++i);
            if (n == u's')
                out += u' ';
            else if (n == u'n')
                out += u'\n';
            else if (n == u't')
                out += u'\t';
            else if (n == u'r')
                out += u'\r';
            else if (n == u'\\')
                out += u'\\';
            else // not a string escape: the Exec quoting reads it next
                out += QStringLiteral("\\") + n;
        } else {
            out += value.at(i);
        }
    }
    return out;
}

} // namespace

QStringList searchFolders()
{
    QStringList folders{AppPaths::dataHome() + QStringLiteral("/applications")};
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

std::optional<Application> find(const QString &name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const QString &folder : searchFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        // QDirIterator promises no order; sorting makes the same file win each time when several
        // match.
        files.sort();
        for (const QString &path : files) {
            // The id of a file in a subfolder joins the folders with "-".
            const QString id = QDir(folder).relativeFilePath(path).replace(u'/', u'-');
            // Drops ".desktop", eight characters that the name filter guarantees. For
            // "org.example.Viewer.desktop" this leaves "org.example.Viewer", and lastPart is
            // "Viewer", so the short name is found too.
            const QString bare = id.chopped(8);
            const QString lastPart = bare.section(u'.', -1);
            const auto parsed = parse(path);
            if (!parsed)
                continue;
            const auto &v = parsed->values;
            if (v.value(QStringLiteral("Type")) != u"Application" || v.value(QStringLiteral("Hidden")) == u"true")
                continue;
            const QStringList names{id,
                                    bare,
                                    lastPart,
                                    unescaped(v.value(QStringLiteral("Name"))),
                                    unescaped(v.value(QStringLiteral("Name[pt_BR]"))),
                                    unescaped(v.value(QStringLiteral("Name[pt]")))};
            const bool matches = std::any_of(names.begin(), names.end(), [&](const QString &n) {
                return !n.isEmpty() && n.compare(wanted, Qt::CaseInsensitive) == 0;
            });
            // A match without Exec is passed over and the search goes on. Name is unescaped here
            // but Exec is not: commandLine() does that, and a second pass would eat backslashes
            // meant for the quoting.
            if (matches && !v.value(QStringLiteral("Exec")).isEmpty())
                return Application{id, path, unescaped(v.value(QStringLiteral("Name"))), v.value(QStringLiteral("Exec")),
                                   v.value(QStringLiteral("Terminal")) == u"true"};
        }
    }
    return std::nullopt;
}

std::optional<QStringList> commandLine(const Application &app)
{
    // The value is first unescaped as a string, then split into arguments: double
    // quotes group, and inside them \" \` \$ \\ stand for the character itself.
    const QString exec = unescaped(app.exec);
    QStringList args;
    QString current;
    // `any` remembers that quotes were opened, so that "" still yields an argument although
    // `current` is empty.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar ch = exec.at(i);
        if (quoted) {
            if (ch == u'\\' && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (ch == u'"') {
                // Closing a quote does not end the argument: a"b c"d gives the single argument ab
                // cd.
                quoted = false;
            } else {
                current += ch;
            }
        } else if (ch == u'"') {
            quoted = any = true;
        } else if (ch == u' ' || ch == u'\t') {
            if (any || !current.isEmpty())
                args.append(current);
            current.clear();
            any = false;
        } else {
            current += ch;
        }
    }
    if (quoted)
        return std::nullopt;
    if (any || !current.isEmpty())
        args.append(current);

    // No file or URL is passed to the application, so a code standing alone is removed with its
    // argument rather than leaving an empty one.
    QStringList out;
    for (const QString &arg : args) {
        static const QStringList dropped{QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"), QStringLiteral("%U"),
                                         QStringLiteral("%i"), QStringLiteral("%d"), QStringLiteral("%D"), QStringLiteral("%n"),
                                         QStringLiteral("%N"), QStringLiteral("%v"), QStringLiteral("%m")};
        if (dropped.contains(arg))
            continue;
        QString expanded;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg.at(i) != u'%' || i + 1 >= arg.size()) {
                expanded += arg.at(i);
                continue;
            }
            // Expansion comes after the split, so a name with spaces put in for %c stays in one
            // argument. A code not handled here vanishes from a longer argument: "--file=%f"
            // becomes "--file=".
            const QChar code = arg.at(++i);
            if (code == u'%')
                expanded += u'%';
            else if (code == u'c')
                expanded += app.name;
            else if (code == u'k')
                expanded += app.filePath;
        }
        out.append(expanded);
    }
    if (out.isEmpty())
        return std::nullopt;
    // x-terminal-emulator is Debian's name for the chosen terminal; what follows -e is the command
    // it runs.
    if (app.terminal)
        out = QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} + out;
    return out;
}

// Answers none on success, else the error text. Success means the process was started, not that
// the application went on to work.
std::optional<QString> launch(const Application &app)
{
    const auto command = commandLine(app);
    if (!command)
        return QStringLiteral("linha Exec inválida em ") + app.filePath;
    QProcess process;
    process.setProgram(command->first());
    process.setArguments(command->mid(1));
    process.setWorkingDirectory(AppPaths::homeDirectory());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        return QStringLiteral("não foi possível iniciar ") + command->first();
    return std::nullopt;
}

} // namespace orv::DesktopEntries
