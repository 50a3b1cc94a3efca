/*
 * Shortens a turn to its id, its time and the start of its message.
 */
#include "models/PriorRequest.h"

#include "models/ConversationTurn.h"
#include "platform/Graphemes.h"

namespace orv {

PriorRequest PriorRequest::of(const ConversationTurn &turn)
{
    return PriorRequest{turn.id, turn.timestamp, Graphemes::prefix(turn.userMessage, 1500)};
}

} // namespace orv
