#pragma once
// What the confirmation of a request from outside says: the exact command or request,
// in its visible form (VisibleText) so that nothing in it hides from the reader.
#include "app/UrlDispatcher.h"

#include <QString>

#include <optional>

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

// What the confirmation says of a burst: the requests waiting behind the one asked
// ("Mais 3 pedidos aguardam depois deste.") and those refused because too many came
// at once; none for zero.
std::optional<QString> waitingRequestsText(qsizetype behind);
std::optional<QString> refusedRequestsText(qsizetype refused);
// The button that refuses the one asked and every one waiting behind it.
QString refuseAllButtonText();

} // namespace orv
