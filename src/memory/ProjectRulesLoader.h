#pragma once
// A project's rules file, ORVANE.md, found by walking up from a folder: the first folder
// that holds one wins; the walk stops at a repository root (".git"), the home folder or
// "/", each of which is searched itself. The text is trimmed and cut to 8,000
// characters and cached per file while its modification time is unchanged. Any thread.
#include <QDateTime>
#include <QHash>
#include <QString>

#include <expected>
#include <mutex>
#include <optional>

namespace orv {

struct ProjectRules {
    QString path;
    QString content;
    bool truncated = false;
    bool operator==(const ProjectRules &) const = default;
};

class ProjectRulesLoader {
public:
    static constexpr qsizetype kMaxCharacters = 8000;
    static constexpr char kFileName[] = "ORVANE.md";

    // `home` bounds the walk; the user's home folder by default.
    explicit ProjectRulesLoader(QString home = {});

    std::optional<ProjectRules> rules(const QString &folder) const;

    // The repository root above a folder (the nearest folder holding ".git"), or the
    // folder itself outside a repository.
    static QString repositoryRoot(const QString &folder);

    // Writes the starter file into the folder, never over anything: "Já existe um
    // ORVANE.md em <path>. Edite o arquivo existente em vez de sobrescrevê-lo." when
    // something is there (also when it appeared meanwhile), the system's text when the
    // write fails. The new file's path.
    [[nodiscard]] std::expected<QString, QString> createTemplate(const QString &folder) const;
    static QString templateText();
    static QString alreadyExistsText(const QString &path);

private:
    std::optional<QString> locate(const QString &folder) const;

    struct CacheEntry {
        QDateTime mtime;
        ProjectRules rules;
    };
    QString m_home;
    mutable std::mutex m_lock; // guards m_cache only
    mutable QHash<QString, CacheEntry> m_cache;
};

} // namespace orv
