#pragma once
// The floating card through which the user follows the transcription queue: redrawn
// on every status change, empty while the queue is idle. Its buttons cancel, open the
// transcript with the desktop's application for text, show it in the file manager,
// open the transcription settings or close a finished card. GUI thread.
#include "ui/media/MediaBannerCard.h"
#include "ui/media/TranscriptionBannerLogic.h"

#include <functional>

class QPushButton;
class QToolButton;

namespace orv {

class TranscriptionBannerView final : public MediaBannerCard {
    Q_OBJECT
public:
    // Unset members stand for the desktop; an unset openSettings does nothing.
    struct Actions {
        std::function<void(const QString &path)> open;
        std::function<void(const QString &path)> reveal;
        std::function<void()> openSettings;
    };

    TranscriptionBannerView(TranscriptionJobController &job, Actions actions = {}, QWidget *parent = nullptr);

private:
    void refresh();

    TranscriptionJobController &m_job;
    Actions m_actions;
    TranscriptionBannerLogic::Card m_card;
    QString m_outputPath; // the transcript of the card as drawn
    QPushButton *m_cancel = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_finder = nullptr;
    QPushButton *m_settings = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace orv
