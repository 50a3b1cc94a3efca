#pragma once
// The floating card through which the user follows the file analysis queue: redrawn on
// every status change, empty while the queue is idle. Its buttons cancel, open the
// first result in the editor, show the results in the file manager, open the file
// analysis settings or close a finished card. GUI thread.
#include "ui/media/FileAnalysisBannerLogic.h"
#include "ui/media/MediaBannerCard.h"

#include <functional>

class QPushButton;
class QToolButton;

namespace orv {

class FileAnalysisJobController;

class FileAnalysisBannerView final : public MediaBannerCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString &path)> openInEditor;
        std::function<void(const QStringList &paths)> reveal; // unset: the desktop's file manager
        std::function<void()> openSettings;                   // unset: the button does nothing
    };

    FileAnalysisBannerView(FileAnalysisJobController &job, Actions actions, QWidget *parent = nullptr);

private:
    void refresh();

    FileAnalysisJobController &m_job;
    Actions m_actions;
    FileAnalysisBannerLogic::Card m_card;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_finder = nullptr;
    QPushButton *m_settings = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace orv
