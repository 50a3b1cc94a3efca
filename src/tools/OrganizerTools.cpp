// The organiser tools over the desktop's own data: calendar events, reminders (the
// task lists) and contacts, all kept by Evolution Data Server.
#include "tools/EvolutionDataServer.h"
#include "tools/NativeTools.h"
#include "tools/VObjectText.h"

#include <QUuid>

#include <algorithm>
#include <vector>

namespace orv::NativeTools {

namespace {

using Eds = EvolutionDataServer;
namespace V = VObjectText;

// Passes on the reason given by Evolution Data Server as a missing-service answer, which sets this
// case apart from the other failures here: those go back as plain text through Answer::ok.
Answer edsMissing(const char *tool, const QString &reason)
{
    return Answer::missingService(QString::fromLatin1(tool), reason);
}

// An all-day value is printed as it stands, because moving a bare date to another time zone could
// turn it into the day before or after. Only a timed value is converted to local time first.
QString shownDate(const QDateTime &time, bool allDay)
{
    return allDay ? time.toString(QStringLiteral("dd/MM/yyyy"))
                  : time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// The forms the catalogue names ('YYYY-MM-DD HH:mm'), with seconds or a "T", and the
// Brazilian day-first form; a date alone is its midnight. Local time.
std::optional<QDateTime> readDate(const QString &text)
{
    const QString t = text.trimmed();
    // A format has to match the whole text, so '2024-05-01 09:30:15' fails the first one and is
    // taken by the second. The quoted T stands for the letter itself. No format carries a zone, so
    // the result is local time.
    for (const char *format : {"yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd'T'HH:mm", "yyyy-MM-dd'T'HH:mm:ss",
                               "dd/MM/yyyy HH:mm", "dd/MM/yyyy HH:mm:ss"}) {
        const QDateTime time = QDateTime::fromString(t, QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    // Reached only when no form with a time matched: '01/05/2024' becomes 1 May 2024 at 00:00.
    for (const char *format : {"yyyy-MM-dd", "dd/MM/yyyy"}) {
        const QDate date = QDate::fromString(t, QString::fromLatin1(format));
        if (date.isValid())
            return QDateTime(date, QTime(0, 0));
    }
    // Empty text ends here too. The callers turn this into the badDate() message for the argument
    // at hand.
    return std::nullopt;
}

QString badDate(const char *argument, const QString &text)
{
    return QStringLiteral("Erro: ") + QString::fromLatin1(argument) + QStringLiteral(" inválida: '") + text
        + QStringLiteral("' (use o formato 'YYYY-MM-DD HH:mm')");
}

// Finds the first source that has this exact name among its names, case included. The result
// points into the list passed in, so that list must stay alive and unchanged while the pointer is
// used; null means no match.
const Eds::Source *named(const QList<Eds::Source> &sources, const QString &name)
{
    for (const Eds::Source &s : sources) {
        if (s.names.contains(name))
            return &s;
    }
    return nullptr;
}

// Shows one name per source, although named() accepts any entry of the source's names.
QString namesOf(const QList<Eds::Source> &sources)
{
    QStringList names;
    for (const Eds::Source &s : sources)
        names.append(s.name);
    return names.join(QStringLiteral(", "));
}

// Starts a calendar object with the properties that events and reminders share. DTSTAMP and
// CREATED hold the same instant, and pendingOf() later uses CREATED to order reminders with equal
// due dates. The caller adds the rest before serializing.
V::Component newComponent(const char *kind)
{
    V::Component c;
    c.name = QString::fromLatin1(kind);
    const QString now = V::utcStamp(QDateTime::currentDateTimeUtc());
    c.set(QStringLiteral("UID"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    c.set(QStringLiteral("DTSTAMP"), now);
    c.set(QStringLiteral("CREATED"), now);
    return c;
}

// ---- calendar_events -----------------------------------------------------------------

struct EventRow {
    QDateTime start;
    QString text;
};

// Lists the events that start from today's local midnight up to, but not including, the midnight
// 'days' later: 1 covers today, 7 covers today and the six days after it, whatever the weekday. A
// calendar that cannot be read adds an error line and the others are still listed.
QString listEvents(const Eds &eds, const QList<Eds::Source> &calendars, int days, const QString &none)
{
    const QDateTime from(QDate::currentDate(), QTime(0, 0));
    const QDateTime to = from.addDays(days);
    // The server only narrows the choice to events that occur in the window. One that began
    // yesterday and runs into today can come back from it, and is dropped by the start test below.
    const QString expression = QStringLiteral("(occur-in-time-range? (make-time \"") + V::utcStamp(from)
        + QStringLiteral("\") (make-time \"") + V::utcStamp(to) + QStringLiteral("\"))");
    QString output;
    QStringList problems;
    for (const Eds::Source &calendar : calendars) {
        const auto book = eds.open(calendar, Eds::Kind::calendar);
        // A failed open is carried on as the query's error, so the single check below handles both
        // failures.
        const auto objects = book ? (*book)->query(expression) : std::unexpected(book.error());
        if (!objects) {
            problems.append(QStringLiteral("Erro ao ler '") + calendar.name + QStringLiteral("': ") + objects.error());
            continue;
        }
        QList<EventRow> rows;
        for (const QString &ics : *objects) {
            const std::optional<V::Component> event = V::parse(ics);
            const V::Property *startProperty = event ? event->first(QStringLiteral("DTSTART")) : nullptr;
            // Text that does not parse, or an event without DTSTART, is skipped without a message,
            // as there is no start to place it by.
            if (!startProperty)
                continue;
            bool allDay = false;
            const std::optional<QDateTime> start = V::dateTime(*startProperty, &allDay);
            // Events that begin inside the window, as the calendar lists them; a series
            // counts by its first start.
            if (!start || *start < from || *start >= to)
                continue;
            std::optional<QDateTime> end;
            // Without a readable DTEND the end stays empty, and the start is printed as the end.
            if (const V::Property *endProperty = event->first(QStringLiteral("DTEND")))
                end = V::dateTime(*endProperty);
            // An all-day event on 10 May is stored with DTSTART 10 May and DTEND 11 May; taking
            // one day off shows 10 May as its end. Timed events keep their end.
            if (allDay && end)
                end = end->addDays(-1); // a DATE end is the day after the last
            QString block = QStringLiteral("📅 ") + event->text(QStringLiteral("SUMMARY")) + u'\n';
            block += QStringLiteral("   Início: ") + shownDate(*start, allDay) + u'\n';
            block += QStringLiteral("   Fim: ") + shownDate(end.value_or(*start), allDay) + u'\n';
            if (const QString where = event->text(QStringLiteral("LOCATION")); !where.isEmpty())
                block += QStringLiteral("   Local: ") + where + u'\n';
            block += QStringLiteral("   Cal: ") + calendar.name + QStringLiteral("\n---\n");
            rows.append(EventRow{*start, block});
        }
        // Sorting happens inside the loop, so the output is grouped by calendar and ordered by
        // start within each group. The stable sort leaves events with the same start in the order
        // the server gave them.
        std::stable_sort(rows.begin(), rows.end(), [](const EventRow &a, const EventRow &b) { return a.start < b.start; });
        for (const EventRow &row : rows)
            output += row.text;
    }
    // The errors are added before the emptiness test. If nothing was found but a calendar failed,
    // the answer is the error and not the 'none' text, which would wrongly claim that there are no
    // events.
    if (!problems.isEmpty())
        output += problems.join(u'\n');
    return output.isEmpty() ? none : output;
}

// ---- manage_reminders ----------------------------------------------------------------

struct Reminder {
    // The whole component is kept, not just the shown fields, so that "complete" can send it back
    // with its other properties in place.
    V::Component todo;
    // Empty when DUE is absent and also when it cannot be read; both sort after the dated
    // reminders.
    std::optional<QDateTime> due;
    bool dueAllDay = false;
};

// Either sign is enough: a STATUS of COMPLETED in any letter case, or a COMPLETED property
// whatever its value. A task whose status is still NEEDS-ACTION but which has a completion time
// therefore counts as done.
bool isDone(const V::Component &todo)
{
    return todo.text(QStringLiteral("STATUS")).compare(u"COMPLETED", Qt::CaseInsensitive) == 0
        || todo.first(QStringLiteral("COMPLETED"));
}

// The list's open reminders in the order "list" numbers them and "complete" takes them:
// by due date (those without one last), then as they were made.
std::expected<QList<Reminder>, QString> pendingOf(const Eds::Book &book)
{
    // '#t' is the expression that is true for everything, so the whole list is fetched and the
    // open reminders are picked out below.
    const auto objects = book.query(QStringLiteral("#t"));
    if (!objects)
        return std::unexpected(objects.error());
    QList<Reminder> pending;
    for (const QString &ics : *objects) {
        std::optional<V::Component> todo = V::parse(ics);
        // Completed tasks must be dropped before the sort, since the positions in the result are
        // the numbers shown to the user.
        if (!todo || todo->name != u"VTODO" || isDone(*todo))
            continue;
        Reminder r{*todo, std::nullopt, false};
        if (const V::Property *due = todo->first(QStringLiteral("DUE")))
            r.due = V::dateTime(*due, &r.dueAllDay);
        pending.append(std::move(r));
    }
    // DTSTAMP stands in only when CREATED is absent. A CREATED that is present but unreadable
    // gives an invalid date and does not fall back.
    auto made = [](const Reminder &r) {
        const V::Property *p = r.todo.first(QStringLiteral("CREATED"));
        if (!p)
            p = r.todo.first(QStringLiteral("DTSTAMP"));
        return p ? V::dateTime(*p).value_or(QDateTime()) : QDateTime();
    };
    // "list" and "complete" are separate calls that each read the list again, so the order may not
    // depend on how the server returns the tasks. With due dates of 12 May, none and 10 May, the
    // numbers are 2, 3 and 1. The final comparison by UID settles what would otherwise be ties.
    std::stable_sort(pending.begin(), pending.end(), [&](const Reminder &a, const Reminder &b) {
        // When just one of the two has a due date, that one goes first. Past this test either both
        // have one or neither has.
        if (a.due.has_value() != b.due.has_value())
            return a.due.has_value();
        // Equal due dates fall through to the time of creation.
        if (a.due && *a.due != *b.due)
            return *a.due < *b.due;
        if (made(a) != made(b))
            return made(a) < made(b);
        return a.todo.text(QStringLiteral("UID")) < b.todo.text(QStringLiteral("UID"));
    });
    return pending;
}

// ---- search_contacts -----------------------------------------------------------------

QString contactName(const V::Component &card)
{
    // Picks the first name that is not blank: the formatted name, then given and family name, then
    // the organisation. The result is empty when the card has none of them, and callers print it
    // as it is.
    QString name = card.text(QStringLiteral("FN")).trimmed();
    if (name.isEmpty()) {
        // N is "family;given;additional;prefix;suffix".
        const QStringList parts = card.text(QStringLiteral("N")).split(u';');
        // value() gives an empty string for a part that is not there, so a short N is fine:
        // 'Silva;Ana' becomes 'Ana Silva', and 'Silva' alone becomes 'Silva' once the leading
        // space is trimmed.
        name = QString(parts.value(1) + u' ' + parts.value(0)).trimmed();
    }
    // Only the part of ORG before the first ';' is used; the units that may follow it are left
    // out.
    if (name.isEmpty())
        name = card.text(QStringLiteral("ORG")).section(u';', 0, 0).trimmed();
    return name;
}

} // namespace

Answer calendarEvents(Context &c, const QString &action, const std::optional<QString> &title,
                      const std::optional<QString> &startDate, const std::optional<QString> &endDate,
                      const std::optional<QString> &calendarName, const std::optional<QString> &location,
                      const std::optional<QString> &notes)
{
    static const QStringList known{QStringLiteral("list_calendars"), QStringLiteral("list_today"),
                                   QStringLiteral("list_week"), QStringLiteral("create")};
    // The action and the arguments of "create" are checked before the data server is contacted, so
    // a malformed call gets its own message even where the service is missing.
    if (!known.contains(action))
        return Answer::ok(QStringLiteral("Ação calendar não reconhecida: ") + action);
    std::optional<QDateTime> start, end;
    if (action == u"create") {
        if (!title || title->isEmpty())
            return Answer::ok(QStringLiteral("Erro: título é obrigatório"));
        if (!startDate || startDate->isEmpty())
            return Answer::ok(QStringLiteral("Erro: start_date é obrigatório"));
        start = readDate(*startDate);
        if (!start)
            return Answer::ok(badDate("start_date", *startDate));
        // Without an end_date the event ends when it starts. An end_date that is given but empty
        // is not treated as absent: readDate() rejects it and the caller gets the format message.
        end = endDate ? readDate(*endDate) : start;
        if (!end)
            return Answer::ok(badDate("end_date", *endDate));
        // Equal times pass; only an end before the start is refused.
        if (*end < *start)
            return Answer::ok(QStringLiteral("Erro: end_date é anterior a start_date"));
    }

    const Eds eds(c.environment.sessionBusAddress);
    // This comes before the first request, so a missing service is reported as such and not as a
    // failure to read the calendars.
    if (const auto reason = eds.unavailableReason())
        return edsMissing("calendar_events", *reason);
    const auto calendars = eds.sources(Eds::Kind::calendar);
    if (!calendars)
        return Answer::ok(QStringLiteral("Erro ao ler os calendários: ") + calendars.error());

    if (action == u"list_calendars") {
        QString names;
        for (const Eds::Source &calendar : *calendars)
            names += calendar.name + u'\n';
        return Answer::ok(names.isEmpty() ? QStringLiteral("Nenhum calendário encontrado.") : names);
    }
    if (action == u"list_today")
        return Answer::ok(listEvents(eds, *calendars, 1, QStringLiteral("Nenhum evento hoje.")));
    if (action == u"list_week")
        return Answer::ok(listEvents(eds, *calendars, 7, QStringLiteral("Nenhum evento esta semana.")));

    // create: in the named calendar, or the first one events can be written to.
    const Eds::Source *target = nullptr;
    // A name that was asked for has to be found. There is no fallback to another calendar; the
    // message lists the existing ones so that the call can be repeated with a valid name.
    if (calendarName) {
        target = named(*calendars, *calendarName);
        if (!target)
            return Answer::ok(QStringLiteral("Erro: calendário '") + *calendarName
                              + QStringLiteral("' não encontrado. Calendários: ") + namesOf(*calendars));
    } else {
        // Birthdays, weather and subscribed web calendars are read-only.
        static const QStringList readOnly{QStringLiteral("contacts"), QStringLiteral("weather"), QStringLiteral("http")};
        // Takes the first calendar whose backend is not in the list above. The pointer refers to
        // an element of *calendars, which lives until the function returns.
        for (const Eds::Source &calendar : *calendars) {
            if (!readOnly.contains(calendar.backend)) {
                target = &calendar;
                break;
            }
        }
        if (!target)
            return Answer::ok(QStringLiteral("Erro: nenhum calendário aceita eventos novos."));
    }
    V::Component event = newComponent("VEVENT");
    // Both ends are written as points in time. A start_date of '2024-05-01' therefore creates a
    // timed event beginning at local midnight, not an all-day one.
    event.set(QStringLiteral("DTSTART"), V::utcStamp(*start));
    event.set(QStringLiteral("DTEND"), V::utcStamp(*end));
    // Commas, semicolons, backslashes and line breaks have a meaning of their own in iCalendar
    // text, so free text has to be escaped before it becomes a property value.
    event.set(QStringLiteral("SUMMARY"), V::escapeText(*title));
    if (location)
        event.set(QStringLiteral("LOCATION"), V::escapeText(*location));
    if (notes)
        event.set(QStringLiteral("DESCRIPTION"), V::escapeText(*notes));
    const auto book = eds.open(*target, Eds::Kind::calendar);
    if (!book)
        return Answer::ok(QStringLiteral("Erro ao abrir o calendário '") + target->name + QStringLiteral("': ")
                          + book.error());
    // create() takes a list of objects; one event is sent per call.
    if (const auto made = (*book)->create({V::serialize(event)}); !made)
        return Answer::ok(QStringLiteral("Erro ao criar o evento: ") + made.error());
    return Answer::ok(QStringLiteral("Evento '") + *title + QStringLiteral("' criado com sucesso!"));
}

Answer manageReminders(Context &c, const QString &action, const std::optional<QString> &title,
                       const std::optional<QString> &dueDate, const std::optional<QString> &listName,
                       const std::optional<QString> &reminderIndex, const std::optional<QString> &notes)
{
    static const QStringList known{QStringLiteral("list_lists"), QStringLiteral("list"), QStringLiteral("create"),
                                   QStringLiteral("complete")};
    if (!known.contains(action))
        return Answer::ok(QStringLiteral("Ação reminders não reconhecida: ") + action);
    std::optional<QDateTime> due;
    std::optional<qint64> index;
    // Only what can be judged without the list is checked here. Whether the index is in range is
    // known after the pending reminders have been read.
    if (action == u"create") {
        if (!title || title->isEmpty())
            return Answer::ok(QStringLiteral("Erro: título é obrigatório"));
        // An empty due_date counts as none, and the reminder is created without DUE.
        if (dueDate && !dueDate->isEmpty()) {
            due = readDate(*dueDate);
            if (!due)
                return Answer::ok(badDate("due_date", *dueDate));
        }
    } else if (action == u"complete") {
        // An absent index and one that is not an integer end in the same message.
        index = reminderIndex ? ToolArguments::parseInteger(*reminderIndex) : std::nullopt;
        if (!index)
            return Answer::ok(QStringLiteral("Erro: reminder_index é obrigatório"));
    }

    const Eds eds(c.environment.sessionBusAddress);
    if (const auto reason = eds.unavailableReason())
        return edsMissing("manage_reminders", *reason);
    const auto lists = eds.sources(Eds::Kind::taskList);
    if (!lists)
        return Answer::ok(QStringLiteral("Erro ao ler as listas de lembretes: ") + lists.error());

    // The count needs each list to be opened and read in full. A list that fails gets its error on
    // its own line, and the loop goes on with the next.
    if (action == u"list_lists") {
        QString output;
        for (const Eds::Source &list : *lists) {
            const auto book = eds.open(list, Eds::Kind::taskList);
            const auto pending = book ? pendingOf(**book) : std::unexpected(book.error());
            output += pending ? QStringLiteral("📋 ") + list.name + QStringLiteral(" (") + QString::number(pending->size())
                                    + QStringLiteral(" pendentes)\n")
                              : QStringLiteral("📋 ") + list.name + QStringLiteral(" (erro: ") + pending.error()
                                    + QStringLiteral(")\n");
        }
        return Answer::ok(output.isEmpty() ? QStringLiteral("Nenhuma lista de lembretes encontrada.") : output);
    }

    // Without a name: the desktop's default list (the built-in one comes first).
    const Eds::Source *list = listName ? named(*lists, *listName) : (lists->isEmpty() ? nullptr : &lists->first());
    // Null means either that the requested name does not exist or, without a name, that there are
    // no lists at all; the message tells the two apart.
    if (!list)
        return Answer::ok(listName ? QStringLiteral("Erro: lista de lembretes '") + *listName
                                         + QStringLiteral("' não encontrada. Listas: ") + namesOf(*lists)
                                   : QStringLiteral("Erro: nenhuma lista de lembretes encontrada."));
    // From here on "create", "list" and "complete" share this one opened list.
    const auto book = eds.open(*list, Eds::Kind::taskList);
    if (!book)
        return Answer::ok(QStringLiteral("Erro ao abrir a lista '") + list->name + QStringLiteral("': ") + book.error());

    if (action == u"create") {
        V::Component todo = newComponent("VTODO");
        todo.set(QStringLiteral("SUMMARY"), V::escapeText(*title));
        if (notes && !notes->isEmpty())
            todo.set(QStringLiteral("DESCRIPTION"), V::escapeText(*notes));
        // DUE is stored as a point in time, so a reminder created with '2024-05-01' is a timed one
        // and "list" shows it as 01/05/2024 00:00.
        if (due)
            todo.set(QStringLiteral("DUE"), V::utcStamp(*due));
        todo.set(QStringLiteral("STATUS"), QStringLiteral("NEEDS-ACTION"));
        if (const auto made = (*book)->create({V::serialize(todo)}); !made)
            return Answer::ok(QStringLiteral("Erro ao criar o lembrete: ") + made.error());
        return Answer::ok(QStringLiteral("Lembrete '") + *title + QStringLiteral("' criado em '") + list->name
                          + QStringLiteral("'!"));
    }

    // Both remaining actions take their reminders from this same function, which is what makes a
    // number printed by "list" usable in "complete".
    const auto pending = pendingOf(**book);
    if (!pending)
        return Answer::ok(QStringLiteral("Erro ao ler a lista '") + list->name + QStringLiteral("': ") + pending.error());
    if (action == u"list") {
        QString output;
        for (qsizetype i = 0; i < pending->size(); ++i) {
            const Reminder &r = pending->at(i);
            // Numbers shown to the user start at 1, while positions in the list start at 0.
            output += QString::number(i + 1) + QStringLiteral(". ");
            if (r.due)
                output += QStringLiteral("⏰ ") + shownDate(*r.due, r.dueAllDay) + QStringLiteral(" - ");
            output += r.todo.text(QStringLiteral("SUMMARY")) + u'\n';
            if (const QString body = r.todo.text(QStringLiteral("DESCRIPTION")); !body.isEmpty())
                output += QStringLiteral("   ") + body + u'\n';
        }
        return Answer::ok(output.isEmpty() ? QStringLiteral("Nenhum lembrete pendente em '") + list->name
                                                 + QStringLiteral("'.")
                                           : output);
    }

    // complete
    const QString n = QString::number(*index);
    // The number is checked against the list as it is now. With three pending, 0 and 4 are refused
    // and 3 takes position 2. Completing or adding a reminder can shift the others, so a number
    // from an earlier listing may by then mean another reminder.
    if (*index < 1 || *index > pending->size())
        return Answer::ok(QStringLiteral("Índice ") + n + QStringLiteral(" fora do range. Total pendentes: ")
                          + QString::number(pending->size()));
    // Works on a copy of the stored component, so that the UID and all properties not set below go
    // back unchanged.
    V::Component todo = pending->at(*index - 1).todo;
    const QString now = V::utcStamp(QDateTime::currentDateTimeUtc());
    // STATUS and COMPLETED are the two things isDone() looks at; with them set, the reminder drops
    // out of the next listing and the ones after it move up by one.
    todo.set(QStringLiteral("STATUS"), QStringLiteral("COMPLETED"));
    todo.set(QStringLiteral("COMPLETED"), now);
    todo.set(QStringLiteral("PERCENT-COMPLETE"), QStringLiteral("100"));
    todo.set(QStringLiteral("LAST-MODIFIED"), now);
    if (const auto changed = (*book)->modify({V::serialize(todo)}); !changed)
        return Answer::ok(QStringLiteral("Erro ao completar o lembrete: ") + changed.error());
    return Answer::ok(QStringLiteral("✅ Lembrete #") + n + QStringLiteral(" marcado como completo!"));
}

Answer searchContacts(Context &c, const QString &query, qint64 limit)
{
    const Eds eds(c.environment.sessionBusAddress);
    if (const auto reason = eds.unavailableReason())
        return edsMissing("search_contacts", *reason);
    const auto books = eds.sources(Eds::Kind::addressBook);
    if (!books)
        return Answer::ok(QStringLiteral("Erro ao ler os catálogos de endereços: ") + books.error());
    // The address books are opened once and kept for up to three rounds of queries below. One that
    // cannot be opened is noted and the search goes on in the others.
    std::vector<std::unique_ptr<Eds::Book>> opened;
    QStringList problems;
    for (const Eds::Source &source : *books) {
        auto book = eds.open(source, Eds::Kind::addressBook);
        if (book)
            opened.push_back(std::move(*book));
        else
            problems.append(QStringLiteral("Erro ao abrir '") + source.name + QStringLiteral("': ") + book.error());
    }

    // By name; when nobody matches, by e-mail address; then by telephone number.
    QList<V::Component> people;
    // A round covers every opened book before the next field is tried. If one book has a match by
    // name, no book is searched by e-mail or telephone, so matches of different kinds are never
    // mixed.
    for (const char *field : {"full_name", "email", "phone"}) {
        // The query becomes part of a string literal inside the expression. Without quoting, a '"'
        // in it would end the literal early and change the expression.
        const QString expression = QStringLiteral("(contains \"") + QString::fromLatin1(field) + QStringLiteral("\" \"")
            + Eds::quoted(query) + QStringLiteral("\")");
        for (const auto &book : opened) {
            const auto cards = book->query(expression);
            // A failed query does not end the round. The same book is asked again in the next
            // round, so its error can appear more than once.
            if (!cards) {
                problems.append(QStringLiteral("Erro na busca: ") + cards.error());
                continue;
            }
            for (const QString &text : *cards) {
                if (std::optional<V::Component> card = V::parse(text))
                    people.append(std::move(*card));
            }
        }
        if (!people.isEmpty())
            break;
    }
    // Sorting comes before the limit is applied, so with a limit of 10 the first ten names in
    // order are shown, not the first ten the books returned. Upper and lower case are treated
    // alike.
    std::stable_sort(people.begin(), people.end(), [](const V::Component &a, const V::Component &b) {
        return contactName(a).compare(contactName(b), Qt::CaseInsensitive) < 0;
    });

    QString output;
    for (qsizetype i = 0; i < people.size() && i < limit; ++i) {
        const V::Component &card = people.at(i);
        output += QStringLiteral("👤 ") + contactName(card) + u'\n';
        // The property values are still in their escaped vCard form here, hence the unescaping
        // before they are printed.
        for (const V::Property *email : card.all(QStringLiteral("EMAIL")))
            output += QStringLiteral("   📧 ") + V::unescapeText(email->value) + u'\n';
        for (const V::Property *phone : card.all(QStringLiteral("TEL")))
            output += QStringLiteral("   📱 ") + V::unescapeText(phone->value) + u'\n';
        output += QStringLiteral("---\n");
    }
    if (output.isEmpty())
        output = QStringLiteral("Nenhum contato encontrado para: ") + query;
    // Errors follow the result even when contacts were found, so the reader can tell that the
    // search may be incomplete.
    if (!problems.isEmpty())
        output += u'\n' + problems.join(u'\n');
    return Answer::ok(output);
}

} // namespace orv::NativeTools
