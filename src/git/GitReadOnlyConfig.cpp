#include "git/GitReadOnlyConfig.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::GitReadOnlyConfig {

namespace {

const QString kNoHooks = QStringLiteral("/dev/null");

QStringList config(const QString &key, const QString &value)
{
    return {QStringLiteral("-c"), key + u'=' + value};
}

// The subsection of "<section>.<name>.<variable>", none without one.
std::optional<QString> subsection(const QString &key, QStringView section)
{
    if (!key.startsWith(section) || key.size() <= section.size() || key.at(section.size()) != u'.')
        return std::nullopt;
    const qsizetype start = section.size() + 1;
    const qsizetype last = key.lastIndexOf(u'.');
    if (last <= start)
        return std::nullopt;
    return key.mid(start, last - start);
}

bool isEmptyFolder(const QByteArray &path)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

} // namespace

QStringList listingArguments()
{
    return {QStringLiteral("config"), QStringLiteral("--list"), QStringLiteral("--show-scope"), QStringLiteral("-z")};
}

QList<GitConfigEntry> parseListing(QByteArrayView listing)
{
    // git-config(1), -z: "scope NUL key LF value NUL", or "scope NUL key NUL" for a
    // key without a value.
    QList<GitConfigEntry> entries;
    const QList<QByteArray> fields = listing.toByteArray().split('\0');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        GitConfigEntry entry;
        entry.scope = QString::fromUtf8(fields.at(i));
        const QByteArrayView line = fields.at(i + 1);
        const qsizetype newline = line.indexOf('\n');
        if (newline < 0) {
            entry.key = QString::fromUtf8(line);
        } else {
            entry.key = QString::fromUtf8(line.first(newline));
            entry.value = QString::fromUtf8(line.sliced(newline + 1));
        }
        if (!entry.key.isEmpty())
            entries.append(entry);
    }
    return entries;
}

QList<GitConfigEntry> repositoryEntries(const QList<GitConfigEntry> &entries)
{
    QList<GitConfigEntry> own;
    for (const GitConfigEntry &entry : entries) {
        if (entry.scope == u"local" || entry.scope == u"worktree")
            own.append(entry);
    }
    return own;
}

QStringList fixedArguments(const QString &hooksFolder)
{
    // A pager never starts on a pipe; these hold should one be asked for anyway.
    QStringList args{QStringLiteral("--no-pager"), QStringLiteral("--no-optional-locks")};
    args << config(QStringLiteral("core.fsmonitor"), QStringLiteral("false"))
         << config(QStringLiteral("core.hooksPath"), hooksFolder)
         << config(QStringLiteral("core.pager"), QStringLiteral("cat"))
         << config(QStringLiteral("core.editor"), QStringLiteral("true"))
         << config(QStringLiteral("sequence.editor"), QStringLiteral("true"))
         << config(QStringLiteral("core.sshCommand"), QStringLiteral("false"))
         << config(QStringLiteral("core.askPass"), QString())
         // An empty helper clears the list built so far, every file's.
         << config(QStringLiteral("credential.helper"), QString())
         // Showing a signature runs gpg.program, which the repository may name.
         << config(QStringLiteral("log.showSignature"), QStringLiteral("false"))
         // A submodule's own configuration can define filters this one never sees; its
         // work tree is not read, its recorded commit still is.
         << config(QStringLiteral("diff.ignoreSubmodules"), QStringLiteral("dirty"));
    // A read never talks to a remote; a partial clone's lazy fetch would, through a
    // transport the repository configured (an ext:: command, a local upload-pack, a
    // proxy). uploadpack.packObjectsHook needs no override: git reads it only from the
    // system, global and command-line files, never from the repository's.
    args << config(QStringLiteral("protocol.allow"), QStringLiteral("never"));
    for (const char *protocol : {"file", "git", "ssh", "http", "https", "ext"})
        args << config(QStringLiteral("protocol.") + QLatin1String(protocol) + QStringLiteral(".allow"),
                       QStringLiteral("never"));
    return args;
}

std::expected<QStringList, QString> repositoryOverrides(const QList<GitConfigEntry> &repositoryEntries)
{
    // A filter driver is named by .gitattributes and defined in a configuration file;
    // the user's own (global) drivers keep working, the repository's do not run. An
    // empty command is no command to git (convert.c), and a required driver that does
    // not run would fail the read.
    QStringList filters;
    QStringList protocols;
    for (const GitConfigEntry &entry : repositoryEntries) {
        if (const auto name = subsection(entry.key, u"filter"); name && !filters.contains(*name))
            filters.append(*name);
        if (const auto name = subsection(entry.key, u"protocol"); name && !protocols.contains(*name))
            protocols.append(*name);
    }
    QStringList args;
    for (const QString &name : std::as_const(filters)) {
        // "-c" splits at the first "=": such a name cannot be overridden.
        if (name.contains(u'='))
            return std::unexpected(QStringLiteral("filter.") + name);
        const QString prefix = QStringLiteral("filter.") + name + u'.';
        args << config(prefix + QStringLiteral("clean"), QString()) << config(prefix + QStringLiteral("smudge"), QString())
             << config(prefix + QStringLiteral("process"), QString())
             << config(prefix + QStringLiteral("required"), QStringLiteral("false"));
    }
    for (const QString &name : std::as_const(protocols)) {
        if (name.contains(u'='))
            return std::unexpected(QStringLiteral("protocol.") + name);
        args << config(QStringLiteral("protocol.") + name + QStringLiteral(".allow"), QStringLiteral("never"));
    }
    return args;
}

QStringList guarded(const QStringList &arguments)
{
    qsizetype at = 0;
    while (at < arguments.size() && arguments.at(at).startsWith(u'-'))
        at += arguments.at(at) == u"-c" || arguments.at(at) == u"-C" ? 2 : 1;
    if (at >= arguments.size())
        return arguments;
    const QString &command = arguments.at(at);
    QStringList flags;
    if (command == u"diff" || command == u"show" || command == u"log" || command == u"whatchanged") {
        flags = {QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv")};
    } else if (command == u"stash" && at + 1 < arguments.size() && arguments.at(at + 1) == u"show") {
        flags = {QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv")};
        ++at;
    } else if (command == u"blame") {
        flags = {QStringLiteral("--no-textconv")}; // blame runs textconv unless told not to
    }
    QStringList out = arguments;
    for (qsizetype i = 0; i < flags.size(); ++i)
        out.insert(at + 1 + i, flags.at(i));
    return out;
}

QString emptyHooksFolder()
{
    // The session's runtime folder is private to the user and gone at log-out; without
    // one, /dev/null serves as well.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.startsWith(u'/'))
        return kNoHooks;
    const QString folder = runtime + QStringLiteral("/orvaneterm-git-hooks");
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return kNoHooks;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 07777) != 0700 || !isEmptyFolder(path))
        return kNoHooks;
    return folder;
}

} // namespace orv::GitReadOnlyConfig
