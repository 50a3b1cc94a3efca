/*
 * Finds the nearest rules file at or above a folder, returns its decoded text, and creates a
 * starter file on request. rules() repeats the walk through locate() on each call, so a file added
 * closer to the folder is noticed at once; the cache saves only reading, decoding and cutting. The
 * lock is held for the lookup and for the insert, not for the file work between them, so two
 * threads may read the same file and the later insert stays. createTemplate() leaves the cache
 * alone.
 */
#include "memory/ProjectRulesLoader.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Graphemes.h"
#include "utils/SafeFileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

namespace orv {

ProjectRulesLoader::ProjectRulesLoader(QString home)
    : m_home(QDir::cleanPath(home.isEmpty() ? AppPaths::homeDirectory() : home))
{
}

std::optional<QString> ProjectRulesLoader::locate(const QString &folder) const
{
    QString current = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    for (;;) {
        // The root already ends in a slash, so adding another would give "//ORVANE.md".
        const QString candidate = current + (current.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                                  + QLatin1String(kFileName);
        if (SafeFileOps::exists(candidate))
            return candidate;
        const QString git = current + (current.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                            + QStringLiteral(".git");
        // Tested after the candidate, so each boundary folder is itself searched: from
        // /home/u/p/src with /home/u/p/.git, the walk looks in src, then in p, and ends there.
        if (SafeFileOps::exists(git) || current == m_home || current == QLatin1String("/"))
            return std::nullopt;
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            return std::nullopt;
        current = parent;
    }
}

std::optional<ProjectRules> ProjectRulesLoader::rules(const QString &folder) const
{
    if (folder.isEmpty())
        return std::nullopt;
    const auto path = locate(folder);
    if (!path)
        return std::nullopt;
    // The time is taken before the read. If the file changes in between, the new text is stored
    // under the old time, and the next call sees a different time and reads again.
    const QFileInfo info(*path);
    const QDateTime mtime = info.exists() ? info.lastModified() : QDateTime();
    if (mtime.isValid()) {
        std::lock_guard lock(m_lock);
        auto it = m_cache.constFind(*path);
        if (it != m_cache.cend() && it->mtime == mtime)
            return it->rules;
    }
    // A folder with the file's name ends the search with no rules, because locate() accepts
    // whatever exists and the walk does not go on above it.
    if (!info.isFile())
        return std::nullopt;
    const auto bytes = readWholeFile(*path);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = QString(decoder(*bytes)).trimmed();
    // hasError() means something only once the conversion to QString has run, since the decoder
    // works lazily. These failures are not cached, so such a file is read again on each call.
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    ProjectRules rules{*path, text, false};
    if (Graphemes::count(text) > kMaxCharacters) {
        rules.content = Graphemes::prefix(text, kMaxCharacters);
        rules.truncated = true;
    }
    if (mtime.isValid()) {
        std::lock_guard lock(m_lock);
        m_cache.insert(*path, CacheEntry{mtime, rules});
    }
    return rules;
}

QString ProjectRulesLoader::repositoryRoot(const QString &folder)
{
    const QString start = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    QString current = start;
    for (;;) {
        if (SafeFileOps::exists(QDir(current).filePath(QStringLiteral(".git"))))
            return current;
        const QString parent = QFileInfo(current).path();
        // At the top without a repository the result is the starting folder, made absolute, and
        // not "/".
        if (parent == current)
            return start;
        current = parent;
    }
}

QString ProjectRulesLoader::templateText()
{
    return QStringLiteral("# Regras deste projeto\n"
                          "\n"
                          "Instruções que o agente do OrvaneTerm deve seguir sempre que trabalhar neste\n"
                          "repositório. Este arquivo tem precedência sobre as instruções globais em\n"
                          "Settings, exceto sobre regras de segurança.\n"
                          "\n"
                          "## Comandos\n"
                          "\n"
                          "- Use `pnpm` em vez de `npm`.\n"
                          "\n"
                          "## Restrições\n"
                          "\n"
                          "- Nunca rode migrations contra o banco de produção.");
}

QString ProjectRulesLoader::alreadyExistsText(const QString &path)
{
    return QStringLiteral("Já existe um ORVANE.md em ") + path
           + QStringLiteral(". Edite o arquivo existente em vez de sobrescrevê-lo.");
}

std::expected<QString, QString> ProjectRulesLoader::createTemplate(const QString &folder) const
{
    const QString path = QDir(folder).filePath(QLatin1String(kFileName));
    if (SafeFileOps::exists(path))
        return std::unexpected(alreadyExistsText(path));
    // Written beside and renamed in without replacing: a file made meanwhile stays.
    const QString temporary = SafeFileOps::temporarySibling(folder, QStringLiteral("orvane-md"));
    if (auto written = writeFileAtomically(temporary, templateText().toUtf8(), FileAccess::asBefore); !written)
        return std::unexpected(written.error());
    if (auto moved = SafeFileOps::renameNoReplace(temporary, path); !moved) {
        // The starter text is still under its temporary name when the rename fails, so it is
        // removed here whatever the cause.
        QFile::remove(temporary);
        if (moved.error().code == EEXIST)
            return std::unexpected(alreadyExistsText(path));
        return std::unexpected(moved.error().message);
    }
    return path;
}

} // namespace orv
