/*
 * Sorts a captured text by substring and whole-word matching against fixed tables, with no state
 * that changes between calls. Content kind is worked out first, the situation depends on it, and
 * the write-back mode, action list and agent offer all depend on the situation. The source app and
 * window title feed in through the conversation, terminal and agent tests, which lower-case their
 * input because the lists hold lower-case entries. classify and classifyOCR run this chain and
 * fill one QuickAssistIntent. QuickAssistContextPolicy::forAction is separate and is asked again
 * for each request.
 */
#include "quickassist/QuickAssistIntent.h"

#include <QRegularExpression>
#include <QSet>

#include <initializer_list>

namespace orv {

namespace {

using Words = std::initializer_list<const char16_t *>;

// A substring search, not a word match, and case-sensitive: callers pass lower-cased text. Needles
// that need a word boundary carry their own spaces, as " the " does.
bool hasAnyWord(const QString &haystack, Words needles)
{
    for (const char16_t *n : needles) {
        if (haystack.contains(QString::fromUtf16(n)))
            return true;
    }
    return false;
}

// An absent bundle id or title becomes an empty string, which matches no needle because none of
// the lists has an empty entry.
QString lower(const std::optional<QString> &text)
{
    return text ? text->toLower() : QString();
}

// Looked up by exact match after isConversation lower-cases the id, so an entry with a capital
// letter would never be found.
const QSet<QString> &conversationBundles()
{
    static const QSet<QString> set{
        QStringLiteral("com.apple.mail"),           QStringLiteral("com.apple.messages"),
        QStringLiteral("com.apple.ichat"),          QStringLiteral("com.tinyspeck.slackmacgap"),
        QStringLiteral("com.microsoft.outlook"),    QStringLiteral("com.microsoft.teams"),
        QStringLiteral("com.microsoft.teams2"),     QStringLiteral("com.hnc.discord"),
        QStringLiteral("ru.keepcoder.telegram"),    QStringLiteral("com.tdesktop.telegram"),
        QStringLiteral("net.whatsapp.whatsapp"),    QStringLiteral("desktop.whatsapp"),
        QStringLiteral("com.readdle.smartemail-mac"), QStringLiteral("com.superhuman.mail"),
        QStringLiteral("com.missiveapp.missive"),   QStringLiteral("com.frontapp.desktop")};
    return set;
}

// Verb forms in Portuguese and English, compared with whole words by looksLikeAgentRequest.
// Entries must be lower case and made of letters alone, because that is how the text is split.
const QSet<QString> &devVerbs()
{
    // The lambda fills the set once, on first call. C++ makes the initialisation of a local static
    // thread-safe, and afterwards the set is only read.
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char *w :
             {"implementa", "implementar", "implemente", "refatora", "refatorar", "refatore", "corrige", "corrigir",
              "corrija", "conserta", "consertar", "ajusta", "ajustar", "ajuste", "cria", "criar", "crie", "adiciona",
              "adicionar", "adicione", "remove", "remover", "renomeia", "renomear", "migra", "migrar", "otimiza",
              "otimizar", "investiga", "investigar", "documenta", "documentar", "roda", "rodar", "sobe", "subir",
              "quebra", "quebrando", "falha", "falhando", "implement", "refactor", "fix", "add", "rename", "migrate",
              "optimize", "debug", "investigate", "run", "build"})
            s.insert(QString::fromUtf8(w));
        return s;
    }();
    return set;
}

// Accented and plain spellings are separate entries, such as "função" and "funcao", because the
// text is compared without folding accents.
const QSet<QString> &codeNouns()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char *w :
             {"bug", "teste", "testes", "test", "tests", "build", "lint", "deploy", "commit", "branch", "merge", "pr",
              "endpoint", "api", "componente", "component", "função", "funcao", "function", "método", "metodo",
              "method", "classe", "class", "script", "migration", "migração", "migracao", "erro", "error",
              "exception", "log", "arquivo", "file", "código", "codigo", "code", "repo", "repositório",
              "repositorio", "crash", "regressão", "regressao"})
            s.insert(QString::fromUtf8(w));
        return s;
    }();
    return set;
}

