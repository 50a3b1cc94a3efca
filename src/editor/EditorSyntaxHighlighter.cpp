/*
 * Turns source text into coloured spans by regular expressions, and gives each colour role its
 * light or dark colour. Every language has an ordered rule list, and the lists are built together
 * on first use. spans gathers the matches rule by rule, on several threads for a long text, paints
 * them in rule order into an array with one role per character, and reads the runs of equal role
 * back out. Thread timing therefore cannot change the result, and the spans come out sorted and
 * without overlap.
 */
#include "editor/EditorSyntaxHighlighter.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

using Role = EditorColorRole;
using Opt = QRegularExpression::PatternOption;

// Below this many characters the rules run one after another: starting threads would
// cost more than it gives.
constexpr qsizetype kParallelFrom = 64 * 1024;

// The whole match takes the role; the capture groups in the patterns select no colour of their
// own.
struct HighlightRule {
    QRegularExpression regex;
    Role role;
};

HighlightRule makeRule(const QString &pattern, Role role, QRegularExpression::PatternOptions options = {})
{
    // Unicode properties: \s, \d, \b and \w as the patterns were written for.
    QRegularExpression re(pattern, options | Opt::UseUnicodePropertiesOption);
    // Compiles the pattern now, while the table is built, rather than during the first matches on
    // the worker threads.
    re.optimize();
    return HighlightRule{re, role};
}

