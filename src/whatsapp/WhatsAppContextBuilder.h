#pragma once
// The open chat as prompt context for a request made in a WhatsApp tab: the account,
// the chat and its latest messages, bounded. Reads the store; GUI thread.
#include <QString>

namespace orv {

class WhatsAppStore;

namespace WhatsAppContextBuilder {

inline constexpr int kPromptMessages = 30;

QString formatForPrompt(const WhatsAppStore &store, int maxMessages = kPromptMessages);
// None: read as a store with no account connected.
QString formatForPrompt(const WhatsAppStore *store, int maxMessages = kPromptMessages);

} // namespace WhatsAppContextBuilder

} // namespace orv
