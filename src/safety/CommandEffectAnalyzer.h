#pragma once
// Finds effects of a command line that cannot be undone: recursive removal of a
// critical path, dd onto a device, formatting or erasing a volume, moving a system
// path, recursive permission changes at the root, find deleting inside a critical
// path, an interpreter's inline script that deletes critical paths, a download piped
// or substituted into a shell or interpreter, the fork bomb. Every command of the line is examined (chains, pipes,
// nested scripts, substitutions) through its wrappers. Pure functions; any thread.
#include "safety/ShellCommandParser.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orv::CommandEffectAnalyzer {

struct Verdict {
    bool isIrreversible = false;
    std::optional<QString> reason; // Portuguese, naming the first effect found
    bool operator==(const Verdict &) const = default;
};

[[nodiscard]] Verdict analyze(const QString &line);
[[nodiscard]] Verdict analyze(const ParsedLine &line, const QString &text);

// "/", "~", the home folder, a system root or a direct child of one ("/usr/bin",
// "/home/alice"), with "/*" globs; quotes around the path are ignored.
[[nodiscard]] bool isCriticalPath(const QString &path);
// Under one of the system roots (at any depth), or the root folder itself.
[[nodiscard]] bool isSystemPath(const QString &path);

// The command read through its wrappers (sudo, env, nohup, timeout, ...).
[[nodiscard]] ParsedCommand unwrapPrivilege(const ParsedCommand &command);

// A file a line writes: by redirection, through a command's own arguments (tee, sort
// -o, uniq's output, dd of=, the destination of cp, mv, ln, install and rsync, curl -o,
// wget -O) or from an embedded script (sed -i and w, awk's print >, perl -i).
struct Write {
    QString target;      // as written; empty when an embedded script builds the name at run time
    bool truncates;      // its old content is gone (">", tee without -a, sed -i)
    bool operator==(const Write &) const = default;
};
// The files a line writes, nested commands included: those of each command in the
// order written, then those of embedded scripts; the null device, the standard streams
// and descriptor copies (2>&1) are no files.
[[nodiscard]] QList<Write> writes(const ParsedLine &line);
[[nodiscard]] QStringList writeTargets(const ParsedLine &line);

} // namespace orv::CommandEffectAnalyzer
