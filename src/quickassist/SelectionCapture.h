#pragma once
// Finds the application the user came from and the text they mean in it: the
// selection, else the paragraph at the caret, the field, the window's text or the
// clipboard; and writes a result back into it.
//
// Reading goes through the accessibility bus when the desktop's switch is on; else
// the PRIMARY selection when the source owns it, else a posted Ctrl+C with the
// clipboard saved and put back (never over a newer copy of another program). Into a
// terminal no Ctrl+C, Ctrl+V or Ctrl+Z is ever posted: PRIMARY to read, Ctrl+Shift+V
// to paste, no undo. Clipboard offers marked as passwords are never read; of a
// password field only its length is kept, as dots.
//
// A key is only ever posted while the source's window is in front, and never into this
// application: with one of its own windows in front, the source is this application
// and its text what the user selected in it (its PRIMARY selection); without such a
// selection the capture reads the program the user came from, without posting keys.
//
// Writing puts the text on the clipboard first, then replaces the field's selection
// through the accessibility bus, else brings the source window to the front and posts
// Ctrl+V (and Return). On Wayland nothing is read from or written into other windows.
//
// capture(), paste() and undo() block and run off the GUI thread; the clipboard is
// reached on the GUI thread for them.
#include "quickassist/QuickAssistTypes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace orv {

// The last window of another program that was in front, so that a capture started
// while this application's own panel is in front targets the program the user came
// from. Started once at launch (GUI thread); it follows the active window on a thread
// of its own, and the window id may be read from any thread.
class FrontmostAppTracker : public QObject {
    Q_OBJECT
public:
    FrontmostAppTracker();
    void start();
    quint32 lastExternalWindow() const;
    // How often the clipboard changed since start (any program).
    quint64 clipboardChanges() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

class AtSpiReader;

class SelectionCapture {
public:
    struct Services {
        // The application's own clipboard writes (never recorded in the history).
        std::function<void(const QString &text)> copyText;
        std::function<void(QMimeData *data)> restore;
        // The last window of another program that was in front; the tracker's when empty.
        std::function<quint32()> lastExternalWindow;
        // What the user selected in this application's own windows; its PRIMARY
        // selection while it holds it when empty.
        std::function<std::optional<QString>()> ownSelection;
    };

    // `tracker` tells the window the user came from and when the clipboard changed;
    // `accessibility` reads and writes the focused field of other programs.
    SelectionCapture(FrontmostAppTracker &tracker, AtSpiReader &accessibility, Services services);
    ~SelectionCapture();
    void setServices(Services services);

    std::optional<QuickAssistSource> frontmostSource();
    // `contextBudget`: the characters of surrounding text wanted; below 1, none.
    QuickAssistCapture capture(int contextBudget = 6000);
    bool paste(const QString &text, const std::optional<QuickAssistSource> &source, bool submit);
    bool undo(const std::optional<QuickAssistSource> &source);
    // Whether this desktop lets the application write into other windows.
    static bool canWriteBack();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
