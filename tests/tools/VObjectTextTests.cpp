/*
 * Checks the reading and writing of iCalendar and vCard style text through VObjectText. Text is
 * parsed into a component, whose properties are then looked up by name and decoded as text or as
 * dates. Writing goes the other way, and one test parses its own output to prove that nothing is
 * lost but the form of line breaks.
 */
#include "tools/VObjectText.h"
#include "tools/ToolsTestSupport.h"

#include <QTimeZone>

namespace orv::test {
namespace {

namespace V = VObjectText;

TEST(VObjectText, ReadsFoldedLinesParametersAndTheEventInsideACalendar)
{
    // The calendar and its time zone come before the event, yet parse() must return the event. A
    // fold is a line break plus one space, so of the two spaces before "dobrada" one remains as
    // the word gap. The quoted CN holds a colon that must not end the parameters, and the "item1."
    // prefix is not part of the property name.
    const QString text = s("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:X\r\nEND:VTIMEZONE\r\n"
                           "BEGIN:VEVENT\r\nSUMMARY:Reunião\\, sala \\;3\\n2º andar \\\\ fim\r\nDESCRIPTION:uma linha\r\n"
                           "  dobrada\r\nATTENDEE;CN=\"Silva: Ana\";ROLE=CHAIR:mailto:ana@x.org\r\n"
                           "item1.EMAIL;type=INTERNET:a@b.c\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\n"
                           "END:VEVENT\r\nEND:VCALENDAR\r\n");
    const std::optional<V::Component> event = V::parse(text);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, s("VEVENT"));
    EXPECT_EQ(event->text(s("SUMMARY")), s("Reunião, sala ;3\n2º andar \\ fim"));
    EXPECT_EQ(event->text(s("DESCRIPTION")), s("uma linha dobrada"));
    const V::Property *attendee = event->first(s("ATTENDEE"));
    ASSERT_TRUE(attendee);
    EXPECT_EQ(attendee->params.value(s("CN")), s("Silva: Ana"));
    EXPECT_EQ(attendee->value, s("mailto:ana@x.org"));
    EXPECT_EQ(event->text(s("EMAIL")), s("a@b.c"));
    ASSERT_EQ(event->children.size(), 1);
    // Without its END line a component is refused, not returned half read.
    EXPECT_FALSE(V::parse(s("BEGIN:VEVENT\r\nSUMMARY:sem fim\r\n")));
}

TEST(VObjectText, WritesTextThatReadsBackAndLinesOfAtMost75Octets)
{
    // The 40 accented letters take 80 octets in UTF-8, so counting characters instead of octets
    // would let a line grow past 75. Each emoji is a surrogate pair, which a fold must not split.
    const QString title = s("Café \"forte\"; ") + QString(40, QChar(0x00E9)) + s(" 😀😀 a,b\\c\r\nfim");
    V::Component c;
    c.name = s("VTODO");
    c.set(s("SUMMARY"), V::escapeText(title));
    const QString text = V::serialize(c);
    for (const QString &line : text.split(s("\r\n"))) {
        EXPECT_LE(line.toUtf8().size(), 75) << line.toStdString();
        EXPECT_FALSE(line.contains(QChar::ReplacementCharacter));
    }
    const std::optional<V::Component> back = V::parse(text);
    ASSERT_TRUE(back);
    // The CRLF of the title comes back as a plain line feed, as the escaped form has one kind of
    // line break.
    EXPECT_EQ(back->text(s("SUMMARY")), s("Café \"forte\"; ") + QString(40, QChar(0x00E9)) + s(" 😀😀 a,b\\c\nfim"));
}

TEST(VObjectText, DatesInUtcInANamedZoneFloatingAndWholeDays)
{
    auto at = [](const char *line, bool *allDay = nullptr) {
        const std::optional<V::Component> c = V::parse(s("BEGIN:VEVENT\r\n") + s(line) + s("\r\nEND:VEVENT\r\n"));
        return V::dateTime(*c->first(s("DTSTART")), allDay);
    };
    EXPECT_EQ(at("DTSTART:20260310T153000Z")->toUTC(), QDateTime(QDate(2026, 3, 10), QTime(15, 30), QTimeZone::utc()));
    // São Paulo is three hours behind UTC on this date, so 12:00 there is 15:00 UTC.
    EXPECT_EQ(at("DTSTART;TZID=America/Sao_Paulo:20260310T120000")->toUTC(),
              QDateTime(QDate(2026, 3, 10), QTime(15, 0), QTimeZone::utc()));
    // The zone name is the tail of a longer path here and must still be found.
    EXPECT_EQ(at("DTSTART;TZID=/freeassociation.sourceforge.net/Tzfile/America/Sao_Paulo:20260310T120000")->toUTC(),
              QDateTime(QDate(2026, 3, 10), QTime(15, 0), QTimeZone::utc()));
    // With neither a Z nor a zone, the time is read as local time.
    EXPECT_EQ(*at("DTSTART:20260310T120000"), QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    bool allDay = false;
    EXPECT_EQ(*at("DTSTART;VALUE=DATE:20260310", &allDay), QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    EXPECT_TRUE(allDay);
    EXPECT_FALSE(at("DTSTART:amanhã"));
    EXPECT_EQ(V::utcStamp(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc())), s("20260102T030405Z"));
}

} // namespace
} // namespace orv::test
