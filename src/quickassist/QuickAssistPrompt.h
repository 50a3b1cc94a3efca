#pragma once
// The messages one Quick Assist request sends: the system prompt assembled from fixed
// blocks chosen by the options, the user message with the source, the context and the
// text between fixed markers plus the images, and follow-up messages. Captured text
// that carries one of the markers has it neutralised, so data cannot close its own
// block and pose as instructions.
#include "ai/LLMMessage.h"
#include "quickassist/QuickAssistFraming.h"
#include "quickassist/QuickAssistTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

namespace QuickAssistPrompt {

struct Options {
    bool hasScreenshot = false;
    std::optional<QuickAssistContext::Kind> contextKind;
    bool isOCR = false;
    QuickAssistSituation situation = QuickAssistSituation::modifyOutgoing;
    bool isGeneration = false;
    bool separatesInference = false;
    QuickAssistAudience audience = QuickAssistAudience::unknown;
    QuickAssistApplyScope scope = QuickAssistApplyScope::selection;
    bool inConversation = false;
    QString preferences;
    QString learningExamples;
    bool imageIsSubject = false;
    // The user's permanent instructions ("customInstructions"); read by the caller.
    QString customInstructions;
};

QString system(const Options &options);
LLMMessage userMessage(const QString &text, const QString &task, const std::optional<QuickAssistSource> &source,
                       const QList<QuickAssistScreenshot> &screenshots, const std::optional<QuickAssistContext> &context);
LLMMessage followUpMessage(const QString &instruction, bool producesRewrite);
bool looksConversational(const QString &text);
// The text with every block marker broken up, so it reads the same but closes nothing.
QString neutralised(const QString &data);

} // namespace QuickAssistPrompt

} // namespace orv
