#pragma once
// What the confirmation of a request from outside says: the exact command or request,
// in its visible form (VisibleText) so that nothing in it hides from the reader.
#include "app/UrlDispatcher.h"

#include <QString>

namespace orv {

struct ExternalRequestText {
    QString title;
    QString message;  // what is asked, in one sentence
    QString content;  // the command or request in its visible form
    QString details;  // the folder or the shared files; may be empty
    QString acceptButton;
    QString rejectButton;
};

ExternalRequestText describeExternalRequest(const ExternalRequest &request);

} // namespace orv
