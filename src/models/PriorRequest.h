#pragma once
// An older request of a tab, kept only as its message and time once its turn no
// longer fits in full.
#include <QDateTime>
#include <QString>
#include <QUuid>

namespace orv {

struct ConversationTurn;

struct PriorRequest {
    QUuid id; // the turn it stands for
    QDateTime timestamp;
    QString message; // the first 1500 characters of that turn's request

    // The short form of a turn.
    static PriorRequest of(const ConversationTurn &turn);
};

} // namespace orv
