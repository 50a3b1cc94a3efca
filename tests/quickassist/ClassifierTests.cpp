/*
 * Pins down the rules that turn a captured text and its surroundings into what Quick Assist
 * offers. Signals built by one helper go through the classifier, which yields a situation, an
 * ordered list of actions, a way to write back and perhaps an action to open with. Further tests
 * cover the audience guessed from program and title, the follow-ups offered after an answer, the
 * widening of a selected word to its sentence or more, and the splitting of a model's answer into
 * review and proposal. Each test builds its own input, so they share no state and can run in any
 * order.
 */
#include "quickassist/QuickAssistFraming.h"
#include "quickassist/QuickAssistIntent.h"
#include "quickassist/QuickAssistTypes.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using A = QuickAssistAction;
using S = QuickAssistSituation;

// Builds the signals of a capture; the defaults stand for a selection in an unknown program with
// no window title. The origin and hasSelection are set independently, so a caret case has to pass
// both cursorParagraph and false. Other fields, such as isOCR, keep their own defaults and must be
// set on the result.
QuickAssistSignals sig(QString text, bool editable, std::optional<QString> bundle = std::nullopt,
                       std::optional<QString> title = std::nullopt, QuickAssistOrigin origin = QuickAssistOrigin::selection,
                       bool hasSelection = true)
{
    QuickAssistSignals s;
    s.text = std::move(text);
    s.targetIsEditable = editable;
    s.bundleID = std::move(bundle);
    s.windowTitle = std::move(title);
    s.origin = origin;
    s.hasSelection = hasSelection;
    return s;
}

// One expected classification, filled by position: the order of these fields has to match the rows
// of the table below.
struct IntentCase {
    const char *name;
    QuickAssistSignals signals;
    S situation;
    QList<A> actions;
    QuickAssistApplyMode mode;
    // No value means that openingAction() proposes nothing to start with, even though the row
    // still lists primary actions.
    std::optional<A> opening;
};

TEST(QuickAssistIntent, ClassifiesCapturesIntoSituationActionsAndWriteBack)
{
    // Shared by two rows that differ by one word: as it stands the text is offered translatePT,
    // and with " ação" appended it is offered translateEN.
    const QString english = QStringLiteral("Please review the attached report and send your notes with the numbers.");
    // Several rows are near twins that isolate one signal. The same mail text is written back with
    // replaceSelection when selected and with insertEmail when it is the caret's paragraph. The
    // title "claude — zsh" puts agentPrompt first in a terminal, but in org.example.notes the same
    // text and title lead with fix. When changing a rule, check both rows of a pair.
    const IntentCase cases[] = {
        {"blank text creates", sig(QStringLiteral("  \n"), true), S::create, {A::write, A::askScreen},
         QuickAssistApplyMode::replaceSelection, std::nullopt},
        {"mail selection edits in conversation",
         sig(QStringLiteral("me manda o material"), true, QStringLiteral("com.apple.mail")), S::modifyOutgoing,
         {A::improve, A::fix, A::review}, QuickAssistApplyMode::replaceSelection, A::improve},
        {"mail caret paragraph writes into the mail",
         sig(QStringLiteral("me manda o material"), true, QStringLiteral("com.apple.mail"), std::nullopt,
             QuickAssistOrigin::cursorParagraph, false),
         S::modifyOutgoing, {A::improve, A::fix, A::review}, QuickAssistApplyMode::insertEmail, A::improve},
        {"read-only chat message is answered",
         sig(QStringLiteral("pode revisar até sexta?"), false, QStringLiteral("com.tinyspeck.slackmacgap")),
         S::replyIncoming, {A::reply, A::summarize, A::explain}, QuickAssistApplyMode::copyOnly, std::nullopt},
        {"channel title marks a conversation",
         sig(QStringLiteral("alguém viu o deploy?"), false, QStringLiteral("x.unknown"), QStringLiteral("#geral")),
         S::replyIncoming, {A::reply, A::summarize, A::explain}, QuickAssistApplyMode::copyOnly, std::nullopt},
        {"english prose offers Portuguese", sig(english, false), S::understand, {A::summarize, A::explain, A::translatePT},
         QuickAssistApplyMode::copyOnly, std::nullopt},
        {"one Portuguese marker keeps English",
         sig(english + QStringLiteral(" ação"), false), S::understand, {A::summarize, A::explain, A::translateEN},
         QuickAssistApplyMode::copyOnly, std::nullopt},
        {"editor request for a coding agent",
         sig(QStringLiteral("corrige o bug do login"), true, QStringLiteral("com.microsoft.VSCode")), S::modifyOutgoing,
         {A::agentPrompt, A::improve, A::fix}, QuickAssistApplyMode::replaceSelection, std::nullopt},
        {"agent terminal session",
         sig(QStringLiteral("faz o que eu pedi"), true, QStringLiteral("com.googlecode.iterm2"),
             QStringLiteral("claude — zsh")),
         S::modifyOutgoing, {A::agentPrompt, A::improve, A::fix}, QuickAssistApplyMode::replaceSelection, std::nullopt},
        {"same title outside the terminals",
         sig(QStringLiteral("faz o que eu pedi"), true, QStringLiteral("org.example.notes"),
             QStringLiteral("claude — zsh")),
         S::modifyOutgoing, {A::fix, A::improve, A::review}, QuickAssistApplyMode::replaceSelection, A::fix},
        {"trace in code is an error trace",
         sig(QStringLiteral("def f():\n  return 1\nTRACEBACK (most recent call last)"), false), S::understand,
         {A::explain, A::findProblem, A::summarize}, QuickAssistApplyMode::copyOnly, std::nullopt},
    };
    for (const IntentCase &c : cases) {
        // Adds the row's name to a failure of any check below, which would otherwise not tell
        // which row broke.
        SCOPED_TRACE(c.name);
        const QuickAssistIntent intent = QuickAssistIntent::classify(c.signals);
        EXPECT_EQ(intent.situation, c.situation);
        // A list comparison, so the order counts: the same actions in another order fail the row.
        EXPECT_EQ(intent.primaryActions, c.actions);
        EXPECT_EQ(intent.applyMode, c.mode);
        EXPECT_EQ(intent.openingAction(), c.opening);
    }
}

