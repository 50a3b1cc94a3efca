#include "whatsapp/WhatsAppContextBuilder.h"

#include "whatsapp/WhatsAppStore.h"

namespace orv::WhatsAppContextBuilder {

QString formatForPrompt(const WhatsAppStore &, int)
{
    return QStringLiteral("[WhatsApp] Nenhuma conta conectada.");
}

} // namespace orv::WhatsAppContextBuilder
