#pragma once
// The one place where the recorders' ffmpeg children are started and ended: resolved
// from PATH once, an argument list, LC_ALL=C, their own process group, standard error
// kept for the last lines, and the whole group killed when the owner goes away. A
// capture is ended gracefully by the "q" key on standard input (ffmpeg then writes the
// file's index), with SIGINT and then SIGKILL if it does not end in time. GUI thread.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

class QProcess;
class QTimer;

namespace orv {

class RecorderProcess : public QObject {
    Q_OBJECT
public:
    // How the child is fed: raw data on standard input (ended by closing it), or
    // standard input kept for the "q" key.
    enum class Input { data, quitKey };

    static std::optional<QString> ffmpeg();

    explicit RecorderProcess(QObject *parent = nullptr);
    ~RecorderProcess() override;

    // Starts ffmpeg; the reason when it could not start. `readOutput`: standard output
    // arrives through outputReceived.
    [[nodiscard]] std::expected<void, QString> start(const QStringList &arguments, Input input, bool readOutput);
    void write(const QByteArray &bytes);
    // Asks the child to finish its file; finished() follows.
    void finish();
    // Kills the whole group at once; finished() follows when it was running.
    void kill();

    bool isRunning() const;
    // Ended by itself with status 0.
    bool succeeded() const { return m_succeeded; }
    // The last line ffmpeg wrote on standard error, for an error text.
    QString lastErrorLine() const;

Q_SIGNALS:
    void outputReceived(const QByteArray &bytes);
    // ffmpeg opened its inputs and began its work ("Press [q] to stop").
    void captureBegan();
    void finished();

private:
    void readError();

    std::unique_ptr<QProcess> m_process;
    QTimer *m_escalate = nullptr;
    Input m_input = Input::quitKey;
    QByteArray m_errorTail;
    int m_escalation = 0;
    bool m_succeeded = false;
    bool m_began = false;
};

} // namespace orv
