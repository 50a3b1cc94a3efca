/*
 * Assembles a Markdown document about a task from its objective, project rules, chosen files, the
 * current diff and recent commands. build() gathers each part in a fixed order and hands it to
 * PackWriter, which drops empty bodies, redacts secrets and records the size. Unreadable input and
 * a failed diff never abort the pack; they leave a note or no section. markdown() later joins the
 * finished sections.
 */
#include "agent/ContextPackBuilder.h"
#include "git/GitRunner.h"

#include "models/CommandOutput.h"
#include "platform/Graphemes.h"
#include "safety/SecretRedactor.h"
#include "terminal/TerminalBlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace orv {

using namespace Qt::StringLiterals;

QString ContextPack::markdown() const
{
    QStringList parts;
    for (const Section &section : sections)
        parts.append(u"## "_s + section.title + u"\n\n"_s + section.body);
    return parts.join(u"\n\n"_s);
}

namespace ContextPackBuilder {

namespace {

// Nothing is returned for a file that cannot be opened or is not text; an empty file gives an
// empty string.
std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(file.readAll());
    // A NUL byte is valid UTF-8 yet says binary: it has no place in a Markdown document.
    if (utf8.hasError() || text.contains(QChar(u'\0')))
        return std::nullopt;
    return text;
}

// The limit counts graphemes, so a cut never splits a visible character. The mark comes on top of
// the limit.
QString cutWithMark(const QString &text, qsizetype limit)
{
    if (Graphemes::count(text) <= limit)
        return text;
    return Graphemes::prefix(text, limit) + u"\n… (cortado)"_s;
}

// Sections reach the pack only through add(), so each body passes the redactor. Titles are stored
// as given.
class PackWriter {
public:
    void add(const QString &title, const QString &body)
    {
        const QString trimmed = body.trimmed();
        if (trimmed.isEmpty())
            return;
        const SecretRedactor::Result redacted = SecretRedactor::redact(trimmed);
        for (const QString &kind : redacted.kinds)
            m_kinds.insert(kind);
        // The size is that of the redacted text, the one that ends up in the document.
        m_pack.sections.append({title, redacted.text, Graphemes::count(redacted.text)});
    }

    // Moves the pack out, so it is called once, after the last add().
    ContextPack finish()
    {
        m_pack.redactedSecrets = QStringList(m_kinds.cbegin(), m_kinds.cend());
        // A set has no fixed order; sorting gives the same list for the same kinds.
        m_pack.redactedSecrets.sort();
        return std::move(m_pack);
    }

private:
    ContextPack m_pack;
    QSet<QString> m_kinds;
};

// A read of the folder's repository, through the git runner: the repository's
// textconv, filters, fsmonitor and hooks never start for it.
CommandOutput runGitDiff(const QString &directory, const CancellationToken &cancel)
{
    GitRunOptions options;
    options.timeout = std::chrono::seconds(30);
    options.cancel = cancel;
    CommandOutput output;
    output.command = u"git diff"_s;
    const auto diff = GitRunner::runRaw(directory, {u"diff"_s}, options);
    if (!diff) {
        // A failure must not look like success to build(), so an error that carries exit code 0 is
        // raised to 1. A git that never started gives -1.
        output.exitCode = diff.error().kind == GitError::Kind::launchFailed ? -1 : std::max(1, diff.error().exitCode);
        output.stderrText = diff.error().message;
        return output;
    }
    output.exitCode = 0;
    // Unlike readUtf8(), invalid bytes are replaced rather than refused, so a diff of a file in
    // another encoding is still shown.
    output.stdoutText = QString::fromUtf8(diff->standardOutput);
    return output;
}

QString recentCommandsBody(const QList<TerminalBlock> &blocks)
{
    QStringList entries;
    // Keeps the last 12 blocks, oldest first: with 15 the walk starts at index 3, with fewer than
    // 12 at 0.
    for (const TerminalBlock &block : blocks.mid(std::max<qsizetype>(0, blocks.size() - 12))) {
        QString verdict = u"sem veredito"_s;
        if (block.exitCode)
            verdict = *block.exitCode == 0 ? u"ok"_s : u"exit "_s + QString::number(*block.exitCode);
        entries.append(u"- `"_s + block.command + u"` → "_s + verdict);
        // Only failed commands carry output, limited to its last 6 lines that are not empty.
        if (block.exitCode && *block.exitCode != 0 && !block.output.isEmpty()) {
            // \R takes CRLF as one line break.
            QStringList lines = block.output.split(QRegularExpression(u"\\R"_s), Qt::SkipEmptyParts);
            lines = lines.mid(std::max<qsizetype>(0, lines.size() - 6));
            if (!lines.isEmpty())
                entries.append(u"  ```\n"_s + lines.join(u'\n') + u"\n  ```"_s);
        }
    }
    return entries.join(u'\n');
}

} // namespace

