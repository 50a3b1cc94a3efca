#pragma once
// The tools' request to the application: open a file in the text editor. The
// composition root builds one, hands it to the file actions and connects the editor to
// it. Emitted from any thread; the editor connects on the GUI thread (queued).
#include <QObject>
#include <QString>

namespace orv {

class ToolNotices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Something (the application's editor) handles openFileInEditorRequested.
    bool editorListens() const;

Q_SIGNALS:
    // The "openfile" file action wants `path` in the application's text editor.
    void openFileInEditorRequested(const QString &path);
};

} // namespace orv
