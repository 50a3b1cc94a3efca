/*
 * Feeds raw JSON lines to the decoder and checks what comes out: a reply, one of the event kinds,
 * or nothing at all. The first tests share the sample records and the kindOf helper, which reduces
 * a decoded variant to a label that a table can state. Later tests look inside the decoded values,
 * then cover message splitting and the ready line. The last ones turn to the records themselves:
 * the name a chat or session shows, and the JSON text a command encodes to.
 */
#include "whatsapp/WhatsAppProtocol.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

struct DecodeCase {
    const char *name;
    QByteArray line;
    // "none", "reply", "qr", "status", "chats", "message"
    const char *expected;
};

// Unwraps two levels of variant: the line is tested for a reply first, then for an event, whose
// own alternatives are tested in turn. Whatever is neither reply nor event counts as "none".
const char *kindOf(const WhatsAppProtocol::Line &line)
{
    if (std::holds_alternative<WhatsAppProtocol::Reply>(line))
        return "reply";
    if (const auto *event = std::get_if<WAEvent>(&line)) {
        if (std::holds_alternative<WAQrEvent>(*event))
            return "qr";
        if (std::holds_alternative<WASessionStatusEvent>(*event))
            return "status";
        if (std::holds_alternative<WAChatsUpdateEvent>(*event))
            return "chats";
        // Reached by elimination, so an event alternative added later would also be labelled
        // "message" until it gets its own test above.
        return "message";
    }
    return "none";
}

// A valid chat from which the tables derive broken ones by text replacement. Keep the "isGroup":0
// and "unreadCount":0 fragments spelled exactly so: a replace that finds nothing returns the valid
// record, and the case would then test the wrong input.
const QByteArray kChat = R"({"id":"123@s","sessionId":"s","name":"","lastMessage":"x","lastMessageAt":1,"unreadCount":0,"isGroup":0})";
// The case without content removes "content":"oi", together with its comma, which keeps the
// remaining JSON well formed, so the missing field is the sole reason for rejection.
const QByteArray kMessage = R"({"id":"m","sessionId":"s","chatId":"c","sender":"a","senderName":"","content":"oi","timestamp":5,"isFromMe":1})";

} // namespace

TEST(WhatsAppProtocol, LinesDecodeStrictlyOrAreDropped)
{
    // The boolean flag case puts a good chat before a bad one and still expects "none": one
    // invalid entry discards the whole update rather than just itself. Flags must be numbers and
    // counts whole, so true and 1.5 both fail.
    const DecodeCase cases[] = {
        {"result_ok", R"({"event":"result","requestId":"req-1","ok":true,"data":[]})", "reply"},
        {"result_without_request_id", R"({"event":"result","ok":true})", "none"},
        {"ready_is_ignored", R"({"event":"ready"})", "none"},
        {"unknown_event", R"({"event":"presence"})", "none"},
        {"top_level_array", R"([{"event":"ready"}])", "none"},
        {"event_not_a_string", R"({"event":5})", "none"},
        {"not_json", "hello", "none"},
        {"qr_complete", R"({"event":"qr","sessionId":"s","qr":"q","qrImagePng":"data:image/png;base64,AA"})", "qr"},
        {"qr_missing_png", R"({"event":"qr","sessionId":"s","qr":"q"})", "none"},
        {"status_unknown_value", R"({"event":"session_status","sessionId":"s","status":"paused"})", "none"},
        {"status_logged_out", R"({"event":"session_status","sessionId":"s","status":"logged_out"})", "status"},
        {"chats_valid", R"({"event":"chats_update","sessionId":"s","chats":[)" + kChat + "]}", "chats"},
        {"chats_boolean_flag_fails_all",
         R"({"event":"chats_update","sessionId":"s","chats":[)" + kChat + "," +
             QByteArray(kChat).replace(R"("isGroup":0)", R"("isGroup":true)") + "]}",
         "none"},
        {"chats_fractional_count", R"({"event":"chats_update","sessionId":"s","chats":[)" +
                                       QByteArray(kChat).replace(R"("unreadCount":0)", R"("unreadCount":1.5)") + "]}",
         "none"},
        {"message_valid", R"({"event":"message","sessionId":"s","message":)" + kMessage + "}", "message"},
        {"message_is_string", R"({"event":"message","sessionId":"s","message":"oi"})", "none"},
        {"message_is_null", R"({"event":"message","sessionId":"s","message":null})", "none"},
        {"message_missing_content",
         R"({"event":"message","sessionId":"s","message":)" + QByteArray(kMessage).replace(R"("content":"oi",)", "") + "}",
         "none"},
    };
    for (const DecodeCase &c : cases) {
        // Adds the case name to a failure, since all rows share the same assertion.
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(kindOf(WhatsAppProtocol::decodeLine(c.line)), c.expected);
    }
}