ContextPack build(const QString &directory, const ContextPackOptions &options,
                  const QList<TerminalBlock> &recentCommands, const CancellationToken &cancel,
                  const DiffRunner &runDiff)
{
    PackWriter pack;
    // The placeholder keeps this section present without an objective, whereas empty acceptance
    // criteria below simply give no section.
    pack.add(u"Objetivo"_s, options.objective.isEmpty() ? u"não definido"_s : options.objective);
    pack.add(u"Critérios de aceite"_s, options.acceptance);
    pack.add(u"Onde"_s, u'`' + directory + u'`');

    if (options.includeProjectRules) {
        QStringList parts;
        for (const char *name : {"AGENTS.md", "CLAUDE.md", ".cursorrules", "CONTRIBUTING.md"}) {
            const QString fileName = QString::fromLatin1(name);
            // Files that are missing or not text are skipped, and each one is cut to 6000
            // characters without a mark. If none is found the joined body is empty and add() drops
            // the section.
            if (const std::optional<QString> text = readUtf8(QDir(directory).filePath(fileName)))
                parts.append(u"### "_s + fileName + u"\n\n"_s + Graphemes::prefix(*text, 6000));
        }
        pack.add(u"Regras do projeto"_s, parts.join(u"\n\n"_s));
    }

    if (!options.selectedFiles.isEmpty()) {
        QStringList parts;
        for (const QString &path : options.selectedFiles) {
            const QFileInfo info(path);
            const std::optional<QString> text = readUtf8(path);
            // A file the user selected is still named when it cannot be read, so its absence from
            // the pack is visible.
            if (!text) {
                parts.append(u"### "_s + info.fileName() + u"\n\n_(não foi possível ler como texto)_"_s);
                continue;
            }
            parts.append(u"### "_s + info.fileName() + u"\n\n```"_s + info.suffix() + u'\n' +
                         cutWithMark(*text, 20000) + u"\n```"_s);
        }
        pack.add(u"Arquivos"_s, parts.join(u"\n\n"_s));
    }

    // Cancelling before this point skips the diff, but the pack is still completed with the other
    // sections.
    if (options.includeGitDiff && !cancel.isCancelled()) {
        // A runner passed by the caller takes the place of the built-in one.
        const CommandOutput diff = runDiff ? runDiff(directory, cancel) : runGitDiff(directory, cancel);
        // A failed, timed out or empty diff leaves no section and no message in the pack.
        if (diff.exitCode == 0 && !diff.timedOut && !diff.stdoutText.isEmpty())
            pack.add(u"Diff atual"_s, u"```diff\n"_s + cutWithMark(diff.stdoutText, 40000) + u"\n```"_s);
    }

    if (options.includeRecentCommands && !recentCommands.isEmpty())
        pack.add(u"Comandos e erros recentes"_s, recentCommandsBody(recentCommands));

    return pack.finish();
}

} // namespace ContextPackBuilder

} // namespace orv