// Searched anywhere in the lower-cased title, so "re:" still counts when other text comes before
// it.
constexpr Words kTitleHints{u"re:", u"res:", u"enc:", u"fwd:", u"fw:", u"caixa de entrada", u"inbox",
                            u"conversa", u"chat", u"mensagem direta", u"direct message"};
constexpr Words kAgentTools{u"claude code", u"cursor", u"copilot", u"codex", u"coding agent",
                            u"agente de código", u"agente de codigo"};
constexpr Words kDedicatedAgentApps{u"cursor", u"todesktop", u"windsurf"};
// The terminal emulators: the macOS ones, and the ids the Linux ones go by.
constexpr Words kTerminalBundles{u"com.apple.terminal", u"com.googlecode.iterm2", u"com.mitchellh.ghostty",
                                 u"dev.warp.warp", u"net.kovidgoyal.kitty", u"org.alacritty", u"co.zeit.hyper",
                                 u"com.github.wez.wezterm"};
// Short entries such as "foot" would turn up inside unrelated ids, so isTerminal compares this
// list for equality instead of searching for substrings.
constexpr Words kLinuxTerminals{u"org.gnome.terminal", u"gnome-terminal", u"org.gnome.console", u"kgx",
                                u"org.kde.konsole", u"konsole", u"xterm", u"uxterm", u"urxvt", u"rxvt",
                                u"xfce4-terminal", u"terminator", u"tilix", u"com.gexperts.tilix", u"st-256color",
                                u"foot", u"lxterminal", u"mate-terminal", u"qterminal", u"sakura", u"guake",
                                u"yakuake", u"terminology", u"kitty", u"alacritty", u"wezterm", u"ghostty",
                                u"com.vorda.orvaneterm"};
// Places where an agent may be running but need not be. A match here is not enough for an agent
// prompt; the text must look like a request too.
constexpr Words kAgentComposers{u"com.microsoft.vscode", u"com.visualstudio.code", u"com.vscodium", u"dev.zed.zed",
                                u"com.jetbrains", u"com.apple.dt.xcode", u"com.apple.terminal",
                                u"com.googlecode.iterm2", u"com.mitchellh.ghostty", u"dev.warp.warp",
                                u"net.kovidgoyal.kitty", u"org.alacritty", u"co.zeit.hyper", u"com.vorda.orvaneterm"};
// Phrases of two words, which the word split in looksLikeAgentRequest would take apart, so they
// are searched in the whole text.
constexpr Words kAgentPhrases{u"pull request", u"stack trace", u"code review"};
constexpr Words kErrorMarkers{u"traceback (most recent call last)", u"exception in thread", u"stack trace",
                              u"fatal error:", u"panic:", u"segmentation fault", u"unhandled exception", u"error:",
                              u"errno"};
// Weak signs that are counted rather than trusted singly. The trailing spaces keep "class " from
// matching "classes".
constexpr Words kCodeMarkers{u"func ", u"def ", u"class ", u"import ", u"return ", u"const ", u"let ", u"var ",
                             u"public ", u"private ", u"#include", u"package ", u"=> {", u"});", u"};", u"()"};
// The spaces make whole words of most entries, while "ção" and "ões" have none so that they match
// word endings.
constexpr Words kPortugueseMarkers{u" não ", u" para ", u" com ", u" uma ", u" que ", u" você ", u"ção", u"ões",
                                   u" está "};
constexpr Words kEnglishMarkers{u" the ", u" and ", u" with ", u" that ", u" this ", u" from ", u" your ",
                                u" have "};
constexpr Words kMailWords{u"mail", u"outlook", u"superhuman"};