TEST(QuickAssistIntent, ContentKindTable)
{
    // The rows mark the borders between kinds. A call alone, "call foo() later", stays prose,
    // while "foo() { bar }" with its braces is code. A file name with a line number, as in
    // main.swift:42, is enough for an error trace, even inside a sentence. Empty text counts as
    // prose.
    const std::pair<const char *, QuickAssistContentKind> cases[] = {
        {"", QuickAssistContentKind::prose},
        {"see main.swift:42 for details", QuickAssistContentKind::errorTrace},
        {"foo() { bar }", QuickAssistContentKind::code},
        {"call foo() later", QuickAssistContentKind::prose},
        {"x = 1;\ny = 2;\nreturn x", QuickAssistContentKind::code},
        {"Error: file not found", QuickAssistContentKind::errorTrace},
    };
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(QuickAssistIntent::contentKindOf(QString::fromUtf8(text)), kind) << text;
}

TEST(QuickAssistIntent, OcrNeverOffersTheAgentAndCopies)
{
    // The same sentence that gets agentPrompt first when typed in the code editor, so the
    // expectations below show that the OCR route withholds it. The target is not editable here.
    QuickAssistSignals s = sig(QStringLiteral("corrige o bug do login"), false, QStringLiteral("com.microsoft.vscode"));
    s.isOCR = true;
    // The helper would leave this at selection. The last check needs another value to show that
    // the origin is carried from the signals into the intent.
    s.origin = QuickAssistOrigin::screenText;
    const QuickAssistIntent intent = QuickAssistIntent::classifyOCR(s);
    EXPECT_FALSE(intent.offersAgentPrompt);
    EXPECT_EQ(intent.applyMode, QuickAssistApplyMode::copyOnly);
    EXPECT_EQ(intent.origin, QuickAssistOrigin::screenText);
}

TEST(QuickAssistIntent, ContextPolicyTable)
{
    using P = QuickAssistContextPolicy;
    // Both flags of the policy are compared at once. Without an action, or with askScreen, both
    // are on.
    EXPECT_EQ(P::forAction(std::nullopt, false, false), (P{true, true}));
    EXPECT_EQ(P::forAction(A::askScreen, true, false), (P{true, true}));
    EXPECT_EQ(P::forAction(A::improve, true, true), (P{false, false}));
    // For fix with the second argument false, the third argument alone decides the first flag:
    // true gives {true, false}, false gives {false, false}. The write row then has the first flag
    // on with both arguments false.
    EXPECT_EQ(P::forAction(A::fix, false, true), (P{true, false}));
    EXPECT_EQ(P::forAction(A::fix, false, false), (P{false, false}));
    EXPECT_EQ(P::forAction(A::write, false, false), (P{true, false}));
}

