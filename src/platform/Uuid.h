#pragma once
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace orv {

// Canonical stored form: 36 characters, upper-case hexadecimal, 8-4-4-4-12.
QString uuidText(const QUuid &id);

// Reads the 36-character form in either case; anything else (braces, blanks,
// wrong length, non-hex digits) gives nothing.
std::optional<QUuid> parseUuid(QStringView text);

// A random (version 4) id from a per-thread generator seeded once from the system, for
// ids made by the hundred thousand (diff lines, graph edges): QUuid::createUuid() asks
// the kernel for every one.
QUuid quickUuid();

} // namespace orv
