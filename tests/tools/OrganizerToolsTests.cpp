// The calendar, reminder and contact tools against a real Evolution Data Server on a
// private bus, with its own home: a work calendar with events around today and a
// household task list come as source files, contacts as vCards.
#include "tools/EvolutionDataServer.h"
#include "tools/OrvToolExecutor.h"
#include "support/PrivateSessionBus.h"
#include "tools/ToolsTestSupport.h"

#include <QFile>

namespace orv::test {
namespace {

// The services are started by hand from these paths, so SetUp can check beforehand that they exist
// and skip the test if one does not.
const QString kRegistry = QStringLiteral("/usr/libexec/evolution-source-registry");
const QString kCalendars = QStringLiteral("/usr/libexec/evolution-calendar-factory");
const QString kBooks = QStringLiteral("/usr/libexec/evolution-addressbook-factory");

// The format the tools print. Dates are counted from today because the tools list windows relative
// to the current day.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("dd/MM/yyyy"));
}

// The date-only form that iCalendar uses for all-day events.
QString icsDay(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyyMMdd"));
}

// A local-time moment as the calendar stores it.
QString icsUtc(int offset, const char *time)
{
    // Writing UTC with a Z saves the file from having to define a time zone. In a zone three hours
    // behind UTC, 10:00 is stored as 130000Z, and the tool has to show 10:00 again.
    const QDateTime local(QDate::currentDate().addDays(offset), QTime::fromString(QString::fromLatin1(time), u"HH:mm"));
    return local.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + u'Z';
}

// SetUp runs for each test, so each gets its own bus and services over freshly written files. The
// order matters: files first, then the bus, then the registry, then the two factories.
class Organizer : public ToolsTree {
protected:
    // Null when SetUp skips before creating it; resetting it in TearDown is then a no-op.
    std::unique_ptr<PrivateSessionBus> bus;

    void SetUp() override
    {
        ToolsTree::SetUp();
        // GTEST_SKIP returns from SetUp, so nothing below runs and the test body is not entered.
        if (!QFileInfo::exists(kRegistry) || !QFileInfo::exists(kCalendars) || !QFileInfo::exists(kBooks))
            GTEST_SKIP() << "evolution-data-server is not installed (scripts/bootstrap installs it)";
        const QString home = path(s("home"));
        // The source files are on disk before the registry starts, so it finds them as it comes
        // up. The second section decides what a source is: Trabalho has a Calendar section, Casa a
        // Task List one.
        put(s("home/config/evolution/sources/orv-trabalho.source"),
            "[Data Source]\nDisplayName=Trabalho\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\n");
        put(s("home/config/evolution/sources/orv-casa.source"),
            "[Data Source]\nDisplayName=Casa\nEnabled=true\nParent=local-stub\n\n[Task List]\nBackendName=local\n");
        // The same kind of source as Trabalho but with Enabled=false, to show that a disabled
        // calendar is not listed.
        put(s("home/config/evolution/sources/orv-antigo.source"),
            "[Data Source]\nDisplayName=Antigo\nEnabled=false\nParent=local-stub\n\n[Calendar]\nBackendName=local\n");
        // Five events placed around the two windows: two today, one in three days, one yesterday
        // and one in ten days. An all-day event's DTEND is the first day after it, so Feriado
        // covers today and ends on tomorrow's date. The comma in the first title is escaped
        // because iCalendar text requires it. The last event uses %9 twice and so ends at the
        // moment it starts.
        const QString events =
            s("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//orv-test//EN\r\n"
              "BEGIN:VEVENT\r\nUID:reuniao\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%1\r\nDTEND:%2\r\n"
              "SUMMARY:Reunião\\, equipe\r\nLOCATION:Sala 2\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:feriado\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:%3\r\n"
              "DTEND;VALUE=DATE:%4\r\nSUMMARY:Feriado\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:dentista\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%5\r\nDTEND:%6\r\n"
              "SUMMARY:Dentista\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:ontem\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%7\r\nDTEND:%8\r\n"
              "SUMMARY:Ontem\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:viagem\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%9\r\nDTEND:%9\r\n"
              "SUMMARY:Viagem\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                .arg(icsUtc(0, "10:00"), icsUtc(0, "11:30"), icsDay(0), icsDay(1), icsUtc(3, "08:00"),
                     icsUtc(3, "09:00"), icsUtc(-1, "10:00"), icsUtc(-1, "11:00"), icsUtc(10, "07:00"));
        // The folder is named after the source file without its extension, which ties these events
        // to Trabalho.
        put(s("home/data/evolution/calendar/orv-trabalho/calendar.ics"), events.toUtf8());

        // Given the same home the files were written under, so the services started on this bus
        // read them.
        bus = std::make_unique<PrivateSessionBus>(home);
        ASSERT_TRUE(bus->isRunning());
        // The registry must own its name before the factories start, because they ask it for their
        // sources. Names are matched by their beginning, since the real ones end in an interface
        // number that differs between releases.
        ASSERT_TRUE(bus->start(kRegistry));
        ASSERT_TRUE(bus->waitForName([](const QString &n) { return n.startsWith(u"org.gnome.evolution.dataserver.Sources"); }));
        // Both factories are started before either name is awaited, so they come up side by side.
        ASSERT_TRUE(bus->start(kCalendars));
        ASSERT_TRUE(bus->start(kBooks));
        ASSERT_TRUE(bus->waitForName([](const QString &n) { return n.startsWith(u"org.gnome.evolution.dataserver.Calendar"); }));
        ASSERT_TRUE(
            bus->waitForName([](const QString &n) { return n.startsWith(u"org.gnome.evolution.dataserver.AddressBook"); }));
    }
    void TearDown() override
    {
        // The bus goes before the base class takes down the tree, because the home its services
        // use lies inside that tree.
        bus.reset();
        ToolsTree::TearDown();
    }

