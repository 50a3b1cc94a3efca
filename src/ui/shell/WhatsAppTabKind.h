#pragma once
// Registers the WhatsApp kind of tab: its prompt, input rules and menu entries, and its
// view. The views live in ui/whatsapp, below the tab registry, so the registration sits
// here. One WhatsApp tab per window; its content is built each time it is shown (the
// store keeps the accounts, chats and selection) and boots the store then.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;
class WhatsAppStore;

// `chats`: what a request's context reads the open chat from; none: no account is connected.
void registerWhatsAppTabKind(TabKindRegistry &kinds, TabViewRegistry &views, WhatsAppStore *chats = nullptr);

} // namespace orv
