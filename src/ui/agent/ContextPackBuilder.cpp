/*
 * Gathers text from files, git and the terminal into titled sections, in a fixed order: objective,
 * acceptance, folder, rules, files, diff, commands. In build() each section goes through one local
 * function, which trims it, drops it when empty, masks secrets and records the kinds found. The
 * sources fail softly: readText() and runGitDiff() return none, and build() then leaves the part
 * out or notes the gap.
 */
#include "ui/agent/ContextPackBuilder.h"

#include "safety/SecretRedactor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The limit counts UTF-16 units and excludes the marker: with a limit of 20000, a text of 20001
// keeps 20000 and gains the marker line.
QString cut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(limit) + u"\n… (cortado)"_s;
}

// A block without an exit code is neither success nor failure. A code of 0 reads "ok", and 127
// reads "exit 127".
QString verdict(const TerminalBlock &block)
{
    if (!block.exitCode)
        return u"sem veredito"_s;
    return *block.exitCode == 0 ? u"ok"_s : u"exit "_s + QString::number(*block.exitCode);
}

} // namespace

QString ContextPack::markdown() const
{
    QStringList parts;
    for (const Section &section : sections)
        parts << u"## "_s + section.title + u"\n\n"_s + section.body;
    return parts.join(u"\n\n"_s);
}

std::optional<QString> ContextPackBuilder::readText(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // UTF-8 text has no use for NUL, so one such byte marks the file as binary. UTF-16 files with
    // Latin text are turned away here too.
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works lazily: the bytes are decoded on conversion to QString, so hasError()
    // means something only after this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> ContextPackBuilder::runGitDiff(const QString &directory)
{
    QProcess git;
    git.setWorkingDirectory(directory);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    // Together with the null input device this keeps git from waiting for an answer nobody can
    // give.
    env.insert(u"GIT_TERMINAL_PROMPT"_s, u"0"_s);
    git.setProcessEnvironment(env);
    git.setStandardInputFile(QProcess::nullDevice());
    git.start(u"git"_s, {u"--no-pager"_s, u"diff"_s, u"--no-color"_s});
    if (!git.waitForStarted(5000))
        return std::nullopt;
    // With the start and the wait after kill(), the call can block for about 36 seconds (5 + 30 +
    // 1).
    if (!git.waitForFinished(30000)) {
        git.kill();
        git.waitForFinished(1000);
        return std::nullopt;
    }
    // The exit code is valid only after a normal exit, hence the status is tested first. An
    // unchanged tree is a success with empty text, not none.
    if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(git.readAllStandardOutput());
}

ContextPack ContextPackBuilder::build(const QString &directory, const ContextPackOptions &options,
                                      const QList<TerminalBlock> &recentCommands, const GitDiff &gitDiff)
{
    ContextPack pack;
    QSet<QString> kinds;
    // The single way into the pack. The size is taken after masking, so it describes the text that
    // is handed on, not the source.
    const auto add = [&](const QString &title, const QString &body) {
        const QString trimmed = body.trimmed();
        if (trimmed.isEmpty())
            return;
        SecretRedactor::Result redacted = SecretRedactor::redact(trimmed);
        for (const QString &kind : std::as_const(redacted.kinds))
            kinds.insert(kind);
        pack.sections.append({title, redacted.text, redacted.text.size()});
    };

    // An objective of blanks only is left out; an empty one says so.
    if (options.objective.isEmpty())
        add(u"Objetivo"_s, u"não definido"_s);
    else
        add(u"Objetivo"_s, options.objective);
    add(u"Critérios de aceite"_s, options.acceptance);
    add(u"Onde"_s, u'`' + directory + u'`');

    if (options.includeProjectRules) {
        QStringList parts;
        for (const QString &name : {u"AGENTS.md"_s, u"CLAUDE.md"_s, u".cursorrules"_s, u"CONTRIBUTING.md"_s}) {
            // Files that are missing or unreadable are passed over without a note. Each is limited
            // to 6000 characters, with no marker where it was cut.
            if (const auto text = readText(QDir(directory).filePath(name)))
                parts << u"### "_s + name + u"\n\n"_s + text->left(6000);
        }
        add(u"Regras do projeto"_s, parts.join(u"\n\n"_s));
    }

    if (!options.selectedFiles.isEmpty()) {
        QStringList parts;
        for (const QString &path : options.selectedFiles) {
            const QFileInfo info(path);
            const QString heading = u"### "_s + info.fileName();
            // The suffix becomes the language of the code fence, so main.cpp opens with "cpp". An
            // unreadable file keeps its heading and a note, because the user chose it and should
            // see that its content is absent.
            if (const auto text = readText(path))
                parts << heading + u"\n\n```"_s + info.suffix() + u'\n' + cut(*text, 20000) + u"\n```"_s;
            else
                parts << heading + u"\n\n_(não foi possível ler como texto)_"_s;
        }
        add(u"Arquivos"_s, parts.join(u"\n\n"_s));
    }

    if (options.includeGitDiff) {
        const std::optional<QString> diff = gitDiff ? gitDiff(directory) : runGitDiff(directory);
        // Emptiness has to be tested before the fence is added; the fenced text is never empty, so
        // add() could not drop it.
        if (diff && !diff->isEmpty())
            add(u"Diff atual"_s, u"```diff\n"_s + cut(*diff, 40000) + u"\n```"_s);
    }

    if (options.includeRecentCommands && !recentCommands.isEmpty()) {
        QStringList lines;
        // The last 12 commands, oldest first: 30 commands start at index 18. With 5 the difference
        // is -7, and max() raises it to 0.
        for (const TerminalBlock &block : recentCommands.mid(std::max<qsizetype>(0, recentCommands.size() - 12))) {
            lines << u"- `"_s + block.command + u"` → "_s + verdict(block);
            // Output is quoted only for commands known to have failed.
            if (!block.exitCode || *block.exitCode == 0)
                continue;
            QStringList outputLines;
            for (const QString &line : block.output.split(u'\n')) {
                if (!line.trimmed().isEmpty())
                    outputLines << line;
            }
            if (outputLines.isEmpty())
                continue;
            lines << u"  ```"_s;
            // The last six non-blank lines, or fewer if there are not that many.
            lines << outputLines.mid(std::max<qsizetype>(0, outputLines.size() - 6));
            lines << u"  ```"_s;
        }
        add(u"Comandos e erros recentes"_s, lines.join(u'\n'));
    }

    // A QSet has no fixed order, so the kinds are sorted to give the same list on each run.
    pack.redactedSecrets = QStringList(kinds.begin(), kinds.end());
    pack.redactedSecrets.sort();
    return pack;
}

} // namespace orv