    // Runs one tool in a new executor, so nothing is carried between calls except what the data
    // service has stored. isError may be left null when a test cares only about the text.
    QString call(const char *tool, QMap<QString, QString> args = {}, bool *isError = nullptr)
    {
        OrvToolEnvironment env;
        // Points the tools at the private bus, where the planted data is.
        env.sessionBusAddress = bus->address();
        OrvToolExecutor exec(root(), OrvToolExecutionMode::runtimeApproved, env, 100000);
        const OrvToolResult r = exec.execute(toolCall(tool, std::move(args)));
        if (isError)
            *isError = r.isError;
        return r.content;
    }
};

TEST_F(Organizer, CalendarEventsListTheWindowAndCreateInTheNamedOrPersonalCalendar)
{
    const QStringList calendars = call("calendar_events", {{s("action"), s("list_calendars")}}).split(u'\n');
    // Compared by position, as the built-in calendar must come first; the others are only looked
    // for.
    EXPECT_EQ(calendars.first(), s("Pessoal")); // the built-in one, in the interface's language
    EXPECT_TRUE(calendars.contains(s("Trabalho")));
    EXPECT_FALSE(calendars.contains(s("Antigo")));

    // No action at all lists today.
    const QString today = call("calendar_events");
    EXPECT_TRUE(today.contains(s("📅 Reunião, equipe\n   Início: ") + day(0) + s(" 10:00\n   Fim: ") + day(0)
                               + s(" 11:30\n   Local: Sala 2\n   Cal: Trabalho\n---\n")))
        << today.toStdString();
    // An all-day event is printed without times, and its end is today although the stored DTEND is
    // tomorrow. It has no location, so the Local line is left out.
    EXPECT_TRUE(today.contains(s("📅 Feriado\n   Início: ") + day(0) + s("\n   Fim: ") + day(0) + s("\n   Cal: Trabalho\n")))
        << today.toStdString();
    EXPECT_FALSE(today.contains(s("Dentista")) || today.contains(s("Ontem")));
    // The week takes in the event three days ahead, but neither the one ten days ahead nor
    // yesterday's.
    const QString week = call("calendar_events", {{s("action"), s("list_week")}});
    EXPECT_TRUE(week.contains(s("📅 Dentista\n   Início: ") + day(3) + s(" 08:00\n"))) << week.toStdString();
    EXPECT_FALSE(week.contains(s("Viagem")) || week.contains(s("Ontem")));

    // A title with quotes, a backslash and an apostrophe comes back as written; no end
    // means an event that ends as it starts.
    const QString title = s("Café \"forte\" d'água \\ fim; sim, mesmo");
    // Names the calendar but gives no end.
    EXPECT_EQ(call("calendar_events", {{s("action"), s("create")}, {s("title"), title},
                                       {s("start_date"), QDate::currentDate().toString(u"yyyy-MM-dd") + s(" 15:00")},
                                       {s("calendar_name"), s("Trabalho")}}),
              s("Evento '") + title + s("' criado com sucesso!"));
    // Names no calendar, so the event must turn up under Pessoal below. Its notes hold a line
    // break, to show that text over two lines is accepted.
    EXPECT_EQ(call("calendar_events", {{s("action"), s("create")}, {s("title"), s("Almoço")},
                                       {s("start_date"), QDate::currentDate().toString(u"yyyy-MM-dd") + s(" 12:00")},
                                       {s("end_date"), QDate::currentDate().toString(u"yyyy-MM-dd") + s(" 13:00")},
                                       {s("notes"), s("levar\ncrachá")}}),
              s("Evento 'Almoço' criado com sucesso!"));
    const QString after = call("calendar_events", {{s("action"), s("list_today")}});
    EXPECT_TRUE(after.contains(s("📅 ") + title + s("\n   Início: ") + day(0) + s(" 15:00\n   Fim: ") + day(0)
                               + s(" 15:00\n   Cal: Trabalho\n")))
        << after.toStdString();
    // Fim is followed directly by Cal: the listing has no line for the notes.
    EXPECT_TRUE(after.contains(s("📅 Almoço\n   Início: ") + day(0) + s(" 12:00\n   Fim: ") + day(0)
                               + s(" 13:00\n   Cal: Pessoal\n")))
        << after.toStdString();
}

TEST_F(Organizer, CalendarEventsRefuseBadInputBeforeTouchingTheCalendar)
{
    struct Case {
        QMap<QString, QString> args;
        QString answer;
    };
    const QString d = QDate::currentDate().toString(u"yyyy-MM-dd");
    // Actions are matched with their case, so LIST_TODAY is unknown. A date without a time is
    // accepted as start_date, which is how the row with the blank end_date gets as far as the
    // end_date check. An argument that is present but empty counts as given: a blank end_date is
    // invalid, not absent, and a blank calendar_name does not fall back to Pessoal.
    const QList<Case> cases{
        {{{s("action"), s("LIST_TODAY")}}, s("Ação calendar não reconhecida: LIST_TODAY")},
        {{{s("action"), s("create")}, {s("start_date"), d}}, s("Erro: título é obrigatório")},
        {{{s("action"), s("create")}, {s("title"), s("x")}}, s("Erro: start_date é obrigatório")},
        {{{s("action"), s("create")}, {s("title"), s("x")}, {s("start_date"), s("amanhã cedo")}},
         s("Erro: start_date inválida: 'amanhã cedo' (use o formato 'YYYY-MM-DD HH:mm')")},
        {{{s("action"), s("create")}, {s("title"), s("x")}, {s("start_date"), d}, {s("end_date"), {}}},
         s("Erro: end_date inválida: '' (use o formato 'YYYY-MM-DD HH:mm')")},
        {{{s("action"), s("create")}, {s("title"), s("x")}, {s("start_date"), d + s(" 10:00")}, {s("end_date"), d + s(" 09:00")}},
         s("Erro: end_date é anterior a start_date")},
        {{{s("action"), s("create")}, {s("title"), s("x")}, {s("start_date"), d}, {s("calendar_name"), s("")}},
         s("Erro: calendário '' não encontrado. Calendários: Pessoal")},
    };
    for (const Case &c : cases) {
        const QString got = call("calendar_events", c.args);
        // The calendar list past "Pessoal" depends on the installed data; the start is fixed.
        EXPECT_TRUE(got.startsWith(c.answer)) << got.toStdString();
    }
}

TEST_F(Organizer, RemindersAreTheTaskListsNumberedAsCompleteTakesThem)
{
    // Without arguments the tool lists the pending reminders of the default list.
    EXPECT_EQ(call("manage_reminders"), s("Nenhum lembrete pendente em 'Pessoal'."));
    const QString d0 = QDate::currentDate().toString(u"yyyy-MM-dd");
    const QString d1 = QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd");
    // The reminder due later is created first, so the order checked below cannot come from the
    // order of creation.
    EXPECT_EQ(call("manage_reminders", {{s("action"), s("create")}, {s("title"), s("Comprar pão")},
                                        {s("due_date"), d1 + s(" 09:00")}, {s("notes"), s("integral")}}),
              s("Lembrete 'Comprar pão' criado em 'Pessoal'!"));
    EXPECT_EQ(call("manage_reminders", {{s("action"), s("create")}, {s("title"), s("Pagar conta")}, {s("due_date"), d0 + s(" 18:00")}}),
              s("Lembrete 'Pagar conta' criado em 'Pessoal'!"));
    EXPECT_EQ(call("manage_reminders", {{s("action"), s("create")}, {s("title"), s("Regar")}, {s("list_name"), s("Casa")}}),
              s("Lembrete 'Regar' criado em 'Casa'!"));
    // Sorted by due date: today's comes before tomorrow's although it was created second. Regar is
    // missing because it went to Casa.
    const QString both = s("1. ⏰ ") + day(0) + s(" 18:00 - Pagar conta\n2. ⏰ ") + day(1) + s(" 09:00 - Comprar pão\n   integral\n");
    EXPECT_EQ(call("manage_reminders", {{s("action"), s("list")}}), both);

    // Numbers start at 1 and follow the listing, so with two pending reminders 3 is just past the
    // end.
    EXPECT_EQ(call("manage_reminders", {{s("action"), s("complete")}, {s("reminder_index"), s("3")}}),
              s("Índice 3 fora do range. Total pendentes: 2"));
    // Text that is not a number gets the same answer as a missing index.
    EXPECT_EQ(call("manage_reminders", {{s("action"), s("complete")}, {s("reminder_index"), s("um")}}),
              s("Erro: reminder_index é obrigatório"));
    EXPECT_EQ(call("manage_reminders", {{s("action"), s("complete")}, {s("reminder_index"), s("1")}}),
              s("✅ Lembrete #1 marcado como completo!"));
    // Completing number 1 moves the other reminder up to 1. A number is therefore good only until
    // the next completion; after that the list has to be read again.
    EXPECT_EQ(call("manage_reminders"), s("1. ⏰ ") + day(1) + s(" 09:00 - Comprar pão\n   integral\n"));
    // The counts leave out completed reminders: Pessoal was given two and has one left.
    const QString lists = call("manage_reminders", {{s("action"), s("list_lists")}});
    EXPECT_TRUE(lists.contains(s("📋 Pessoal (1 pendentes)\n")) && lists.contains(s("📋 Casa (1 pendentes)\n")))
        << lists.toStdString();
    EXPECT_TRUE(call("manage_reminders", {{s("list_name"), s("Mercado")}})
                    .startsWith(s("Erro: lista de lembretes 'Mercado' não encontrada. Listas: Pessoal")));
    EXPECT_EQ(call("manage_reminders", {{s("action"), s("create")}}), s("Erro: título é obrigatório"));
    EXPECT_EQ(call("manage_reminders", {{s("action"), s("done")}}), s("Ação reminders não reconhecida: done"));
}

TEST_F(Organizer, ContactsAreFoundByNameThenEmailThenPhone)
{
    {
        // The contacts go in through the service itself. The braces end this client before the
        // tools make their own connection.
        EvolutionDataServer eds(bus->address());
        // SetUp writes no address book source, so the first one here comes with the service.
        const auto books = eds.sources(EvolutionDataServer::Kind::addressBook);
        ASSERT_TRUE(books && !books->isEmpty());
        // Failures carry a text, which is printed so that a service problem can be told from a
        // tool problem.
        const auto book = eds.open(books->first(), EvolutionDataServer::Kind::addressBook);
        ASSERT_TRUE(book.has_value()) << book.error().toStdString();
        const auto made = (*book)->create(
            {s("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Souza\r\nN:Souza;Ana;;;\r\nEMAIL;TYPE=WORK:ana@exemplo.com.br\r\n"
               "EMAIL;TYPE=HOME:ana.casa@correio.org\r\nTEL;TYPE=CELL:+55 11 99999-0000\r\nEND:VCARD\r\n"),
             s("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bruno Lima\r\nEMAIL:blima@firma.com\r\nEND:VCARD\r\n")});
        ASSERT_TRUE(made.has_value()) << made.error().toStdString();
    }
    // Both addresses and the phone are shown in the card's order, without their WORK, HOME or CELL
    // types.
    const QString ana = s("👤 Ana Souza\n   📧 ana@exemplo.com.br\n   📧 ana.casa@correio.org\n   📱 +55 11 99999-0000\n---\n");
    // Lower case finds Souza, so the search ignores case.
    EXPECT_EQ(call("search_contacts", {{s("query"), s("souza")}}), ana);
    // This text is only in Bruno's email, and the digits below are only in Ana's phone number, so
    // each of the two calls proves one field.
    EXPECT_EQ(call("search_contacts", {{s("query"), s("firma")}}), s("👤 Bruno Lima\n   📧 blima@firma.com\n---\n"));
    EXPECT_EQ(call("search_contacts", {{s("query"), s("99999")}}), ana);
    // Both names contain an a; the limit keeps one of them.
    EXPECT_EQ(call("search_contacts", {{s("query"), s("a")}, {s("limit"), s("1")}}), ana);
    // Quotes and a backslash must neither break the search expression nor change in the answer.
    EXPECT_EQ(call("search_contacts", {{s("query"), s("zé \"x\" \\")}}), s("Nenhum contato encontrado para: zé \"x\" \\"));
}

// No bus at all, or a bus where the desktop's data service is not there: the tools say
// so, as unavailable, and why.
TEST(OrganizerWithoutService, SaysPlainlyWhatIsMissing)
{
    QTemporaryDir home;
    // The bus runs but no service is started on it, which is the first of the two failures.
    PrivateSessionBus empty(home.path());
    ASSERT_TRUE(empty.isRunning());
    // The second address has no socket behind it, so here the connection itself fails. The two
    // cases must give different reasons, as the user has to do something different about each.
    for (const QString &address : {empty.address(), s("unix:path=/nonexistent/orv-bus")}) {
        OrvToolEnvironment env;
        env.sessionBusAddress = address;
        OrvToolExecutor exec(home.path(), OrvToolExecutionMode::runtimeApproved, env);
        for (const char *tool : {"calendar_events", "manage_reminders", "search_contacts"}) {
            // All three tools get the same argument, because the missing service must be reported
            // whatever the tool was asked.
            const OrvToolResult r = exec.execute(toolCall(tool, {{s("query"), s("x")}}));
            EXPECT_TRUE(r.isError) << tool;
            const QString reason = address == empty.address()
                ? s("o Evolution Data Server (pacote evolution-data-server) não está instalado nem em execução nesta sessão.")
                : s("não há barramento de sessão D-Bus para falar com o Evolution Data Server.");
            EXPECT_EQ(r.content, s("Ferramenta indisponível: ") + s(tool) + s(" — ") + reason);
        }
    }
}

} // namespace
} // namespace orv::test