// A backslash is taken together with the next character, so an escaped quote does not end the
// string: "a\"b" is one match. These constants are set at program start and read on the first
// rulesFor call, so spans must not be called from a static initialiser in another file.
const QString kDoubleQuoted = uR"("(\\.|[^"\\])*")"_s;
const QString kSingleQuoted = uR"('(\\.|[^'\\])*')"_s;
// The word boundaries keep out digits inside names: x2 does not match, while 3.14 matches as one
// number.
const QString kNumber = uR"(\b\d+(\.\d+)?\b)"_s;
// The lazy *? stops at the first closing mark, so two comments on one line stay two matches and
// the code between them is left alone.
const QString kBlockComment = uR"(/\*[\s\S]*?\*/)"_s;
const QString kLineComment = uR"(//[^\n]*)"_s;
const QString kHashComment = uR"(#[^\n]*)"_s;
// Goes by spelling alone: a word that starts with an ASCII capital counts as a type.
const QString kTypeName = uR"(\b([A-Z][A-Za-z0-9_]*)\b)"_s;

// The order within a list sets priority, because a later rule paints over an earlier one where
// they overlap. Moving a rule can change the colours even though the matches stay the same.
std::vector<HighlightRule> makeRules(EditorLanguage language)
{
    const auto dot = Opt::DotMatchesEverythingOption;
    // Lets ^ match at each line start; without it the Markdown heading and YAML key rules would
    // match at the start of the text alone.
    const auto lines = Opt::MultilineOption;
    switch (language) {
    case EditorLanguage::plainText:
        return {};
    case EditorLanguage::swift:
        return {makeRule(kBlockComment, Role::comment, dot), makeRule(kLineComment, Role::comment), makeRule(kDoubleQuoted, Role::string),
                makeRule(kNumber, Role::number),
                makeRule(uR"(\b(import|let|var|func|class|struct|enum|protocol|extension|if|else|guard|return|for|while|switch|case|default|break|continue|do|try|catch|throw|throws|init|deinit|self|Self|super|public|private|internal|fileprivate|open|static|final|override|in|as|is|where|nil|true|false|async|await|actor|@objc|@available)\b)"_s,
                     Role::keyword),
                makeRule(kTypeName, Role::type)};
    case EditorLanguage::javascript:
    case EditorLanguage::typescript:
        return {makeRule(kBlockComment, Role::comment, dot), makeRule(kLineComment, Role::comment), makeRule(kDoubleQuoted, Role::string),
                makeRule(kSingleQuoted, Role::string), makeRule(kNumber, Role::number),
                makeRule(uR"(\b(const|let|var|function|class|extends|new|return|if|else|for|while|do|switch|case|default|break|continue|try|catch|finally|throw|async|await|import|export|from|as|default|null|undefined|true|false|this|super|typeof|instanceof|in|of|interface|type|enum|public|private|protected|readonly|static|abstract)\b)"_s,
                     Role::keyword)};
    case EditorLanguage::json:
        return {makeRule(kDoubleQuoted, Role::string), makeRule(kNumber, Role::number), makeRule(uR"(\b(true|false|null)\b)"_s, Role::keyword)};
    case EditorLanguage::markdown:
        return {makeRule(uR"(^#{1,6}[^\n]*)"_s, Role::keyword, lines), makeRule(uR"(\*\*[^*]+\*\*)"_s, Role::type),
                makeRule(uR"(`[^`]+`)"_s, Role::string), makeRule(uR"(```[\s\S]*?```)"_s, Role::string, dot),
                makeRule(uR"(\[[^\]]+\]\([^)]+\))"_s, Role::number)};
    case EditorLanguage::python:
        return {makeRule(kHashComment, Role::comment), makeRule(kDoubleQuoted, Role::string), makeRule(kSingleQuoted, Role::string), makeRule(kNumber, Role::number),
                makeRule(uR"(\b(def|class|import|from|as|if|elif|else|for|while|try|except|finally|with|return|yield|pass|break|continue|raise|in|not|and|or|is|None|True|False|self|cls|lambda|global|nonlocal|async|await)\b)"_s,
                     Role::keyword)};
    case EditorLanguage::shell:
        return {makeRule(kHashComment, Role::comment), makeRule(kDoubleQuoted, Role::string), makeRule(kSingleQuoted, Role::string), makeRule(kNumber, Role::number),
                makeRule(uR"(\b(if|then|else|elif|fi|for|while|do|done|case|esac|function|return|in|export|local|readonly|set|unset|echo|printf|cd|exit)\b)"_s,
                     Role::keyword),
                makeRule(uR"(\$\{?[A-Za-z_][A-Za-z0-9_]*\}?)"_s, Role::type)};
    case EditorLanguage::yaml:
        return {makeRule(kHashComment, Role::comment), makeRule(uR"(^\s*[A-Za-z0-9_\-]+:)"_s, Role::keyword, lines),
                makeRule(kDoubleQuoted, Role::string), makeRule(kSingleQuoted, Role::string), makeRule(kNumber, Role::number),
                makeRule(uR"(\b(true|false|null|~)\b)"_s, Role::type)};
    case EditorLanguage::xml:
    case EditorLanguage::html:
        // Strings come last so that a word with "=" inside an attribute value, as in a="b=c", is
        // repainted as string instead of keeping the attribute colour.
        return {makeRule(uR"(<!--[\s\S]*?-->)"_s, Role::comment, dot), makeRule(uR"(</?[A-Za-z][A-Za-z0-9_:-]*)"_s, Role::keyword),
                makeRule(uR"(\b[A-Za-z_:][A-Za-z0-9_:.-]*=)"_s, Role::type), makeRule(kDoubleQuoted, Role::string)};
    case EditorLanguage::css:
        // For #123456 the number rule paints the six digits first; the hash rule comes last and
        // repaints all seven characters.
        return {makeRule(kBlockComment, Role::comment, dot), makeRule(uR"([a-z-]+\s*:)"_s, Role::type), makeRule(kDoubleQuoted, Role::string),
                makeRule(kNumber, Role::number), makeRule(uR"(#[A-Fa-f0-9]{3,8}\b)"_s, Role::keyword)};
    case EditorLanguage::sql:
        // The keyword rule ignores case, so select and SELECT are coloured alike.
        return {makeRule(kLineComment, Role::comment), makeRule(kBlockComment, Role::comment, dot), makeRule(kDoubleQuoted, Role::string),
                makeRule(kSingleQuoted, Role::string), makeRule(kNumber, Role::number),
                makeRule(uR"(\b(SELECT|FROM|WHERE|INSERT|INTO|VALUES|UPDATE|SET|DELETE|JOIN|LEFT|RIGHT|INNER|OUTER|ON|GROUP|BY|ORDER|HAVING|LIMIT|OFFSET|CREATE|TABLE|DROP|ALTER|INDEX|UNION|AS|AND|OR|NOT|NULL|TRUE|FALSE|DISTINCT|COUNT|SUM|AVG|MIN|MAX)\b)"_s,
                     Role::keyword, Opt::CaseInsensitiveOption)};
    case EditorLanguage::ruby:
        return {makeRule(kHashComment, Role::comment), makeRule(kDoubleQuoted, Role::string), makeRule(kSingleQuoted, Role::string), makeRule(kNumber, Role::number),
                makeRule(uR"(\b(def|end|class|module|if|elsif|else|unless|while|until|do|begin|rescue|ensure|return|yield|require|require_relative|attr_accessor|attr_reader|attr_writer|true|false|nil|self|super|in|when|case|then|and|or|not)\b)"_s,
                     Role::keyword)};
    case EditorLanguage::go:
        return {makeRule(kBlockComment, Role::comment, dot), makeRule(kLineComment, Role::comment), makeRule(kDoubleQuoted, Role::string),
                makeRule(kNumber, Role::number),
                makeRule(uR"(\b(package|import|func|var|const|type|struct|interface|map|chan|go|defer|select|return|if|else|for|range|switch|case|default|break|continue|fallthrough|goto|nil|true|false|iota)\b)"_s,
                     Role::keyword)};
    case EditorLanguage::rust:
        return {makeRule(kBlockComment, Role::comment, dot), makeRule(kLineComment, Role::comment), makeRule(kDoubleQuoted, Role::string),
                makeRule(kNumber, Role::number),
                makeRule(uR"(\b(fn|let|mut|const|static|struct|enum|trait|impl|use|mod|pub|crate|self|Self|super|if|else|match|loop|while|for|in|return|break|continue|move|as|where|async|await|unsafe|true|false|ref|dyn)\b)"_s,
                     Role::keyword),
                makeRule(kTypeName, Role::type)};
    case EditorLanguage::kotlin:
    case EditorLanguage::java:
        return {makeRule(kBlockComment, Role::comment, dot), makeRule(kLineComment, Role::comment), makeRule(kDoubleQuoted, Role::string),
                makeRule(kNumber, Role::number),
                makeRule(uR"(\b(class|interface|object|fun|val|var|public|private|protected|internal|abstract|final|open|override|static|return|if|else|when|for|while|do|try|catch|finally|throw|throws|new|this|super|null|true|false|import|package|extends|implements|in|is|as)\b)"_s,
                     Role::keyword),
                makeRule(kTypeName, Role::type)};
    }
    return {};
}

const std::vector<HighlightRule> &rulesFor(EditorLanguage language)
{
    // Compiled once per language; a compiled expression is safe to share between threads.
    static const std::vector<std::vector<HighlightRule>> all = [] {
        std::vector<std::vector<HighlightRule>> v;
        // Enum values serve as indexes here and in the lookup below, so the languages must run
        // from 0 without gaps and java must stay last. One added after it would be looked up past
        // the end of the vector.
        for (int i = 0; i <= int(EditorLanguage::java); ++i)
            v.push_back(makeRules(EditorLanguage(i)));
        return v;
    }();
    return all[size_t(language)];
}

} // namespace

