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

} // namespace orv
