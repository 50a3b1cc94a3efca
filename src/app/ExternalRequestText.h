#pragma once
// What the confirmation of a request from outside says: the exact command or request,
// with control characters made visible so that nothing in it hides from the reader.
#include "app/UrlDispatcher.h"

#include <QString>

namespace orv {

struct ExternalRequestText {
    QString title;
    QString message;  // what is asked, in one sentence
    QString content;  // the command or request, control characters made visible
    QString details;  // the folder or the shared files; may be empty
    QString acceptButton;
    QString rejectButton;
};

ExternalRequestText describeExternalRequest(const ExternalRequest &request);

// Every C0 control character but line feed and tab, and DEL, as its visible symbol
// (U+2400 block): a carriage return or an escape sequence cannot rewrite what shows.
QString visibleControlCharacters(const QString &text);

} // namespace orv