// Positions and lengths count UTF-16 units, as QString does. Base text gets no span, so a gap
// between spans means the default colour. Empty, plain or over-long text gives an empty list.
std::vector<EditorColorSpan> EditorSyntaxHighlighter::spans(const QString &text, EditorLanguage language)
{
    const qsizetype n = text.size();
    if (n < 1 || language == EditorLanguage::plainText || n > kMaxColouredLength)
        return {};
    const std::vector<HighlightRule> &rules = rulesFor(language);
    // Each rule matches the whole text on its own, so the rules run side by side on a
    // long text; their matches are painted afterwards in rule order, later over earlier.
    std::vector<std::vector<std::pair<qsizetype, qsizetype>>> matches(rules.size());
    // Each k writes to its own vector and matches already has its full size, so the threads need
    // no lock. An invalid pattern gives no matches and the other rules still run.
    const auto collect = [&](size_t k) {
        const HighlightRule &r = rules[k];
        if (!r.regex.isValid())
            return;
        auto it = r.regex.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype start = m.capturedStart(0);
            const qsizetype end = m.capturedEnd(0);
            if (start >= 0 && end > start)
                matches[k].emplace_back(start, end);
        }
    };
    // The calling thread counts as a worker. Below kParallelFrom the value is 1 and no thread
    // starts; with 7 rules and 4 cores it is 4, so three helpers start. More workers than rules
    // would find nothing to do.
    const size_t workers = n < kParallelFrom ? 1 : std::min<size_t>(rules.size(), size_t(std::max(1, QThread::idealThreadCount())));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // The atomic next++ hands out each rule index once, so while one worker is busy with a
        // slow pattern the others take the remaining rules. A worker stops at its first index past
        // the end.
        for (size_t k = next++; k < rules.size(); k = next++)
            collect(k);
    };
    std::vector<std::thread> helpers;
    for (size_t w = 1; w < workers; ++w)
        helpers.emplace_back(work);
    // The caller takes rules too; with one worker this call does the whole job.
    work();
    // Joining must come before the painting and before the return: the helpers use locals of this
    // function by reference, and their matches are complete once they have ended.
    for (std::thread &helper : helpers)
        helper.join();
    std::vector<Role> roles(size_t(n), Role::base);
    // Runs on one thread in rule order, whichever rule finished matching first.
    for (size_t k = 0; k < rules.size(); ++k)
        for (const auto &[start, end] : matches[k])
            std::fill(roles.begin() + start, roles.begin() + end, rules[k].role);
    // Counted first, so the list is allocated once: growing it by doubling cost more
    // than the matching on a file of short, busy lines.
    size_t count = 0;
    // Adds one at the start of each coloured run. The roles base, keyword, keyword, string, base,
    // string count 3, at indexes 1, 3 and 5.
    for (qsizetype i = 0; i < n; ++i)
        count += roles[size_t(i)] != Role::base && (i == 0 || roles[size_t(i - 1)] != roles[size_t(i)]);
    std::vector<EditorColorSpan> out;
    out.reserve(count);
    qsizetype i = 0;
    while (i < n) {
        const Role role = roles[size_t(i)];
        // j starts past i, so each turn moves on by at least one character. Touching matches of
        // the same role join into one span, because just the painted roles are compared.
        qsizetype j = i + 1;
        while (j < n && roles[size_t(j)] == role)
            ++j;
        if (role != Role::base)
            out.push_back({i, j - i, role});
        i = j;
    }
    return out;
}

QColor EditorSyntaxHighlighter::colorFor(EditorColorRole role, bool dark)
{
    switch (role) {
    case Role::comment:
        return dark ? QColor(48, 209, 88) : QColor(40, 167, 69);
    case Role::string:
        return dark ? QColor(255, 69, 58) : QColor(215, 58, 73);
    case Role::number:
        return dark ? QColor(10, 132, 255) : QColor(0, 102, 204);
    case Role::keyword:
        return dark ? QColor(191, 90, 242) : QColor(136, 57, 239);
    case Role::type:
        return dark ? QColor(64, 200, 224) : QColor(0, 130, 153);
    case Role::base:
        break;
    }
    // The base role ends up here, as would a value outside the enum. These are the text colours of
    // the preview page as well: 29, 29, 31 is #1d1d1f and 232, 232, 234 is #e8e8ea, so a change
    // here needs one in the palettes to keep them equal.
    return dark ? QColor(232, 232, 234) : QColor(29, 29, 31);
}

} // namespace orv
