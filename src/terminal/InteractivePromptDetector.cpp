/*
 * Looks only at the end of the output: it cuts off a tail, splits it into lines and walks them
 * backwards to the last one that isn't blank. That single line is tested against a list of regular
 * expressions, and the first match returns it trimmed. The only lasting state is the compiled
 * list, built on first use and not changed afterwards.
 */
#include "terminal/InteractivePromptDetector.h"

#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "terminal/PlainText.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace orv::InteractivePromptDetector {

namespace {

constexpr qsizetype kTailCharacters = 400;

const QList<QRegularExpression> &patterns()
{
    static const QList<QRegularExpression> list = [] {
        // In testing order; case and line behaviour come only from the inline flags.
        static const char16_t *const sources[] = {
            uR"(\[y/n\]\s*$)",
            uR"(\[Y/n\]\s*$)",
            uR"(\[y/N\]\s*$)",
            uR"(\(y/n\)\s*[:?]?\s*$)",
            uR"(\(yes/no\)\s*[:?]?\s*$)",
            uR"((?i)\bpassword\s*(for [^:]+)?:\s*$)",
            uR"((?i)\bpassphrase[^:]*:\s*$)",
            uR"((?i)\bdo you want to .*\?\s*$)",
            uR"((?i)\bare you sure[^\n]*\?\s*$)",
            uR"((?i)\bcontinue\?\s*$)",
            uR"((?i)\bproceed\?\s*$)",
            uR"((?i)\boverwrite[^\n]*\?\s*$)",
            uR"((?i)press (enter|return|any key)[^\n]*$)",
            uR"((?i)\benter (a |the )?(value|name|number)[^\n]*:\s*$)",
            uR"(^>>> $)",
            uR"(^\.\.\. $)",
            uR"((?m)^\?\s+\S[^\n]*$)",
        };
        QList<QRegularExpression> out;
        for (const char16_t *source : sources) {
            QRegularExpression regex(QString::fromUtf16(source));
            if (!regex.isValid()) {
                qCWarning(OrvLog::terminal, "Prompt pattern left out: %s", qUtf8Printable(regex.errorString()));
                continue;
            }
            // Compiles the pattern now, while the list is being built, instead of during a later
            // match.
            regex.optimize();
            out.append(std::move(regex));
        }
        return out;
    }();
    return list;
}

} // namespace

std::optional<QString> question(const QString &output)
{
    // A cluster is rarely longer than a few units; cutting first keeps the boundary
    // search short when the caller hands in a long text.
    const QString window = output.size() > kTailCharacters * 8 ? output.right(kTailCharacters * 8) : output;
    // The cut can fall inside a line, so a last line longer than the tail is tested and returned
    // without its beginning.
    QString tail = Graphemes::suffix(window, kTailCharacters);
    if (tail.trimmed().isEmpty())
        return std::nullopt;
    // Trimming below takes only spaces and tabs, so a leftover "\r" would make an empty line count
    // as text and end the search there.
    tail.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList pieces = tail.split(u'\n');
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        const QStringView trimmed = PlainText::trimmedOfSpacesAndTabs(*it);
        if (trimmed.isEmpty())
            continue;
        // The line is tested before trimming: ">>> " and "... " need their space.
        for (const QRegularExpression &regex : patterns()) {
            if (regex.match(*it).hasMatch())
                return trimmed.toString();
        }
        // The last non-blank line alone decides: for "Password:\nok" only "ok" is tested, and the
        // earlier prompt is not reported.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace orv::InteractivePromptDetector
