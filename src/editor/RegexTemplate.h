#pragma once
// Replacement templates of regular-expression replaces: $0…$99 name capture groups
// (the longest group number that exists), a backslash takes the next character
// literally; a group that did not take part gives nothing.
#include <QRegularExpressionMatch>
#include <QString>

namespace orv::RegexTemplate {

QString expand(const QString &templ, const QRegularExpressionMatch &match);

} // namespace orv::RegexTemplate
