/*
 * Decides from a path whether a file should open in the built-in editor. shouldOpenInternally()
 * accepts images straight away, then looks up the extension or the whole file name in two fixed
 * sets, and lets looksBinary() reject known names whose first bytes contain too many zeros.
 */
#include "editor/TextFileTypes.h"

#include "editor/PreviewKind.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv {

// Entries are lower case and have no dot, so callers must lower the extension before looking it
// up. The set is built on first use.
const QSet<QString> &TextFileTypes::knownExtensions()
{
    static const QSet<QString> set = [] {
        const char *list[] = {
            "txt", "log", "md", "markdown", "rst", "asciidoc", "adoc", "tex", "ini", "conf", "cfg", "toml", "yaml",
            "yml", "env", "properties", "plist", "html", "htm", "css", "scss", "sass", "less", "xml", "xhtml", "svg",
            "vue", "svelte", "swift", "m", "h", "mm", "hpp", "cpp", "c", "cc", "cxx", "js", "mjs", "cjs", "jsx", "ts",
            "tsx", "py", "rb", "go", "rs", "kt", "kts", "java", "cs", "fs", "fsx", "vb", "php", "pl", "pm", "lua", "r",
            "jl", "hs", "elm", "ex", "exs", "erl", "clj", "cljs", "edn", "scala", "sbt", "groovy", "gradle", "dart",
            "sh", "bash", "zsh", "fish", "command", "ps1", "json", "json5", "ndjson", "jsonl", "csv", "tsv", "psv",
            "graphql", "gql", "proto", "sql", "psql", "ddl", "dockerfile", "containerfile", "makefile", "mk",
            "ninja", "gitignore", "gitattributes", "editorconfig"};
        QSet<QString> s;
        for (const char *e : list)
            s.insert(QString::fromLatin1(e));
        return s;
    }();
    return set;
}

// Compared with the whole lower-cased name. Dotfiles are listed with their dot, since a leading
// dot does not start an extension.
const QSet<QString> &TextFileTypes::knownFileNames()
{
    static const QSet<QString> set{u"dockerfile"_s, u"makefile"_s,       u"rakefile"_s,       u"gemfile"_s,
                                   u"podfile"_s,    u"procfile"_s,       u"vagrantfile"_s,    u"containerfile"_s,
                                   u"license"_s,    u"readme"_s,         u"changelog"_s,      u"authors"_s,
                                   u"todo"_s,       u".gitignore"_s,     u".gitattributes"_s, u".editorconfig"_s,
                                   u".env"_s};
    return set;
}

bool TextFileTypes::looksBinary(const QString &path)
{
    // Non-blocking open and a regular-file check: a FIFO or device is never read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A file that cannot be opened counts as not binary, so the decision rests on its name.
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buffer[8192];
    qsizetype total = 0;
    // One read() may return less than asked for, so it repeats until the buffer is full, the file
    // ends or an error occurs.
    while (total < qsizetype(sizeof buffer)) {
        const ssize_t n = ::read(fd, buffer + total, sizeof buffer - size_t(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    // Also keeps the division below from having a zero divisor.
    if (total == 0)
        return false;
    qsizetype zeros = 0;
    for (qsizetype i = 0; i < total; ++i)
        zeros += buffer[i] == 0;
    // More than one byte in a hundred must be zero: in a full 8192-byte sample 81 zeros pass as
    // text and 82 do not.
    return double(zeros) / double(total) > 0.01;
}

bool TextFileTypes::shouldOpenInternally(const QString &path)
{
    if (PreviewKinds::from(path) == PreviewKind::image)
        return true;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot must not come first: ".gitignore" has no extension here and is matched by name
    // below, while "a.tar.GZ" gives "gz".
    const QString ext = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (!ext.isEmpty() && knownExtensions().contains(ext))
        return !looksBinary(path);
    if (knownFileNames().contains(name.toLower()))
        return !looksBinary(path);
    return false;
}

} // namespace orv
