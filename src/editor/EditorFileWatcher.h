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

class TimerSource;

class EditorFileWatcher : public QObject {
    Q_OBJECT
public:
    // `timers`: where the collapse and the move to a replaced file take their time; the
    // system's when none.
    EditorFileWatcher(const QString &path, QObject *parent = nullptr, TimerSource *timers = nullptr);
    ~EditorFileWatcher() override;

    void start();
    void stop();
    QString path() const;
    bool isWatching() const;

Q_SIGNALS:
    void changed();

private:
    void collapsed();
    void follow();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