TEST(QuickAssistIntent, TerminalsAreRecognisedByTheirLinuxIds)
{
    // The text is empty and no title is given, so the id has to be enough for a match.
    for (const char *id : {"org.gnome.Terminal", "konsole", "com.vorda.orvaneterm", "com.apple.Terminal"})
        EXPECT_TRUE(QuickAssistIntent::isTerminal(sig({}, true, QString::fromLatin1(id)))) << id;
    // Shares the org.gnome. prefix with a terminal above, so matching on the prefix alone would
    // fail here.
    EXPECT_FALSE(QuickAssistIntent::isTerminal(sig({}, true, QStringLiteral("org.gnome.gedit"))));
}

TEST(QuickAssistFraming, AudienceInference)
{
    // Holds the text, the editable flag and the situation fixed, so that the rows below differ in
    // program and title only.
    const auto infer = [](const char *bundle, const char *title) {
        return inferAudience(sig(QStringLiteral("texto"), true, QString::fromLatin1(bundle), QString::fromUtf8(title)),
                             S::modifyOutgoing);
    };
    // The title can outweigh the kind of program: a chat window that mentions the CEO gives
    // executive, while a chat titled with a bare name, as in the Telegram row, gives colleague.
    EXPECT_EQ(infer("com.tinyspeck.slackmacgap", "Mensagem para o CEO"), QuickAssistAudience::executive);
    // A leading # does not always mean a team: in this program the result is myself, whereas
    // "#time" in a program without special treatment gives team.
    EXPECT_EQ(infer("md.obsidian", "#ideias"), QuickAssistAudience::myself);
    EXPECT_EQ(infer("org.example", "#time"), QuickAssistAudience::team);
    EXPECT_EQ(infer("org.example", "@ana"), QuickAssistAudience::colleague);
    EXPECT_EQ(infer("org.telegram.desktop", "Ana"), QuickAssistAudience::colleague);
    EXPECT_EQ(infer("org.example", "Planilha"), QuickAssistAudience::unknown);
    EXPECT_EQ(label(QuickAssistAudience::unknown), QStringLiteral("Não sei"));
    // With the situation understand and neither program nor title known, the result is myself
    // rather than unknown.
    EXPECT_EQ(inferAudience(sig(QStringLiteral("x"), false), S::understand), QuickAssistAudience::myself);
}

TEST(QuickAssistFraming, FollowUpSuggestions)
{
    // Reduces the suggestions to their ids in the order offered, so one comparison checks both
    // content and order.
    const auto ids = [](std::optional<A> a) {
        QStringList out;
        for (const QuickAssistFollowUp &c : QuickAssistFollowUp::suggestions(a))
            out.append(c.id);
        return out;
    };
    EXPECT_EQ(ids(A::summarize), QStringList({"bullets", "actions", "decisions", "risks"}));
    // Only the number is fixed here; the ids for findProblem may change without failing the test.
    EXPECT_EQ(ids(A::findProblem).size(), 3);
    EXPECT_EQ(ids(std::nullopt), QStringList({"another"}));
    // Adding or removing a catalog entry means changing this number as well.
    EXPECT_EQ(QuickAssistFollowUp::catalog().size(), 13);
}

TEST(QuickAssistFraming, ScopesWidenASingleWordInAField)
{
    // The context holds what stands before and after the selection, without the selection itself.
    // Put together with the word below, the field reads "Primeira frase. Eu quero isso agora", a
    // line feed, then "Outra linha".
    const QuickAssistContext field{QStringLiteral("Primeira frase. Eu quero "), QStringLiteral(" agora\nOutra linha"),
                                   QuickAssistContext::Kind::textField};
    const QString word = QStringLiteral("isso");
    EXPECT_EQ(QuickAssistScope::infer(QuickAssistOrigin::selection, word, field), QuickAssistApplyScope::sentence);
    // The sentence begins after the full stop and its space, and ends at the line feed although no
    // full stop closes it. The paragraph below ends at the same line feed but reaches back to the
    // start of the field.
    EXPECT_EQ(QuickAssistScope::text(QuickAssistApplyScope::sentence, word, field), QStringLiteral("Eu quero isso agora"));
    EXPECT_EQ(QuickAssistScope::text(QuickAssistApplyScope::paragraph, word, field),
              QStringLiteral("Primeira frase. Eu quero isso agora"));
    EXPECT_EQ(QuickAssistScope::text(QuickAssistApplyScope::field, word, field),
              QStringLiteral("Primeira frase. Eu quero isso agora\nOutra linha"));
    // Ordered from narrowest to widest. All four are offered because each one gives a different
    // text here.
    EXPECT_EQ(QuickAssistScope::options(word, field),
              (QList<QuickAssistApplyScope>{QuickAssistApplyScope::selection, QuickAssistApplyScope::sentence,
                                            QuickAssistApplyScope::paragraph, QuickAssistApplyScope::field}));

    // Only the kind differs from the field above, so it alone turns widening off: in a document
    // the selection is both the inferred scope and the single one offered.
    QuickAssistContext document = field;
    document.kind = QuickAssistContext::Kind::document;
    EXPECT_EQ(QuickAssistScope::infer(QuickAssistOrigin::selection, word, document), QuickAssistApplyScope::selection);
    EXPECT_EQ(QuickAssistScope::options(word, document), QList<QuickAssistApplyScope>{QuickAssistApplyScope::selection});
    // Two words are never widened on their own, though the scopes are offered.
    EXPECT_EQ(QuickAssistScope::infer(QuickAssistOrigin::selection, QStringLiteral("isso aqui"), field),
              QuickAssistApplyScope::selection);
    // Equal texts are offered once: a one-line field's paragraph is its sentence.
    const QuickAssistContext line{QStringLiteral("Eu quero "), QStringLiteral(" agora"),
                                  QuickAssistContext::Kind::textField};
    // The whole field also reads "Eu quero isso agora", so it drops out along with the paragraph,
    // and the narrowest scope with that text stays.
    EXPECT_EQ(QuickAssistScope::options(word, line),
              (QList<QuickAssistApplyScope>{QuickAssistApplyScope::selection, QuickAssistApplyScope::sentence}));
}

