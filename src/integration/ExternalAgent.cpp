/*
 * Recognises a coding agent from the command line that starts it, and judges its state from fixed
 * phrases in its output. The two steps are independent: detect() compares program names from the
 * shell parser with a word table, while status() searches folded text for phrases, in an order
 * that decides when several match. Nothing is remembered between calls, so a status can change as
 * soon as a phrase leaves the text passed in.
 */
#include "integration/ExternalAgent.h"

#include "platform/TextFolding.h"
#include "safety/ShellCommandParser.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace orv {

QString ExternalAgent::toRaw(Kind kind)
{
    switch (kind) {
    case Kind::claudeCode: return u"claudeCode"_s;
    case Kind::codex: return u"codex"_s;
    case Kind::geminiCLI: return u"geminiCLI"_s;
    case Kind::openCode: return u"openCode"_s;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new one lacks a case.
    return {};
}

QString ExternalAgent::toRaw(Status status)
{
    switch (status) {
    case Status::working: return u"working"_s;
    case Status::needsInput: return u"needsInput"_s;
    case Status::awaitingApproval: return u"awaitingApproval"_s;
    case Status::done: return u"done"_s;
    case Status::failed: return u"failed"_s;
    case Status::unknown: return u"unknown"_s;
    }
    return {};
}

bool ExternalAgent::demandsAttention(Status status)
{
    return status == Status::needsInput || status == Status::awaitingApproval || status == Status::failed;
}

namespace ExternalAgentDetector {

namespace {

const std::array<std::pair<ExternalAgent::Kind, QStringList>, 4> &kindWords()
{
    static const std::array<std::pair<ExternalAgent::Kind, QStringList>, 4> words{{
        {ExternalAgent::Kind::claudeCode, {u"claude"_s, u"claude-code"_s}},
        {ExternalAgent::Kind::codex, {u"codex"_s}},
        {ExternalAgent::Kind::geminiCLI, {u"gemini"_s}},
        {ExternalAgent::Kind::openCode, {u"opencode"_s}},
    }};
    return words;
}

// New phrases must be lower-case ASCII, since they are compared with folded text; "[y/n]"
// therefore also matches a prompt printed as "[Y/n]".
const QStringList kApprovalPhrases{u"do you want to proceed"_s, u"approve this"_s, u"allow this"_s,
                                   u"[y/n]"_s, u"(y/n)"_s, u"aprovar"_s};
const QStringList kInputPhrases{u"waiting for input"_s, u"your response"_s, u"type your message"_s, u"digite sua"_s};
const QStringList kFailurePhrases{u"fatal error"_s, u"command failed"_s, u"unhandled exception"_s,
                                  u"traceback (most recent call last)"_s};

constexpr qsizetype kRecentTail = 500;

// `folded` is already folded; the phrases are plain lower-case ASCII, which folding
// leaves as they are.
bool holdsAny(const QString &folded, const QStringList &phrases)
{
    for (const QString &phrase : phrases) {
        if (folded.contains(phrase))
            return true;
    }
    return false;
}

} // namespace

std::optional<ExternalAgent::Kind> detect(QStringView command)
{
    // Commands form the outer loop, so their order decides, not the table's: "codex && claude"
    // gives codex.
    for (const ParsedCommand &parsed : ShellCommandParser::commands(command)) {
        for (const auto &[kind, words] : kindWords()) {
            if (words.contains(parsed.executable))
                return kind;
        }
    }
    return std::nullopt;
}

bool holdsFailure(const QString &text)
{
    return holdsAny(TextFolding::fold(text), kFailurePhrases);
}

ExternalAgent::Status status(const QString &recentOutput, bool processIsAlive)
{
    using Status = ExternalAgent::Status;
    // An ended process is judged on the whole text and can only be failed or done; prompts left in
    // its output no longer matter.
    if (!processIsAlive)
        return holdsFailure(recentOutput) ? Status::failed : Status::done;
    // Cut before folding, so the limit counts characters as printed and a long output costs no
    // more to fold. A tail with both "do you want to proceed" and "fatal error" gives
    // awaitingApproval, because that test comes first.
    const QString tail = TextFolding::fold(recentOutput.right(kRecentTail));
    if (holdsAny(tail, kApprovalPhrases))
        return Status::awaitingApproval;
    if (holdsAny(tail, kInputPhrases))
        return Status::needsInput;
    if (holdsAny(tail, kFailurePhrases))
        return Status::failed;
    return Status::working;
}

} // namespace ExternalAgentDetector
} // namespace orv