// Expects a lower-cased title. The word boundaries accept "claude - api" and refuse a longer word
// that merely contains the name.
const QRegularExpression &agentTitlePattern()
{
    static const QRegularExpression re(QStringLiteral("\\b(claude|codex)\\b"));
    return re;
}
// The closing boundary keeps ".go" from matching the start of ".google".
const QRegularExpression &sourceFilePattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\.(swift|ts|tsx|js|jsx|py|go|rb|rs|java|kt|json|ya?ml|sh|sql|md)\\b"));
    return re;
}
// A name directly followed by empty parentheses: "run()" matches, "run(x)" does not.
const QRegularExpression &callPattern()
{
    static const QRegularExpression re(QStringLiteral("\\w\\(\\)"));
    return re;
}
// A dot, one to five letters, a colon and digits, as in "main.cpp:42". A time such as "10:30" has
// no dot and letters before the colon, so it does not match.
const QRegularExpression &fileLinePattern()
{
    static const QRegularExpression re(QStringLiteral("\\.[a-zA-Z]{1,5}:\\d+"));
    return re;
}

// Swaps the last action for agentPrompt instead of adding one, so the list keeps its length:
// summarize, explain, translateEN becomes summarize, explain, agentPrompt. The list must not be
// empty, since removeLast needs an element. The situation is fixed because only the understand
// branch of actionsFor calls this.
QList<QuickAssistAction> promoted(QList<QuickAssistAction> actions, const QuickAssistSignals &s)
{
    if (QuickAssistIntent::shouldOfferAgentPrompt(s, QuickAssistSituation::understand) &&
        !actions.contains(QuickAssistAction::agentPrompt)) {
        actions.removeLast();
        actions.append(QuickAssistAction::agentPrompt);
    }
    return actions;
}

} // namespace

// Any one of three signs is enough: a known app id, a hint in the window title, or a title that
// opens like a channel or person name.
bool QuickAssistIntent::isConversation(const QuickAssistSignals &s)
{
    if (s.bundleID && conversationBundles().contains(s.bundleID->toLower()))
        return true;
    const QString title = lower(s.windowTitle);
    if (hasAnyWord(title, kTitleHints))
        return true;
    return title.startsWith(u'#') || title.startsWith(u'@');
}

bool QuickAssistIntent::mentionsAgentTool(const QString &text)
{
    return hasAnyWord(text.toLower(), kAgentTools);
}

// The app name is checked as well as the id, so an app that reports no bundle id can still be
// recognised.
bool QuickAssistIntent::isDedicatedAgentApp(const QuickAssistSignals &s)
{
    const QString bundle = lower(s.bundleID);
    const QString name = s.appName.toLower();
    for (const char16_t *w : kDedicatedAgentApps) {
        const QString word = QString::fromUtf16(w);
        if (bundle.contains(word) || name.contains(word))
            return true;
    }
    return false;
}

// Both halves are needed: a terminal with an ordinary shell title does not count, and neither does
// an agent's name in the title of some other app.
bool QuickAssistIntent::isAgentTerminalSession(const QuickAssistSignals &s)
{
    return hasAnyWord(lower(s.bundleID), kTerminalBundles) &&
           agentTitlePattern().match(lower(s.windowTitle)).hasMatch();
}

// Looser than isAgentTerminalSession, since a listed terminal counts whatever its title says.
bool QuickAssistIntent::isAgentComposer(const QuickAssistSignals &s)
{
    return isDedicatedAgentApp(s) || hasAnyWord(lower(s.bundleID), kAgentComposers);
}

// The first list is searched as substrings, so an id with a suffix still counts; the Linux ids
// must match in full.
bool QuickAssistIntent::isTerminal(const QuickAssistSignals &s)
{
    const QString bundle = lower(s.bundleID);
    if (hasAnyWord(bundle, kTerminalBundles))
        return true;
    for (const char16_t *w : kLinuxTerminals) {
        if (bundle == QString::fromUtf16(w))
            return true;
    }
    return false;
}

