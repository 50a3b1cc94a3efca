#pragma once
// Reads the small programs that other programs are handed on their command line (an
// awk program, a sed script, the body of python -c, perl -e, node -e, ruby -e or php
// -r) for what they do to the system: the shell commands they run, the files they
// write or read, whether they delete files or run a command built at run time. A
// heuristic reader, not an interpreter: what it cannot read counts as a command built
// at run time, never as nothing. Pure functions; any thread.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace orv {

// What one embedded script does beyond the commands it runs (those are read as
// commands of the line).
struct ScriptEffects {
    QString program;           // the program the script was given to (awk, sed, python3, ...)
    bool runs = false;         // runs at least one shell command
    bool runsUnknown = false;  // runs a command built at run time, or code it was handed as text
    bool unseen = false;       // its program comes from a file (awk -f, sed -f)
    bool deletes = false;      // calls a deletion function (unlink, rmtree, fs.rm, ...)
    bool touchesHome = false;  // names the home folder
    QStringList writes;        // files it empties and writes (sed -i and w, awk print >); "" when built at run time
    QStringList appends;       // files it appends to (awk print >>)
    QStringList reads;         // files it reads by name (sed r and R)
    bool operator==(const ScriptEffects &) const = default;
};

namespace EmbeddedScripts {

struct Reading {
    ScriptEffects effects;
    QStringList commands; // the shell command lines it runs, as written in it
};

// The script `executable` is handed in `arguments` (or, for an interpreter that reads
// its program from standard input, in `inputTexts`: here-documents and here-strings),
// read. Nothing for a program that takes no script.
[[nodiscard]] std::optional<Reading> read(const QString &executable, const QStringList &arguments,
                                          const QStringList &inputTexts = {});

// python, perl, ruby, node and php, with version suffixes (python3.11).
[[nodiscard]] bool isInterpreter(QStringView executable);
// The interpreter takes its program from standard input: no inline script, no module,
// no script file (or the file "-").
[[nodiscard]] bool readsProgramFromInput(const QString &executable, const QStringList &arguments);
// Where an interpreter's program comes from, as written: its inline scripts, or the
// word naming its script file.
[[nodiscard]] QStringList programSources(const QString &executable, const QStringList &arguments);

} // namespace EmbeddedScripts

} // namespace orv