TEST(WhatsAppProtocol, ReplyPayloadIsDataOrNullAndFailuresCarryTheirText)
{
    struct ReplyCase {
        const char *name;
        QByteArray line;
        bool ok;
        // Expected payload as compact JSON text: [1, 2] comes back as [1,2]. Success with absent
        // data or a bare string gives the text null, whereas a failure leaves this empty, even
        // when the line carried data.
        QByteArray data;
        QString error;
    } const cases[] = {
        {"data_array", R"({"event":"result","requestId":"r","ok":true,"data":[1, 2]})", true, "[1,2]", {}},
        {"no_data", R"({"event":"result","requestId":"r","ok":true})", true, "null", {}},
        {"bare_string_data", R"({"event":"result","requestId":"r","ok":true,"data":"x"})", true, "null", {}},
        {"failed_without_text", R"({"event":"result","requestId":"r","ok":false})", false, {}, u"unknown_error"_s},
        {"failed_with_text", R"({"event":"result","requestId":"r","ok":false,"error":"boom"})", false, {}, u"boom"_s},
        {"ok_not_boolean_is_failure", R"({"event":"result","requestId":"r","ok":1,"data":[]})", false, {},
         u"unknown_error"_s},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a named variable because get_if returns a pointer into it.
        const auto line = WhatsAppProtocol::decodeLine(c.line);
        const auto *reply = std::get_if<WhatsAppProtocol::Reply>(&line);
        // Fatal, because the pointer is dereferenced below; a miss also ends the loop, leaving
        // later rows unchecked.
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->ok, c.ok);
        EXPECT_EQ(reply->data, c.data);
        EXPECT_EQ(reply->error, c.error);
    }
}

TEST(WhatsAppProtocol, StatusKeepsOnlyStringOptionals)
{
    // The numeric phone has the wrong type but is optional, so it alone is dropped and the event
    // survives. An unknown status value, by contrast, rejects the entire line.
    const auto line = WhatsAppProtocol::decodeLine(
        R"({"event":"session_status","sessionId":"s","status":"connected","phone":42,"name":"Ana"})");
    const auto *event = std::get_if<WAEvent>(&line);
    ASSERT_NE(event, nullptr);
    const auto &status = std::get<WASessionStatusEvent>(*event);
    EXPECT_EQ(status.status, WAStatus::connected);
    EXPECT_FALSE(status.phone);
    EXPECT_EQ(status.name, u"Ana"_s);
}

TEST(WhatsAppProtocol, MessagesSplitIntoLinesAndReadyLinesNeedAnIntegerPort)
{
    // Empty pieces vanish, both between the doubled newline and after the final one, leaving two
    // lines.
    EXPECT_EQ(WhatsAppProtocol::splitMessage("a\n\nb\n"), (QList<QByteArray>{"a", "b"}));
    // Extra keys such as pid don't matter, but the port must be a whole JSON number: the quoted
    // and fractional ones below give no result, and neither does plain log text.
    EXPECT_EQ(WhatsAppProtocol::parseReadyLine(R"({"type":"ready","port":4321,"pid":9})"), 4321);
    EXPECT_FALSE(WhatsAppProtocol::parseReadyLine(R"({"type":"ready","port":"4321"})"));
    EXPECT_FALSE(WhatsAppProtocol::parseReadyLine(R"({"type":"ready","port":43.5})"));
    EXPECT_FALSE(WhatsAppProtocol::parseReadyLine("starting bridge..."));
}

TEST(WhatsAppRecords, DisplayNamesFallBackInOrder)
{
    // A non-empty name wins; otherwise the part of the id before "@" is shown. For "@" that part
    // is empty, so the whole id is used instead.
    const struct {
        const char *id;
        const char *name;
        const char *shown;
    } chats[] = {{"12345@s.whatsapp.net", "", "12345"}, {"@", "", "@"}, {"", "", ""}, {"1@s", "Bia", "Bia"}};
    for (const auto &c : chats) {
        WAChat chat;
        chat.id = QString::fromUtf8(c.id);
        chat.name = QString::fromUtf8(c.name);
        EXPECT_EQ(chat.displayName(), QString::fromUtf8(c.shown)) << c.id;
    }
    // With no phone the session shows Trabalho; once a phone is set below, it takes precedence.
    WASession session{u"s"_s, u"Trabalho"_s, std::nullopt, u""_s, WAStatus::connected, 0};
    EXPECT_EQ(session.displayName(), u"Trabalho"_s);
    session.phone = u"5511"_s;
    EXPECT_EQ(session.displayName(), u"5511"_s);
}

TEST(WhatsAppRecords, CommandsLeaveAbsentOptionalsOut)
{
    WACommand command;
    command.kind = WACommand::Kind::getMessages;
    command.requestId = u"req-7"_s;
    command.sessionId = u"s"_s;
    command.chatId = u"c"_s;
    command.limit = 100;
    // The comparison is on exact text, so it also relies on the keys coming out in alphabetical
    // order.
    EXPECT_EQ(command.encoded(), R"({"chatId":"c","limit":100,"requestId":"req-7","sessionId":"s","type":"get_messages"})");
    // The same object is reused with chatId and limit still set, yet neither appears in the
    // expected text: the kind decides which fields are written, not merely whether they hold a
    // value.
    command.kind = WACommand::Kind::addSession;
    command.label = u"Casa"_s;
    EXPECT_EQ(command.encoded(), R"({"label":"Casa","requestId":"req-7","sessionId":"s","type":"add_session"})");
}