// Needs a development verb plus some sign that code is meant. "Fix the login test" passes with
// "fix" and "test"; "add milk to the list" has the verb "add" but no noun, phrase or code mark, so
// it fails.
bool QuickAssistIntent::looksLikeAgentRequest(const QString &text)
{
    const QString lowered = text.toLower();
    QSet<QString> words;
    QString word;
    // Every character that is not a letter ends a word, so "fix_bug2" yields "fix" and "bug".
    for (const QChar c : lowered) {
        if (c.isLetter()) {
            word.append(c);
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    // The loop stores a word only when a separator follows it, so a word that ends the text is
    // added here.
    if (!word.isEmpty())
        words.insert(word);
    bool hasVerb = false;
    for (const QString &w : words) {
        if (devVerbs().contains(w)) {
            hasVerb = true;
            break;
        }
    }
    if (!hasVerb)
        return false;
    for (const QString &w : words) {
        if (codeNouns().contains(w))
            return true;
    }
    // Without a listed noun, the punctuation of code can still settle it: "run main.py" passes
    // through the file extension. This searches the whole text because the word split dropped
    // dots, backticks and parentheses.
    return hasAnyWord(lowered, kAgentPhrases) || lowered.contains(u'`') ||
           sourceFilePattern().match(lowered).hasMatch() || callPattern().match(lowered).hasMatch();
}

// Screen-read text, blank text and conversations are refused before anything else, so a message in
// a chat app never gets the offer even if it names an agent tool.
bool QuickAssistIntent::shouldOfferAgentPrompt(const QuickAssistSignals &s, QuickAssistSituation situation)
{
    if (s.isOCR || s.text.trimmed().isEmpty() || isConversation(s))
        return false;
    switch (situation) {
    // For the user's own draft, naming a tool or writing inside a known agent is enough alone. An
    // ordinary editor or terminal also needs text that looks like a request.
    case QuickAssistSituation::modifyOutgoing:
        if (mentionsAgentTool(s.text) || isDedicatedAgentApp(s) || isAgentTerminalSession(s))
            return true;
        return isAgentComposer(s) && looksLikeAgentRequest(s.text);
    // For text being read, the app adds nothing in favour of the offer; the wording alone decides.
    case QuickAssistSituation::understand:
        return looksLikeAgentRequest(s.text) || mentionsAgentTool(s.text);
    case QuickAssistSituation::replyIncoming:
    case QuickAssistSituation::create:
        return false;
    }
    return false;
}

// Error signs are tested before code signs, because a trace often quotes code and would otherwise
// be taken for it. Blank text is prose.
QuickAssistContentKind QuickAssistIntent::contentKindOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QuickAssistContentKind::prose;
    const QString lowered = t.toLower();
    // One sign is enough. The last test covers a capture that begins with a stack frame: trimming
    // has removed that line's indentation, and no newline precedes it, so the indented "at" needle
    // cannot match.
    if (hasAnyWord(lowered, kErrorMarkers) || fileLinePattern().match(t).hasMatch() ||
        lowered.contains(QStringLiteral("\n    at ")) || lowered.startsWith(QStringLiteral("at ")))
        return QuickAssistContentKind::errorTrace;
    int markers = 0;
    // Each marker counts once however often it occurs, and against the original case, so "const "
    // seen ten times is still one marker.
    for (const char16_t *m : kCodeMarkers) {
        if (t.contains(QString::fromUtf16(m)))
            ++markers;
    }
    const bool braces = t.contains(u'{') && t.contains(u'}');
    int semicolonLines = 0;
    for (const QString &line : t.split(u'\n')) {
        // Trailing spaces and tabs are dropped so that a line such as "x = 1;  " still counts as
        // ending in a semicolon.
        QString trimmed = line;
        while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
            trimmed.chop(1);
        if (trimmed.endsWith(u';'))
            ++semicolonLines;
    }
    // Two different markers settle it, as in "const a = 1; let b = a;". A single one needs braces
    // or two semicolon lines to back it up, so "Please return it" stays prose.
    if (markers >= 2 || (markers == 1 && (braces || semicolonLines >= 2)))
        return QuickAssistContentKind::code;
    return QuickAssistContentKind::prose;
}

// The order of the tests is the rule, and each one assumes the earlier ones failed. Blank text is
// handled first, and an image then stands in as the subject.
QuickAssistSituation QuickAssistIntent::situationFor(const QuickAssistSignals &s, QuickAssistContentKind kind)
{
    const bool empty = s.text.trimmed().isEmpty();
    if (empty && s.hasImageSubject)
        return QuickAssistSituation::understand;
    if (empty || s.origin == QuickAssistOrigin::none)
        return QuickAssistSituation::create;
    // Tested before editability, because text read off the screen is not the content of the target
    // field even when that field can be edited.
    if (s.origin == QuickAssistOrigin::screenText || s.isOCR)
        return QuickAssistSituation::understand;
    // Editable text counts as the user's own draft, so code or a chat message in an editable field
    // is modified, not explained or answered.
    if (s.targetIsEditable)
        return QuickAssistSituation::modifyOutgoing;
    // Placed before the conversation test so that a trace someone sent in a chat is explained
    // rather than replied to.
    if (kind == QuickAssistContentKind::code || kind == QuickAssistContentKind::errorTrace)
        return QuickAssistSituation::understand;
    if (isConversation(s))
        return QuickAssistSituation::replyIncoming;
    return QuickAssistSituation::understand;
}

// create has no direction, as there is no source text that was either received or written.
QuickAssistDirection QuickAssistIntent::directionOf(QuickAssistSituation situation)
{
    switch (situation) {
    case QuickAssistSituation::modifyOutgoing: return QuickAssistDirection::outgoing;
    case QuickAssistSituation::replyIncoming:
    case QuickAssistSituation::understand: return QuickAssistDirection::incoming;
    case QuickAssistSituation::create: return QuickAssistDirection::unknown;
    }
    return QuickAssistDirection::unknown;
}

// Picks how a result gets back into the source app. Anything that is not an editable target, or
// that came from the screen, can only be copied, so the later tests may assume an editable field.
QuickAssistApplyMode QuickAssistIntent::applyModeFor(const QuickAssistSignals &s, QuickAssistSituation situation)
{
    if (s.isOCR || s.origin == QuickAssistOrigin::screenText || !s.targetIsEditable)
        return QuickAssistApplyMode::copyOnly;
    if (situation == QuickAssistSituation::replyIncoming)
        return QuickAssistApplyMode::insertReply;
    // Both the origin and a selection are required; a paragraph taken around the cursor must not
    // be treated as selected text to replace.
    if (s.origin == QuickAssistOrigin::selection && s.hasSelection)
        return QuickAssistApplyMode::replaceSelection;
    // Must come before the conversation test: "com.apple.mail" is also in the conversation list
    // and would otherwise get insertReply.
    if (hasAnyWord(lower(s.bundleID), kMailWords))
        return QuickAssistApplyMode::insertEmail;
    if (isConversation(s))
        return QuickAssistApplyMode::insertReply;
    return QuickAssistApplyMode::insertAtCursor;
}

// Says yes only to text that is clearly English: at least 40 UTF-16 units, no Portuguese marker at
// all, and two different English ones. "Please send the report and the notes from your team today"
// has 57 units and four markers, so it qualifies.
bool QuickAssistIntent::needsTranslation(const QString &text)
{
    const QString lowered = text.toLower();
    if (lowered.size() < 40 || hasAnyWord(lowered, kPortugueseMarkers))
        return false;
    int english = 0;
    for (const char16_t *m : kEnglishMarkers) {
        if (lowered.contains(QString::fromUtf16(m)))
            ++english;
    }
    return english >= 2;
}

// The order of each list is the order in which actions are offered. Situation and kind should come
// from the same signals as s, since the branches read both.
QList<QuickAssistAction> QuickAssistIntent::actionsFor(QuickAssistSituation situation, QuickAssistContentKind kind,
                                                       const QuickAssistSignals &s)
{
    using A = QuickAssistAction;
    switch (situation) {
    case QuickAssistSituation::modifyOutgoing:
        if (shouldOfferAgentPrompt(s, situation))
            return {A::agentPrompt, A::improve, A::fix};
        // openingAction makes the same choice, improve in a conversation and fix elsewhere, so a
        // change to the first entry here belongs there too.
        if (isConversation(s))
            return {A::improve, A::fix, A::review};
        return {A::fix, A::improve, A::review};
    case QuickAssistSituation::replyIncoming: return {A::reply, A::summarize, A::explain};
    case QuickAssistSituation::create: return {A::write, A::askScreen};
    case QuickAssistSituation::understand:
        if (s.text.trimmed().isEmpty() && s.hasImageSubject)
            return {A::askScreen, A::explain, A::summarize};
        if (kind == QuickAssistContentKind::code)
            return promoted({A::explain, A::summarize, A::findProblem}, s);
        if (kind == QuickAssistContentKind::errorTrace)
            return promoted({A::explain, A::findProblem, A::summarize}, s);
        // Only the translation offered differs: translatePT for clearly English text, translateEN
        // for everything else, including text too short to judge.
        if (needsTranslation(s.text))
            return promoted({A::summarize, A::explain, A::translatePT}, s);
        return promoted({A::summarize, A::explain, A::translateEN}, s);
    }
    return {};
}

// Only a draft gets an automatic action, and not when an agent prompt is offered. The result
// depends on fields that classify has already filled in.
std::optional<QuickAssistAction> QuickAssistIntent::openingAction() const
{
    if (!offersAgentPrompt && situation == QuickAssistSituation::modifyOutgoing)
        return inConversation ? QuickAssistAction::improve : QuickAssistAction::fix;
    return std::nullopt;
}

// The first matching rule wins. A typed instruction or askScreen gets text and images even for
// screen-read text; any other action on screen-read text gets neither. A conversation always adds
// the surrounding text, so fix gets context there but not elsewhere.
QuickAssistContextPolicy QuickAssistContextPolicy::forAction(std::optional<QuickAssistAction> action, bool isOCR,
                                                             bool inConversation)
{
    using A = QuickAssistAction;
    if (!action || *action == A::askScreen)
        return {true, true};
    if (isOCR)
        return {false, false};
    if (inConversation)
        return {true, false};
    switch (*action) {
    case A::improve:
    case A::review:
    case A::reply:
    case A::explain:
    case A::summarize:
    case A::findProblem:
    case A::write:
    case A::agentPrompt: return {true, false};
    default: return {false, false};
    }
}

// The statement order carries the data: the kind feeds the situation, and the situation feeds
// everything derived after it.
QuickAssistIntent QuickAssistIntent::classify(const QuickAssistSignals &s)
{
    QuickAssistIntent intent;
    intent.contentKind = contentKindOf(s.text);
    intent.situation = situationFor(s, intent.contentKind);
    intent.applyMode = applyModeFor(s, intent.situation);
    intent.primaryActions = actionsFor(intent.situation, intent.contentKind, s);
    intent.inConversation = isConversation(s);
    intent.offersAgentPrompt = shouldOfferAgentPrompt(s, intent.situation);
    intent.direction = directionOf(intent.situation);
    intent.origin = s.origin;
    return intent;
}

// Forces the origin, copy-only mode and both flags after the fact. The situation and actions still
// come from s, so s must itself have isOCR set or a screenText origin; with an editable target it
// would otherwise be classed as modifyOutgoing.
QuickAssistIntent QuickAssistIntent::classifyOCR(const QuickAssistSignals &s)
{
    QuickAssistIntent intent;
    intent.contentKind = contentKindOf(s.text);
    intent.situation = situationFor(s, intent.contentKind);
    intent.primaryActions = actionsFor(intent.situation, intent.contentKind, s);
    intent.direction = directionOf(intent.situation);
    intent.origin = QuickAssistOrigin::screenText;
    intent.applyMode = QuickAssistApplyMode::copyOnly;
    intent.inConversation = false;
    intent.offersAgentPrompt = false;
    return intent;
}

} // namespace orv
