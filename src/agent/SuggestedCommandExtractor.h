#pragma once
// The one shell command that a model's prose names clearly, when it is harmless enough
// to offer to the user: a reading command of a short list, one line, no chaining,
// redirection or substitution, no control character, and no effect that the command
// guard would block or hold for approval beyond medium risk. Nothing is run here. Pure;
// any thread.
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::SuggestedCommandExtractor {

// The first offerable candidate: fenced blocks with exactly one command line first,
// then inline backtick spans outside fences; trimmed of blanks and "$" prompt marks.
std::optional<QString> extract(const QString &prose);

// The candidates in their order, before the offerability test.
QStringList candidates(const QString &text);
bool isOfferable(const QString &candidate);

} // namespace orv::SuggestedCommandExtractor
