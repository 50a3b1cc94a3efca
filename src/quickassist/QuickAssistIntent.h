/*
 * Declares the vocabulary of the classifier, its input and its result. A caller fills
 * QuickAssistSignals from one capture, passes it to classify or classifyOCR, and gets back a
 * QuickAssistIntent whose fields were derived together, so altering one by hand can leave the
 * others out of step. The static helpers are the single steps of that derivation and can be called
 * alone. QuickAssistContextPolicy takes an action and two flags instead of the whole intent.
 */
#pragma once
// What the user most likely does with a captured text, decided before any model is
// called: situation, direction, content kind, write-back mode and the actions offered
// first; and, per request, whether the surrounding text and the images go with it.
// Pure functions over fixed word lists; any thread.
#include "models/QuickAssistAction.h"
#include "platform/RawEnum.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

// The central value: direction, write-back mode and action list are all chosen from it, so a new
// enumerator needs a case in each switch over it.
enum class QuickAssistSituation { modifyOutgoing, replyIncoming, understand, create };
enum class QuickAssistDirection { incoming, outgoing, unknown };
enum class QuickAssistContentKind { prose, code, errorTrace };
// Only three values steer the classifier: none leads to create, screenText rules out writing back,
// and selection allows replacement. The others are treated alike.
enum class QuickAssistOrigin { selection, cursorParagraph, fieldValue, windowContent, clipboard, screenText, none };
enum class QuickAssistApplyMode { replaceSelection, insertAtCursor, insertReply, insertEmail, copyOnly };

// Pairs each enumerator with its text form. Nothing derives the rows from the enum, so a new
// enumerator needs its row added by hand, here and in the tables below.
template <>
struct RawEnum<QuickAssistSituation> {
    using A = QuickAssistSituation;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::modifyOutgoing, "modifyOutgoing"}, {A::replyIncoming, "replyIncoming"},
        {A::understand, "understand"}, {A::create, "create"}};
};
template <>
struct RawEnum<QuickAssistDirection> {
    using A = QuickAssistDirection;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::incoming, "incoming"}, {A::outgoing, "outgoing"}, {A::unknown, "unknown"}};
};
template <>
struct RawEnum<QuickAssistContentKind> {
    using A = QuickAssistContentKind;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::prose, "prose"}, {A::code, "code"}, {A::errorTrace, "errorTrace"}};
};
template <>
struct RawEnum<QuickAssistOrigin> {
    using A = QuickAssistOrigin;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::selection, "selection"}, {A::cursorParagraph, "cursorParagraph"}, {A::fieldValue, "fieldValue"},
        {A::windowContent, "windowContent"}, {A::clipboard, "clipboard"}, {A::screenText, "screenText"},
        {A::none, "none"}};
};
template <>
struct RawEnum<QuickAssistApplyMode> {
    using A = QuickAssistApplyMode;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::replaceSelection, "replaceSelection"}, {A::insertAtCursor, "insertAtCursor"},
        {A::insertReply, "insertReply"}, {A::insertEmail, "insertEmail"}, {A::copyOnly, "copyOnly"}};
};

// One capture as seen from outside: the app, the target field and the text. The defaults describe
// an empty capture, which classifies as create.
struct QuickAssistSignals {
    QString appName;
    // Compared in lower case; when absent it simply matches no app list.
    std::optional<QString> bundleID;
    std::optional<QString> windowTitle;
    bool targetIsEditable = false;
    // Read together with origin: replacing needs this flag and a selection origin.
    bool hasSelection = false;
    QuickAssistOrigin origin = QuickAssistOrigin::none;
    QString text;
    // Has the same effect as a screenText origin on situation and write-back, and also rules out
    // the agent prompt.
    bool isOCR = false;
    // Matters only while text is blank; then the image is the subject and the situation becomes
    // understand instead of create.
    bool hasImageSubject = false;
    bool operator==(const QuickAssistSignals &) const = default;
};

// Both default to off, so a request sends nothing extra unless a rule in forAction grants it.
struct QuickAssistContextPolicy {
    bool useContext = false;
    bool useImages = false;
    static QuickAssistContextPolicy forAction(std::optional<QuickAssistAction> action, bool isOCR, bool inConversation);
    bool operator==(const QuickAssistContextPolicy &) const = default;
};

// The defaults equal what classify returns for default signals: create, unknown direction, prose,
// copyOnly, and write before askScreen.
struct QuickAssistIntent {
    QuickAssistSituation situation = QuickAssistSituation::create;
    QuickAssistDirection direction = QuickAssistDirection::unknown;
    QuickAssistContentKind contentKind = QuickAssistContentKind::prose;
    QuickAssistOrigin origin = QuickAssistOrigin::none;
    QuickAssistApplyMode applyMode = QuickAssistApplyMode::copyOnly;
    QList<QuickAssistAction> primaryActions{QuickAssistAction::write, QuickAssistAction::askScreen};
    bool inConversation = false;
    bool offersAgentPrompt = false;

    // The action run as soon as the panel opens, if any.
    std::optional<QuickAssistAction> openingAction() const;
    bool operator==(const QuickAssistIntent &) const = default;

    static QuickAssistContentKind contentKindOf(const QString &text);
    // The kind is passed in rather than recomputed, so it must come from contentKindOf on the same
    // text.
    static QuickAssistSituation situationFor(const QuickAssistSignals &s, QuickAssistContentKind kind);
    static QuickAssistDirection directionOf(QuickAssistSituation situation);
    static QuickAssistApplyMode applyModeFor(const QuickAssistSignals &s, QuickAssistSituation situation);
    static QList<QuickAssistAction> actionsFor(QuickAssistSituation situation, QuickAssistContentKind kind,
                                               const QuickAssistSignals &s);
    static bool isConversation(const QuickAssistSignals &s);
    // The situation changes the test: a draft can qualify through its app, while text being read
    // must qualify by its wording.
    static bool shouldOfferAgentPrompt(const QuickAssistSignals &s, QuickAssistSituation situation);
    static bool mentionsAgentTool(const QString &text);
    static bool looksLikeAgentRequest(const QString &text);
    static bool needsTranslation(const QString &text);
    static bool isDedicatedAgentApp(const QuickAssistSignals &s);
    static bool isAgentTerminalSession(const QuickAssistSignals &s);
    static bool isAgentComposer(const QuickAssistSignals &s);
    // Whether the source is a terminal emulator (no Ctrl+C/V/Z may be posted into it).
    static bool isTerminal(const QuickAssistSignals &s);

    // The full intent of a selection capture, and of a screen-region text.
    static QuickAssistIntent classify(const QuickAssistSignals &s);
    static QuickAssistIntent classifyOCR(const QuickAssistSignals &s);
};

} // namespace orv
