#pragma once
// Trimming of blanks within a line: tabs and the Unicode space separators, never line
// breaks (QString::trimmed() takes those too). Pure, any thread.
#include <QString>
#include <QStringView>

namespace orv::BlankTrim {

bool isBlank(QChar c);
QString trimmed(QStringView text);

} // namespace orv::BlankTrim