TEST(QuickAssistTypes, StructuredReplyParse)
{
    // A review without a value means that none was recognised; proposal always holds text in these
    // rows, since an answer that cannot be split is kept whole.
    struct Case {
        const char *answer;
        std::optional<QString> review;
        const char *proposal;
    };
    // Markers match in capitals, with or without the accent, and in small letters, but
    // "===Proposta===" in mixed case does not: that answer has no review and becomes the proposal
    // unchanged. With nothing after the proposal marker, the review is still taken and the whole
    // answer serves as proposal. A review placed after the proposal is not split off but stays
    // inside it. The first row shows that both parts are trimmed.
    const Case cases[] = {
        {"  ===REVISAO===\n- a\n===PROPOSTA===\n texto final \n", QStringLiteral("- a"), "texto final"},
        {"===REVISÃO===\nr\n===PROPOSTA===\np", QStringLiteral("r"), "p"},
        {"===revisao===\nr\n===proposta===\np", QStringLiteral("r"), "p"},
        {"===REVISAO===\nr\n===Proposta===\np", std::nullopt, "===REVISAO===\nr\n===Proposta===\np"},
        {"===REVISAO===\nr\n===PROPOSTA===", QStringLiteral("r"), "===REVISAO===\nr\n===PROPOSTA==="},
        {"===PROPOSTA===\np\n===REVISAO===\nr", std::nullopt, "p\n===REVISAO===\nr"},
    };
    for (const Case &c : cases) {
        const QuickAssistStructuredReply r = QuickAssistStructuredReply::parse(QString::fromUtf8(c.answer));
        EXPECT_EQ(r.review, c.review) << c.answer;
        EXPECT_EQ(r.proposal, QString::fromUtf8(c.proposal)) << c.answer;
    }
}

TEST(QuickAssistTypes, ReplaceableTextAndContextLine)
{
    // Only the first turn qualifies as replaceable: the second is blank although its last field is
    // true, and the third has text but false there.
    const QList<QuickAssistTurn> turns{{QUuid::createUuid(), QStringLiteral("a"), QStringLiteral("primeira"), {}, true},
                                       {QUuid::createUuid(), QStringLiteral("b"), QStringLiteral("  "), {}, true},
                                       {QUuid::createUuid(), QStringLiteral("c"), QStringLiteral("resposta"), {}, false}};
    EXPECT_EQ(QuickAssistDraft::replaceableText(turns), QStringLiteral("primeira"));
    // With no qualifying turn the result is no value, not an empty string, so a caller can tell
    // that there is nothing to write back.
    EXPECT_EQ(QuickAssistDraft::replaceableText({turns[2]}), std::nullopt);

    QuickAssistSource source{QStringLiteral("Firefox"), {}, QStringLiteral(""), 1, 0, {}, QStringLiteral("https://a.b")};
    EXPECT_EQ(source.contextLine(), QStringLiteral("Firefox — https://a.b"));
    // Without an address the separator must go too, leaving the program's name alone.
    source.pageURL.reset();
    EXPECT_EQ(source.contextLine(), QStringLiteral("Firefox"));
    // A raw value that matches no action gives no value instead of falling back to some action;
    // the capital letter is enough to miss fix.
    EXPECT_EQ(fromRaw<QuickAssistAction>(u"Fix"), std::nullopt);
}

} // namespace
} // namespace orv
