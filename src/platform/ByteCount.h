#pragma once
// The system's file-size text, shared by every library that shows or writes a byte
// amount (explorer, disk analyzer, prompts).
#include <QString>

namespace orv {

// Decimal units with Portuguese separators: "0 bytes", "1 byte", "532 bytes", "2 KB",
// "1,5 MB", "1,23 GB".
QString formattedByteCount(qint64 bytes);

} // namespace orv
