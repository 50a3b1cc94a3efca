/*
 * Maps a queue status to the plain value the banner draws. The switch fills only the fields its
 * kind uses and leaves the others at their defaults, so an idle status yields a hidden card.
 */
#include "ui/media/TranscriptionBannerLogic.h"

using namespace Qt::StringLiterals;

namespace orv::TranscriptionBannerLogic {

Card card(const TranscriptionStatus &status)
{
    Card card;
    switch (status.kind) {
    case TranscriptionStatus::Kind::idle:
        break;
    case TranscriptionStatus::Kind::running:
        card.look = Card::Look::running;
        card.title = u"Transcrevendo "_s + status.fileName;
        card.detail = status.step;
        break;
    case TranscriptionStatus::Kind::succeeded:
        card.look = status.reviewRequired ? Card::Look::review : Card::Look::succeeded;
        card.title = status.reviewRequired ? u"Transcrição pronta — revise trechos"_s : u"Transcrição pronta"_s;
        card.detail = status.outputName;
        break;
    case TranscriptionStatus::Kind::failed:
        card.look = Card::Look::failed;
        // No title is set for a failure, so the message is the only text this card carries.
        card.detail = status.message;
        card.showsSettings = status.needsSettings;
        break;
    }
    return card;
}

} // namespace orv::TranscriptionBannerLogic
