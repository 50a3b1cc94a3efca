/*
 * Pins the exact Brazilian Portuguese text of relative times, dates, numbers and percentages while
 * the default QLocale is US English. The fixture swaps that default before a test and restores it
 * afterwards, so a formatter that leaned on the default locale would give English text here. Both
 * tests walk a table of named rows with EXPECT_EQ, so a wrong row is reported by name and the
 * later rows still run.
 */
#include "platform/ByteCount.h"
#include "platform/DisplayFormat.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;
namespace F = orv::DisplayFormat;

namespace {

// The process may run in any locale; every text here stays Brazilian.
class DisplayFormatUnderAnotherLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A default-constructed QLocale copies the current default, so it has to be read before
        // setDefault replaces it.
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

TEST_F(DisplayFormatUnderAnotherLocale, RelativeTimesAreWordedInPortuguese)
{
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);
    // Positive secondsAgo lies in the past, negative in the future. The expected counts round
    // down: 13 days is 1 week, and 2 days plus an hour is 2 days. With 30-day months, 364 / 30
    // gives 12 months.
    const struct {
        const char *name;
        qint64 secondsAgo;
        F::Units units;
        const char16_t *text;
    } cases[] = {
        {"under a second is now", 0, F::Units::full, u"agora"},
        {"one second", 1, F::Units::full, u"há 1 segundo"},
        {"a minute less a second", 59, F::Units::full, u"há 59 segundos"},
        {"one hour", 3600, F::Units::full, u"há 1 hora"},
        {"two days", 2 * 86400 + 3600, F::Units::full, u"há 2 dias"},
        {"thirteen days are one week", 13 * 86400, F::Units::full, u"há 1 semana"},
        {"one month", 30 * 86400, F::Units::full, u"há 1 mês"},
        {"a year less a day is twelve months", 364 * 86400, F::Units::full, u"há 12 meses"},
        {"two years", 2 * 365 * 86400, F::Units::full, u"há 2 anos"},
        {"the future", -2 * 3600, F::Units::full, u"em 2 horas"},
        {"brief seconds", 42, F::Units::brief, u"há 42 s"},
        {"brief minutes", 5 * 60, F::Units::brief, u"há 5 min"},
        {"brief hours", 3 * 3600, F::Units::brief, u"há 3 h"},
        {"brief weeks", 14 * 86400, F::Units::brief, u"há 2 sem."},
        {"brief months keep their name", 61 * 86400, F::Units::brief, u"há 2 meses"},
        {"brief future", -120, F::Units::brief, u"em 2 min"},
    };
    // Subtracting turns the row with -7200 into a moment two hours after now, hence "em 2 horas".
    for (const auto &c : cases)
        EXPECT_EQ(F::relativeTime(now.addSecs(-c.secondsAgo), now, c.units), QString::fromUtf16(c.text)) << c.name;
    EXPECT_TRUE(F::relativeTime(QDateTime(), now).isEmpty());
}

TEST_F(DisplayFormatUnderAnotherLocale, DatesAndNumbersUseTheBrazilianForms)
{
    const QDate day(2026, 12, 18);
    // Built in local time, so the expected 09:05 is the same in whatever time zone the machine
    // runs.
    const QDateTime moment(QDate(2026, 3, 4), QTime(9, 5, 7), Qt::LocalTime);
    // The calls run while the table is built, which is after SetUp has changed the locale.
    // Decimals are rounded, not cut: 1.26 with one digit is "1,3". The invalid rows accept a null
    // or an empty string, since QString compares them as equal.
    const struct {
        const char *name;
        QString got;
        const char16_t *expected;
    } cases[] = {
        {"abbreviated date", F::abbreviatedDate(day), u"18 de dez. de 2026"},
        {"abbreviated date, one-digit day", F::abbreviatedDate(QDate(2026, 5, 1)), u"1 de mai. de 2026"},
        {"numeric date", F::numericDate(QDate(2026, 3, 4)), u"04/03/2026"},
        {"short time", F::shortTime(moment.time()), u"09:05"},
        {"standard time", F::standardTime(moment.time()), u"09:05:07"},
        {"abbreviated date and time", F::abbreviatedDateTime(moment), u"4 de mar. de 2026, 09:05"},
        {"numeric date and time", F::numericDateTime(moment), u"04/03/2026, 09:05"},
        {"integer with thousands", F::integer(1234567), u"1.234.567"},
        {"decimal comma", F::decimal(1.26, 1), u"1,3"},
        {"decimal with thousands", F::decimal(1234.5, 1), u"1.234,5"},
        {"percent", F::percent(50, 1), u"50,0%"},
        {"percent of a third", F::percent(100.0 / 3, 1), u"33,3%"},
        {"whole percent", F::percent(7, 0), u"7%"},
        {"byte count beside a percent", formattedByteCount(1'000'000), u"1,0 MB"},
        {"invalid date", F::abbreviatedDate(QDate()), u""},
        {"invalid moment", F::abbreviatedDateTime(QDateTime()), u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, QString::fromUtf16(c.expected)) << c.name;
}
