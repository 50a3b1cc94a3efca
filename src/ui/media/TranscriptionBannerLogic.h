#pragma once
// What the transcription banner shows for a status of the queue: nothing while idle,
// the running card (label, step, "Cancelar"), the success card (ready, or ready with a
// review recommended; the transcript's name; "Abrir", "Finder", close) or the failure
// card (message, "Configurações" when the settings can help, close). Pure.
#include "media/TranscriptionJobController.h"

#include <QString>

namespace orv::TranscriptionBannerLogic {

struct Card {
    enum class Look { hidden, running, succeeded, review, failed };
    Look look = Look::hidden;
    QString title;  // running, succeeded, review
    QString detail; // running: the step; succeeded: the transcript's name; failed: the message
    bool showsSettings = false;
};

Card card(const TranscriptionStatus &status);

} // namespace orv::TranscriptionBannerLogic
