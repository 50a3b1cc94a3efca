#pragma once
// Declarations of a project's source files (types, extensions, functions) with file and
// line, for the command palette's jump to a symbol. It does not parse: a line counts
// when a declaration keyword follows nothing but modifiers. Rebuilding is incremental:
// a file whose modification time has not changed keeps its symbols without being read.
//
// One caller at a time: build() and search() take the index's lock, so a search never
// sees half a build. Call from a worker thread; nothing is written to disk.
#include "platform/RawEnum.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace orv {

struct CodeSymbol {
    enum class Kind { type, function, property, extension };

    QString name;
    Kind kind = Kind::function;
    QString path; // absolute, under the resolved root
    int line = 0; // from 1

    // path:line:name
    QString id() const { return path + u':' + QString::number(line) + u':' + name; }

    bool operator==(const CodeSymbol &) const = default;
};

template <>
struct RawEnum<CodeSymbol::Kind> {
    using K = CodeSymbol::Kind;
    static constexpr std::pair<K, std::string_view> table[] = {
        {K::type, "type"}, {K::function, "function"}, {K::property, "property"}, {K::extension, "extension"}};
};

class CodebaseIndex {
public:
    static constexpr int kMaxFiles = 4000;
    static constexpr qint64 kMaxFileBytes = 1'500'000;

    struct BuildResult {
        int symbolCount = 0;
        int fileCount = 0;

        bool operator==(const BuildResult &) const = default;
    };

    CodebaseIndex();
    ~CodebaseIndex();
    CodebaseIndex(const CodebaseIndex &) = delete;
    CodebaseIndex &operator=(const CodebaseIndex &) = delete;

    // Indexes the folder and keeps the result under `root` as given.
    BuildResult build(const QString &root);
    // At most `limit` symbols of the last build of `root` matching `query`, best first.
    QList<CodeSymbol> search(const QString &query, const QString &root, int limit) const;

    // The declaration of one line, if any (exposed for its table of keywords).
    static std::optional<CodeSymbol> symbolOnLine(const QString &line, const QString &path, int lineNumber);
    // Whether a path relative to the root is left out by the patterns.
    static bool isIgnored(const QString &relativePath, const QStringList &patterns);
    // The default patterns followed by the root's .gitignore lines.
    static QStringList ignoredPatterns(const QString &root);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
