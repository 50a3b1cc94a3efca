/*
 * Turns text, attachments and conversation turns into estimated token counts and trims a
 * conversation to a budget built from them. Every text is priced by tokens(), and the sums add
 * fixed costs per item and per block. fitToBudget uses the same sums to weigh the turns it keeps
 * against the short forms of those it drops.
 */
#include "ai/ContextEstimator.h"

#include "platform/Graphemes.h"

#include <algorithm>
#include <cmath>

namespace orv::ContextEstimator {

namespace {
constexpr qint64 kImageTokens = 1200;
constexpr qint64 kPerAttachment = 60;
constexpr qint64 kPriorRequestsFrame = 90;
constexpr qint64 kPerPriorRequest = 12;
constexpr qint64 kConversationFrame = 60;
constexpr qint64 kPerTurn = 40;
constexpr qint64 kRulesFrame = 80;
constexpr qint64 kMaxReservedOutput = 4000;
constexpr qsizetype kShortFormsKept = 15;
} // namespace

double Breakdown::usedShare() const
{
    if (contextWindow < 1)
        return 0;
    const qint64 used = systemPromptTokens + conversationTokens + priorRequestTokens + attachmentTokens +
                        terminalContextTokens + userInputTokens + reservedOutputTokens;
    return double(used) / double(contextWindow);
}

// False again from 0.9 upward, so a caller must test usedShare() to recognise a nearly full
// window. With a window of 10000, 7000 used tokens warn and 9000 do not.
bool Breakdown::isWarning() const
{
    if (contextWindow < 1)
        return false;
    const double share = usedShare();
    return share >= 0.7 && share < 0.9;
}

// 38 characters give (380 + 37) / 38 = 10 tokens, and 39 give 11.
qint64 tokens(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // ceil(n / 3.8), in integers: it gives the same for every count.
    return (qint64(Graphemes::count(text)) * 10 + 37) / 38;
}

qint64 imageTokens(const QList<FileAttachment> &attachments)
{
    return kImageTokens * std::count_if(attachments.cbegin(), attachments.cend(), [](const FileAttachment &a) {
               return a.fileType == FileAttachment::AttachmentType::image;
           });
}

// An image is charged twice, for its text and for the picture: with 38 characters of text it costs
// 10 + 60 + 1200 = 1270.
qint64 attachmentTokens(const QList<FileAttachment> &attachments)
{
    qint64 sum = 0;
    for (const FileAttachment &a : attachments)
        sum += tokens(a.truncatedContent()) + kPerAttachment; // the text that stands for it in a prompt
    return sum + imageTokens(attachments);
}

qint64 priorRequestTokens(const QList<PriorRequest> &requests)
{
    if (requests.isEmpty())
        return 0;
    qint64 sum = kPriorRequestsFrame;
    for (const PriorRequest &r : requests)
        sum += tokens(r.message) + kPerPriorRequest;
    return sum;
}

qint64 conversationTokens(const QList<ConversationTurn> &turns)
{
    if (turns.isEmpty())
        return 0;
    qint64 sum = kConversationFrame;
    for (const ConversationTurn &t : turns) {
        sum += tokens(t.userMessage) + tokens(t.planTitle) + tokens(t.planExplanation) + tokens(t.summary) +
               tokens(t.richOutputDigest) + kPerTurn;
        for (const ConversationTurn::StepBrief &s : t.stepBriefs)
            sum += tokens(s.command) + tokens(s.stdoutHead) + tokens(s.stderrHead);
    }
    return sum;
}

Fit fitToBudget(const QList<ConversationTurn> &turns, qint64 contextWindow, qint64 systemPromptTokens,
                qint64 otherTokens, const std::optional<QString> &projectRules)
{
    if (turns.isEmpty())
        return {};
    // For a window of 32000 the margin is 2560 and the reserve 4000, leaving 25440 before prompt,
    // rules and other tokens. The budget may turn negative; the loop then drops all but the newest
    // turn.
    const qint64 margin = qint64(double(contextWindow) * 0.08);
    const qint64 reserved = std::min(contextWindow / 4, kMaxReservedOutput);
    const qint64 rules = projectRules ? tokens(*projectRules) + kRulesFrame : 0;
    const qint64 budget = contextWindow - reserved - systemPromptTokens - rules - otherTokens - margin;

    Fit fit{turns, {}};
    // A lone turn is kept even when it exceeds the budget.
    if (turns.size() == 1)
        return fit;
    // The cost is worked out anew on each pass, since dropping a turn also adds a short form. With
    // 20 turns dropped, `from` is 5 and the last 15 are counted.
    for (;;) {
        QList<PriorRequest> shortForms;
        const qsizetype from = fit.dropped.size() - std::min(kShortFormsKept, fit.dropped.size());
        for (qsizetype i = from; i < fit.dropped.size(); ++i)
            shortForms.append(PriorRequest::of(fit.dropped[i]));
        if (budget >= conversationTokens(fit.kept) + priorRequestTokens(shortForms))
            break;
        fit.dropped.append(fit.kept.takeFirst());
        if (fit.kept.size() < 2)
            break;
    }
    return fit;
}

// The limits rise, so each test needs only an upper bound: 12345 passes the first two and rounds
// to 12K.
QString formatTokens(qint64 count)
{
    if (count <= 999)
        return QString::number(count);
    if (count <= 9999)
        return QString::asprintf("%.1fK", double(count) / 1000.0);
    if (count <= 999999)
        return QString::number(qint64(std::round(double(count) / 1000.0))) + u'K';
    return QString::asprintf("%.1fM", double(count) / 1000000.0);
}

} // namespace orv::ContextEstimator
