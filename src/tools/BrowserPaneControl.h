#pragma once
// The application's own browser panes as the browser tool reaches them: the browser
// views implement it and the composition root hands it to the tools. GUI thread.
#include <QList>
#include <QString>

namespace orv {

class BrowserPaneControl {
public:
    struct Pane {
        QString title;
        QString url;
    };

    virtual ~BrowserPaneControl() = default;

    // Every page of the application's browser: the one that shows first, then those of
    // the tabs that do not show.
    virtual QList<Pane> panes() const = 0;
    // The page at `index` of panes() (from 0); false when there is none there.
    virtual bool reload(int index) = 0;
    // Closes it as its own close button does (its tab shows its terminal again).
    virtual bool close(int index) = 0;
};

} // namespace orv
