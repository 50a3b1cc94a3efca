/*
 * Gathers readable text from another program's accessibility tree and cuts it to a character
 * budget around a selection. capture() prefers the value of the focused field and falls back to
 * walking the document around it; conversationThread() builds on windowText(), which tries the web
 * area first and adds the whole window when that gives little. Walked pieces go through joined(),
 * then around() or a plain cut at the end. Budgets count graphemes, while positions inside a
 * string are QString indexes, so the two must not be mixed.
 */
#include "quickassist/SurroundingContext.h"

#include "platform/Graphemes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <deque>

namespace orv::SurroundingContext {

namespace {

constexpr int kMaxDepth = 47;
constexpr int kMaxNodes = 2500;
constexpr qsizetype kMaxChars = 80000;
constexpr int kProbe = 40;
constexpr int kClimb = 12;
constexpr int kWebSearchNodes = 220;
constexpr int kWebSearchLevels = 9;
constexpr auto kWebSearchTime = std::chrono::milliseconds(500);
constexpr qsizetype kWebTextEnough = 120;

// Limits shared by the collect() calls of one read. The clock starts when the object is created,
// and a second collect() with the same Walk gets only what the first left over.
struct Walk {
    QDeadlineTimer stop{std::chrono::milliseconds(1200)};
    int nodes = 0;
    qsizetype chars = 0;
};

// Returns nothing for a role not listed here, which makes collect() descend into the children
// instead. Headings and links fall back to the accessible name when they have no text.
std::optional<QString> textValue(AtSpiReader &reader, const AtSpiReader::Element &e)
{
    const auto role = reader.role(e);
    if (!role)
        return std::nullopt;
    if (*role == u"AXStaticText" || *role == u"AXTextArea" || *role == u"AXTextField")
        return reader.text(e);
    if (*role == u"AXHeading") {
        const auto t = reader.text(e) ? reader.text(e) : reader.name(e);
        return t ? std::optional(QStringLiteral("## ") + *t) : std::nullopt;
    }
    if (*role == u"AXLink")
        return reader.text(e) ? reader.text(e) : reader.name(e);
    return std::nullopt;
}

// Walks depth-first, so the pieces land in `parts` in tree order. Running out of elements,
// characters or time ends the whole walk, while too much depth ends only that branch; what was
// gathered stays usable. Characters are checked between elements, so the last piece is added whole
// and can overshoot the limit.
void collect(AtSpiReader &reader, const AtSpiReader::Element &e, int depth, Walk &walk, QStringList &parts)
{
    if (depth > kMaxDepth || walk.nodes > kMaxNodes - 1 || walk.chars > kMaxChars - 1 || walk.stop.hasExpired())
        return;
    ++walk.nodes;
    if (const auto t = textValue(reader, e); t && !t->trimmed().isEmpty()) {
        parts.append(*t);
        walk.chars += Graphemes::count(*t);
        // An element that gave text is not descended into, as its children could repeat the same
        // words.
        return;
    }
    const auto kids = reader.children(e);
    if (!kids)
        return;
    for (const auto &child : *kids) {
        collect(reader, child, depth + 1, walk, parts);
        if (walk.nodes >= kMaxNodes || walk.chars > kMaxChars - 1 || walk.stop.hasExpired())
            break;
    }
}

QString joined(const QStringList &parts)
{
    static const QRegularExpression runs(QStringLiteral("\n{3,}"));
    return parts.join(u'\n').replace(runs, QStringLiteral("\n\n")).trimmed();
}

// Falls back to the first window listed, so that a program marking none as active can still be
// read.
std::optional<AtSpiReader::Element> activeWindowOf(AtSpiReader &reader, const AtSpiReader::Element &app)
{
    const auto windows = reader.children(app);
    if (!windows || windows->isEmpty())
        return std::nullopt;
    for (const auto &w : *windows) {
        if (reader.isActive(w))
            return w;
    }
    return windows->first();
}

// Tests `from` itself and then up to 12 ancestors.
std::optional<AtSpiReader::Element> climbToWebArea(AtSpiReader &reader, const AtSpiReader::Element &from)
{
    std::optional<AtSpiReader::Element> e = from;
    for (int i = 0; e && i <= kClimb; ++i) {
        if (reader.role(*e) == QStringLiteral("AXWebArea"))
            return e;
        e = reader.parent(*e);
    }
    return std::nullopt;
}

// Picks where capture() starts its walk: the nearest web area among up to 12 ancestors, else the
// fourth ancestor, which takes in neighbouring text without reading the whole program. With fewer
// than four ancestors it is the topmost one, with none `from` itself.
AtSpiReader::Element documentRoot(AtSpiReader &reader, const AtSpiReader::Element &from)
{
    QList<AtSpiReader::Element> chain;
    std::optional<AtSpiReader::Element> e = reader.parent(from);
    for (int i = 0; e && i < kClimb; ++i) {
        if (reader.role(*e) == QStringLiteral("AXWebArea"))
            return *e;
        chain.append(*e);
        e = reader.parent(*e);
    }
    if (chain.isEmpty())
        return from;
    return chain.size() >= 4 ? chain[3] : chain.back();
}

} // namespace

// Keeps the last `n` characters, then drops the start up to the first whitespace so that no
// partial word leads. "one two three" with n = 7 leaves "o three" and gives "…three". A tail
// without whitespace is kept as it is; the ellipsis comes on top of `n`.
QString trimHead(const QString &text, qsizetype n)
{
    if (n < 1)
        return {};
    if (n >= Graphemes::count(text))
        return text;
    QString tail = Graphemes::suffix(text, n);
    for (qsizetype i = 0; i < tail.size(); ++i) {
        if (tail[i].isSpace()) {
            tail = tail.mid(i + 1);
            break;
        }
    }
    return QStringLiteral("…") + tail;
}

// Mirror of trimHead(): "one two three" with n = 6 leaves "one tw" and gives "one…".
QString trimTail(const QString &text, qsizetype n)
{
    if (n < 1)
        return {};
    if (n >= Graphemes::count(text))
        return text;
    QString head = Graphemes::prefix(text, n);
    for (qsizetype i = head.size() - 1; i >= 0; --i) {
        if (head[i].isSpace()) {
            head.truncate(i);
            break;
        }
    }
    return head + QStringLiteral("…");
}

// Shares the budget between both sides, and what a short side leaves unused goes to the other.
// With a budget of 100, sides of 80 and 80 get 50 each, 200 and 10 get 90 and 10, and 20 and 200
// get 20 and 80.
std::pair<QString, QString> window(const QString &before, const QString &after, int budget)
{
    const qsizetype b = Graphemes::count(before);
    const qsizetype a = Graphemes::count(after);
    if (b + a <= budget)
        return {before, after};
    const qsizetype half = budget / 2;
    const qsizetype head = b >= half ? std::max<qsizetype>(budget - a, half) : b;
    const qsizetype tail = std::max<qsizetype>(budget - std::min(b, head), 0);
    return {trimHead(before, head), trimTail(after, tail)};
}

// The line break before the paragraph stays in `before` and the one after it in `after`. For
// "a\nbc\nd" with the caret at 3 the parts are "a\n", "bc" and "\nd". Whitespace trimmed off the
// paragraph is in none of them.
std::optional<Paragraph> paragraphAt(const QString &value, AtSpiReader::Range range)
{
    if (value.trimmed().isEmpty() || range.length != 0)
        return std::nullopt;
    const qsizetype n = value.size();
    const qsizetype caret = std::min(n, std::max<qsizetype>(range.location, 0));
    // The guard is needed because lastIndexOf() takes a start of -1 as the last character, so a
    // caret at 0 would find a line break behind it.
    const qsizetype lineFeed = caret > 0 ? value.lastIndexOf(u'\n', caret - 1) : -1;
    const qsizetype start = lineFeed < 0 ? 0 : lineFeed + 1;
    qsizetype end = n;
    bool foundEnd = false;
    if (caret < n) {
        const qsizetype next = value.indexOf(u'\n', caret);
        if (next >= 0) {
            end = next;
            foundEnd = true;
        }
    }
    // Start and end meet when the caret is on an empty line.
    if (end <= start)
        return std::nullopt;
    const QString text = value.mid(start, end - start).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return Paragraph{value.left(start), text, foundEnd ? value.mid(end) : QString()};
}

std::optional<QuickAssistContext> fromValue(const QString &value, AtSpiReader::Range range, int budget)
{
    if (value.trimmed().isEmpty())
        return std::nullopt;
    const qsizetype n = value.size();
    // The range comes from another program and may not fit the value, so both ends are clamped to
    // it.
    const qsizetype start = std::min(n, std::max<qsizetype>(range.location, 0));
    const qsizetype end = std::min(n, start + std::max<qsizetype>(range.length, 0));
    const auto [before, after] = window(value.left(start), value.mid(end), budget);
    if (before.trimmed().isEmpty() && after.trimmed().isEmpty())
        return std::nullopt;
    return QuickAssistContext{before, after, QuickAssistContext::Kind::textField};
}

// Tries the whole trimmed selection first, then its opening characters, since the tree may break
// or space a long selection differently. The first occurrence in `text` counts.
std::optional<QuickAssistContext> around(const QString &text, const QString &selection, int budget,
                                         QuickAssistContext::Kind kind)
{
    const QString s = selection.trimmed();
    const QString probe = Graphemes::prefix(s, kProbe);
    // Stays this way when neither search matches: all text counts as `before`, so window() keeps
    // its end.
    QString before = text;
    QString after;
    qsizetype at = s.isEmpty() ? -1 : text.indexOf(s);
    if (at >= 0) {
        before = text.left(at);
        after = text.mid(at + s.size());
    } else if (!probe.isEmpty() && (at = text.indexOf(probe)) >= 0) {
        before = text.left(at);
        // Only the matched opening is cut out here; the rest of the selection remains in `after`.
        after = text.mid(at + probe.size());
    }
    const auto [b, a] = window(before, after, budget);
    if (b.trimmed().isEmpty() && a.trimmed().isEmpty())
        return std::nullopt;
    return QuickAssistContext{b, a, kind};
}

// Takes the user's draft out of the thread. The last occurrence goes, so an earlier message with
// the same words survives.
QString removingComposer(const QString &composer, const QString &thread)
{
    const QString c = composer.trimmed();
    // One or two characters would match almost anywhere and cut into a message.
    if (Graphemes::count(c) < 3)
        return thread;
    const qsizetype at = thread.lastIndexOf(c);
    if (at < 0)
        return thread;
    return thread.left(at) + thread.mid(at + c.size());
}

std::optional<QuickAssistContext> capture(AtSpiReader &reader, const AtSpiReader::Element &focused,
                                          const QString &selection, int budget)
{
    if (budget < 1)
        return std::nullopt;
    if (const auto value = reader.text(focused)) {
        if (const auto range = reader.selectedRange(focused)) {
            // No context here means nothing but blanks surrounds the selection, as when the whole
            // field is selected; the document walk below then takes over.
            if (auto context = fromValue(*value, *range, budget))
                return context;
        }
    }
    QStringList parts;
    Walk walk;
    collect(reader, documentRoot(reader, focused), 0, walk, parts);
    const QString text = joined(parts);
    if (text.isEmpty())
        return std::nullopt;
    return around(text, selection, budget, QuickAssistContext::Kind::document);
}

bool isElectronLike(const QString &programFolder)
{
    // An empty folder would otherwise test "/resources" at the root of the file system.
    if (programFolder.isEmpty())
        return false;
    return !QDir(programFolder + QStringLiteral("/resources"))
                .entryList({QStringLiteral("*.asar")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                .isEmpty();
}

bool hostExposesWebContent(const std::optional<QString> &appId, qint64 pid)
{
    if (pid <= 0)
        return false;
    if (!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
        return false;
    static const char *const browsers[] = {"safari",  "chrome", "chromium", "edge",       "brave", "firefox",
                                           "opera",   "vivaldi", "orion",   "thebrowser", "zen"};
    const QString id = appId.value_or(QString()).toLower();
    // Matches anywhere in the lowercased id, so "org.mozilla.firefox" is found through "firefox".
    for (const char *word : browsers) {
        if (id.contains(QLatin1StringView(word)))
            return true;
    }
    // Unreadable for another user's process: then only the id can tell.
    const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return !target.isEmpty() && isElectronLike(QFileInfo(target).absolutePath());
}

// Going level by level finds the web area nearest the root before the element limit is spent deep
// inside one branch. `root` itself can be the result.
std::optional<AtSpiReader::Element> webArea(AtSpiReader &reader, const AtSpiReader::Element &root, bool webHost)
{
    if (!webHost)
        return std::nullopt;
    std::deque<std::pair<AtSpiReader::Element, int>> queue{{root, 0}};
    const QDeadlineTimer deadline(kWebSearchTime);
    int examined = 0;
    while (!queue.empty()) {
        if (examined >= kWebSearchNodes || deadline.hasExpired())
            return std::nullopt;
        auto [element, level] = std::move(queue.front());
        queue.pop_front();
        if (reader.role(element) == QStringLiteral("AXWebArea"))
            return element;
        // Elements at level 9 still queue their children, so level 10 is tested but not expanded.
        if (level <= kWebSearchLevels) {
            if (const auto kids = reader.children(element)) {
                for (const auto &child : *kids)
                    queue.emplace_back(child, level + 1);
            }
        }
        ++examined;
    }
    return std::nullopt;
}

std::optional<QString> windowText(AtSpiReader &reader, const AtSpiReader::Element &app, int budget, bool webHost)
{
    if (budget < 1)
        return std::nullopt;
    const auto window = activeWindowOf(reader, app);
    if (!window)
        return std::nullopt;
    QStringList parts;
    Walk walk;
    // Without a web host or a web area nothing is collected here, and the count below stays at 0,
    // which sends the walk to the window.
    if (const auto web = webArea(reader, *window, webHost))
        collect(reader, *web, 0, walk, parts);
    qsizetype collected = 0;
    for (const QString &part : std::as_const(parts))
        collected += Graphemes::count(part);
    // A page that gives little text (a canvas, a frame still loading): read the window
    // around it as well, in the same budget.
    if (collected < kWebTextEnough)
        collect(reader, *window, 0, walk, parts);
    const QString text = joined(parts);
    if (text.isEmpty())
        return std::nullopt;
    if (Graphemes::count(text) <= budget)
        return text;
    return Graphemes::prefix(text, budget) + QStringLiteral("…");
}

// The draft is removed before the selection is searched for, so that neither the match nor the
// context comes from it. A selection that is not found leaves the end of the thread as context.
std::optional<QuickAssistContext> conversationThread(AtSpiReader &reader, const AtSpiReader::Element &app,
                                                     const QString &selection, const QString &composer, int budget,
                                                     bool webHost)
{
    if (budget < 1)
        return std::nullopt;
    // Reads far more than `budget` may ask for, because the cut has to be made around the
    // selection and not from the top of the window.
    const auto thread = windowText(reader, app, 24000, webHost);
    if (!thread)
        return std::nullopt;
    const QString rest = removingComposer(composer, *thread);
    if (rest.trimmed().isEmpty())
        return std::nullopt;
    return around(rest, selection, budget, QuickAssistContext::Kind::conversation);
}

// Climbing from the focused element comes first, as it needs no search and does not depend on
// `webHost`; the active window is searched only when that fails.
std::optional<QString> pageURL(AtSpiReader &reader, const std::optional<AtSpiReader::Element> &focused,
                               const std::optional<AtSpiReader::Element> &app, bool webHost)
{
    std::optional<AtSpiReader::Element> web = focused ? climbToWebArea(reader, *focused) : std::nullopt;
    if (!web && app) {
        if (const auto window = activeWindowOf(reader, *app))
            web = webArea(reader, *window, webHost);
    }
    if (!web)
        return std::nullopt;
    const auto address = reader.documentAttribute(*web, QStringLiteral("DocURL"));
    if (!address)
        return std::nullopt;
    const QUrl url(*address);
    const QString scheme = url.scheme().toLower();
    // Local files and a browser's internal pages give no address.
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url.toString();
}

} // namespace orv::SurroundingContext
