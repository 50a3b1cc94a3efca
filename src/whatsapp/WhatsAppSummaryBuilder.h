#pragma once
// Turns a document into the WhatsApp messages of one delivery: the kind of delivery a
// request asks for, a functional summary written by fixed rules (headings, opening
// paragraphs, sections with their first items, line and word counts), and the messages
// in sending order. Also cleans a contact name caught in free text. Pure; any thread.
// Every length counts user-perceived characters.
#include "platform/RawEnum.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

namespace WhatsAppSummaryBuilder {

enum class DeliveryIntent { summaryOnly, fullContent, summaryAndFull };

inline constexpr qsizetype kSummaryLimit = 3720;

DeliveryIntent deliveryIntent(const QString &request);
std::optional<QString> cleanRecipientName(const QString &name);
bool looksPortuguese(const QString &text);
QString buildFunctionalSummary(const QString &text, const QString &fileName);
QStringList buildMessages(DeliveryIntent intent, const QString &fileName, const QString &fullText,
                          const std::optional<QString> &overrideSummary);

} // namespace WhatsAppSummaryBuilder

template <>
struct RawEnum<WhatsAppSummaryBuilder::DeliveryIntent> {
    static constexpr std::pair<WhatsAppSummaryBuilder::DeliveryIntent, std::string_view> table[] = {
        {WhatsAppSummaryBuilder::DeliveryIntent::summaryOnly, "summaryOnly"},
        {WhatsAppSummaryBuilder::DeliveryIntent::fullContent, "fullContent"},
        {WhatsAppSummaryBuilder::DeliveryIntent::summaryAndFull, "summaryAndFull"}};
};

} // namespace orv
