// libFuzzer entry point of the shell command parser and the risk classifier that reads
// through it. Besides "no crash, no hang, no sanitizer report" it checks what must hold
// for any line:
//  - the reading is deterministic and every command has a trimmed, non-empty raw text;
//  - without continued lines, every top-level command's raw text is a piece of the line;
//  - words quoted the way the application quotes them come back unchanged: the input,
//    cut at NUL bytes into words, single-quoted and joined, reads as one command whose
//    executable and arguments are those words.
#include "safety/RiskClassifier.h"
#include "safety/ShellCommandParser.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

using namespace orv;

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

QString singleQuoted(const QString &word)
{
    QString out = QStringLiteral("'");
    for (QChar c : word) {
        if (c == u'\'')
            out += QStringLiteral("'\\''");
        else
            out += c;
    }
    return out + u'\'';
}

QString lastPathComponent(const QString &word)
{
    if (word.contains(u' ') || word.contains(u'\t') || word.contains(u'\n'))
        return word;
    qsizetype end = word.size();
    while (end > 1 && word[end - 1] == u'/')
        --end;
    if (end == 1 && word[0] == u'/')
        return QStringLiteral("/");
    const qsizetype slash = end > 0 ? word.lastIndexOf(u'/', end - 1) : -1;
    return word.mid(slash + 1, end - slash - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const ParsedLine first = ShellCommandParser::parse(line);
    const ParsedLine second = ShellCommandParser::parse(line);
    require(first.commands == second.commands && first.pipelines == second.pipelines, "deterministic");
    for (const ParsedCommand &c : first.commands) {
        require(!c.raw.isEmpty(), "raw text is never empty");
        require(c.raw == c.raw.trimmed(), "raw text is trimmed");
    }
    if (!line.contains(QStringLiteral("\\\n"))) {
        for (const QList<ParsedCommand> &pipeline : first.pipelines) {
            for (const ParsedCommand &c : pipeline)
                require(line.contains(c.raw), "top-level raw text is a piece of the line");
        }
    }
    (void)RiskClassifier().classify(line);

    // Round trip of quoted words.
    QStringList words = line.split(QChar(u'\0'));
    if (words.size() > 64)
        words = words.mid(0, 64);
    QStringList quoted;
    for (const QString &w : std::as_const(words))
        quoted.append(singleQuoted(w));
    const QString joined = quoted.join(u' ');
    const QList<QList<ParsedCommand>> pipelines = ShellCommandParser::pipelines(joined);
    require(pipelines.size() == 1 && pipelines.first().size() == 1, "quoted words are one command");
    const ParsedCommand &c = pipelines.first().first();
    require(c.executable == lastPathComponent(words.first()), "quoted command word comes back");
    require(c.arguments == words.mid(1), "quoted arguments come back");
    require(c.redirections.isEmpty(), "quoted words hold no redirection");
    return 0;
}
