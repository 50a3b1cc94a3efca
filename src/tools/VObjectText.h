#pragma once
// The content lines that iCalendar (RFC 5545) and vCard (RFC 6350) share: folded
// lines, "NAME;PARAM=v:value" properties, nested BEGIN/END components and the TEXT
// escapes. Enough to read what the desktop's calendar and address book hand out and
// to write the events and tasks the tools make.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace orv::VObjectText {

struct Property {
    QString name;                 // upper case
    QMap<QString, QString> params; // names upper case, values unquoted
    QString head;                 // name and parameters as written, for writing back
    QString value;                // as written (TEXT escapes kept)
};

struct Component {
    QString name; // VEVENT, VTODO, VCARD, ...
    QList<Property> properties;
    QList<Component> children;

    const Property *first(const QString &name) const;
    QList<const Property *> all(const QString &name) const;
    // The unescaped TEXT value of the first such property; empty when there is none.
    QString text(const QString &name) const;
    // Replaces every such property with one of the value (written as given), or adds it.
    void set(const QString &name, const QString &value);
};

// The first component of the text (inside a VCALENDAR wrapper, its first child that
// is not a VTIMEZONE); none when the text holds no BEGIN/END pair.
std::optional<Component> parse(const QString &text);
// CRLF line ends, lines folded at 75 octets.
QString serialize(const Component &component);

QString escapeText(const QString &text);
QString unescapeText(const QString &value);

// A DATE-TIME or DATE property as a moment: "…Z" is UTC, a TZID names a zone (the
// local zone when it is unknown), anything else is local time. `allDay` says a DATE.
std::optional<QDateTime> dateTime(const Property &property, bool *allDay = nullptr);
// "20260102T030405Z".
QString utcStamp(const QDateTime &time);

} // namespace orv::VObjectText
