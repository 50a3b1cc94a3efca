#pragma once
// Tells an editor tab that its file changed on disk: one inotify descriptor on the
// file, bursts collapsed into one call 0.15 s after the last event; after an atomic
// replace (rename over, sed -i) or a delete it moves to the file that now bears the
// name (0.2 s later, retrying every 0.5 s while there is none). Lives on the GUI thread;
// never reads the file.
#include <QObject>
#include <QString>

#include <memory>

namespace orv {

class EditorFileWatcher : public QObject {
    Q_OBJECT
public:
    EditorFileWatcher(const QString &path, QObject *parent = nullptr);
    ~EditorFileWatcher() override;

    void start();
    void stop();
    QString path() const;
    bool isWatching() const;

Q_SIGNALS:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
