/*
 * Drives a recording session from start to finished file, using one recorder per part. start()
 * prepares a private temporary folder and the output path, launch() starts the parts one after
 * another, stop() ends them in a fixed order, and compose() joins their files on a worker thread.
 * Recorder answers are queued back through the event loop and carry the value m_ticket had when
 * they were asked for; a different value, or no session in d, means the answer is stale and is
 * dropped. The state moves from preparing through recording and finalizing to finished or failed,
 * and cancel() returns it to idle.
 */
#include "media/MediaRecorderController.h"

#include "files/DocumentTextExtractor.h"
#include "media/MicRecorder.h"
#include "media/RecorderPart.h"
#include "media/RecordingComposer.h"
#include "media/RecordingFolders.h"
#include "media/RecordingPreferences.h"
#include "media/ScreenRecorder.h"
#include "media/SystemAudioRecorder.h"
#include "platform/Cancellation.h"
#include "utils/SafeFileOps.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>


namespace orv {

namespace {

constexpr int kMeterIntervalMs = 100;
// Room for " 100" and the extension within a file name's 255 bytes.
constexpr qsizetype kMaxBaseNameBytes = 255 - 4 - 4;

// The recorders are created without a parent; launch() gives each one to the controller, which
// then owns it.
MediaRecorderController::RecorderFactory systemRecorders()
{
    MediaRecorderController::RecorderFactory factory;
    factory.microphone = [](const std::optional<QString> &micID) -> RecorderPart * { return new MicRecorder(micID); };
    factory.systemAudio = []() -> RecorderPart * { return new SystemAudioRecorder; };
    factory.screen = [](const std::optional<quint32> &displayID, bool withSystemAudio) -> RecorderPart * {
        return new ScreenRecorder(displayID, withSystemAudio);
    };
    return factory;
}

// Counts only files directly in the folder with at least one byte, so empty files left by a
// recorder do not make the folder worth keeping. A missing folder gives false.
bool hasContent(const QString &folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    return std::any_of(files.cbegin(), files.cend(), [](const QFileInfo &f) { return f.size() > 0; });
}

} // namespace

// What belongs to one recording and must vanish with it. startDone and stopDone are taken out with
// std::exchange before they are called, so each runs at most once and may call back into the
// controller.
struct MediaRecorderController::Session {
    struct Part {
        Leg leg;
        QString file;
        // Owned by the controller as its QObject parent, not by the session; dropRecorders()
        // schedules its deletion and clears the pointer.
        RecorderPart *recorder = nullptr;
        RecorderPartResult result;
    };
    std::optional<QString> micID;
    std::optional<quint32> displayID;
    QString outputDirectory;
    QList<Part> parts;
    QElapsedTimer clock;
    CancellationToken cancel;
    Done startDone;
    Done stopDone;
};

MediaRecorderController::MediaRecorderController(RecordingPreferences &preferences, QObject *parent)
    : MediaRecorderController(systemRecorders(), preferences, parent)
{
}

MediaRecorderController::MediaRecorderController(RecorderFactory factory, RecordingPreferences &preferences,
                                                 QObject *parent)
    : QObject(parent), m_factory(std::move(factory)), m_preferences(preferences)
{
    // Created stopped; it runs only from the moment all parts record until stop, failure or
    // cancel.
    m_levelTimer = new QTimer(this);
    m_levelTimer->setInterval(kMeterIntervalMs);
    connect(m_levelTimer, &QTimer::timeout, this, &MediaRecorderController::refreshMonitorValues);
}

// Without a session there is nothing to cancel, so a folder kept after a failed composition stays
// on disk.
MediaRecorderController::~MediaRecorderController()
{
    if (d)
        cancel();
}

QString MediaRecorderController::defaultBaseName()
{
    return QStringLiteral("recording-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

// Gives a base name without extension: a blank one becomes defaultBaseName(), and "a/b:c" becomes
// "a_b_c". The limit of 247 counts UTF-8 bytes, not characters, so 200 times "é" (400 bytes) is
// cut to 123 (246 bytes). A surrogate pair is removed as two units, since half of one is not valid
// text.
QString MediaRecorderController::sanitizeFileName(const QString &baseName)
{
    QString name = baseName.trimmed();
    if (name.isEmpty())
        name = defaultBaseName();
    for (QChar &c : name) {
        if (QStringView(u"/\\:?*\"<>|").contains(c))
            c = u'_';
    }
    // Cut at a whole character so that the name never outgrows the file system.
    while (name.toUtf8().size() > kMaxBaseNameBytes)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name;
}

void MediaRecorderController::setState(RecorderState state)
{
    // An equal state is not announced again, so cancel() or reset() while already idle emits no
    // stateChanged().
    if (m_state == state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void MediaRecorderController::start(RecordingMode mode, const std::optional<QString> &micID,
                                    const std::optional<quint32> &displayID, const QString &outputDirectory,
                                    const QString &baseName, Done done)
{
    // A session in progress is left untouched, and the new done is dropped without being called.
    if (m_state.isBusy())
        return;
    m_elapsed = 0;
    m_levelMic = 0;
    m_levelSystem = 0;
    m_mode = mode;
    // Makes answers still queued for an earlier session stale before the new one exists.
    ++m_ticket;
    d = std::make_unique<Session>();
    d->micID = micID;
    d->displayID = displayID;
    d->outputDirectory = outputDirectory;
    d->startDone = std::move(done);
    setState({RecorderState::Kind::preparing, {}, {}});
    Q_EMIT metersChanged();

    const QString temp = QDir::temp().filePath(QStringLiteral("orvane_recorder_")
                                               + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // No recorder or folder has been made yet, so fail() is enough; the later errors in this
    // method call rollback() first.
    if (const auto made = RecordingFolders::makePrivate(temp); !made) {
        fail(made.error());
        return;
    }
    // Set only once the folder exists, because cleanupTemp() removes the whole tree it names.
    m_tempDir = temp;

    // The folder is checked now, so that nothing is recorded that could not be kept.
    const QFileInfo folder(outputDirectory);
    if (outputDirectory.isEmpty() || !folder.isDir() || !folder.isWritable()) {
        rollback();
        fail(QStringLiteral("A pasta de saída não existe ou não permite gravação: ") + outputDirectory);
        return;
    }
    const QString extension = RecordingModes::isVideo(mode) ? QStringLiteral("mov") : QStringLiteral("m4a");
    const auto destination = DocumentTextExtractor::uniqueDestination(
        QDir(outputDirectory).filePath(sanitizeFileName(baseName) + u'.' + extension));
    if (!destination) {
        rollback();
        fail(destination.error().message);
        return;
    }
    m_outputPath = *destination;

    using Part = Session::Part;
    // The list order is the start order. System audio gets a part of its own only in the audio
    // modes; with the screen it is requested from the screen recorder in launch(), so
    // videoScreenWithMicAndSystem has two parts, not three.
    switch (mode) {
    case RecordingMode::audioMic: d->parts = {Part{Leg::microphone, QStringLiteral("mic.m4a"), nullptr, {}}}; break;
    case RecordingMode::audioSystem: d->parts = {Part{Leg::systemAudio, QStringLiteral("system.m4a"), nullptr, {}}}; break;
    case RecordingMode::audioMicAndSystem:
        d->parts = {Part{Leg::microphone, QStringLiteral("mic.m4a"), nullptr, {}}, Part{Leg::systemAudio, QStringLiteral("system.m4a"), nullptr, {}}};
        break;
    case RecordingMode::videoScreen:
    case RecordingMode::videoScreenWithMic:
    case RecordingMode::videoScreenWithMicAndSystem:
        d->parts = {Part{Leg::screen, QStringLiteral("video.mov"), nullptr, {}}};
        if (mode != RecordingMode::videoScreen)
            d->parts.append(Part{Leg::microphone, QStringLiteral("mic.m4a"), nullptr, {}});
        break;
    }
    launch(0);
}

// Starts the part at index and continues with index + 1 when that one reports success. For
// audioMicAndSystem, launch(0) starts the microphone, launch(1) the system audio, and launch(2)
// finds no part left and enters the recording state.
void MediaRecorderController::launch(int index)
{
    if (index >= d->parts.size()) {
        // Started after the last part has answered, so the time spent preparing does not count as
        // recorded.
        d->clock.start();
        startMonitoring();
        setState({RecorderState::Kind::recording, {}, {}});
        // Choices are remembered only once they have led to a running recording. An unset or empty
        // microphone leaves the last remembered one in place.
        m_preferences.setLastMode(m_mode);
        if (RecordingModes::usesMicrophone(m_mode) && d->micID && !d->micID->isEmpty())
            m_preferences.setLastMicID(*d->micID);
        m_preferences.setLastOutputDirectory(d->outputDirectory);
        if (Done done = std::exchange(d->startDone, {}))
            done(std::nullopt);
        return;
    }
    Session::Part &part = d->parts[index];
    switch (part.leg) {
    case Leg::microphone: part.recorder = m_factory.microphone(d->micID); break;
    case Leg::systemAudio: part.recorder = m_factory.systemAudio(); break;
    case Leg::screen:
        part.recorder = m_factory.screen(d->displayID, m_mode == RecordingMode::videoScreenWithMicAndSystem);
        break;
    }
    part.recorder->setParent(this);
    // Copied now, because m_ticket may have moved on by the time the recorder answers.
    const quint64 ticket = m_ticket;
    QPointer<MediaRecorderController> self(this);
    // The recorder is held before its start is awaited, so that a rollback finds it.
    part.recorder->start(QDir(*m_tempDir).filePath(part.file), [self, ticket, index](std::optional<QString> error) {
        // Answers may come inside the call: go on from the event loop.
        QMetaObject::invokeMethod(
            self.data(),
            [self, ticket, index, error] {
                if (!self || ticket != self->m_ticket || !self->d)
                    return; // a cancel has already discarded this session
                if (error) {
                    // Taken out before fail(), which would otherwise call it as well. It then runs
                    // last, when the parts are discarded and the state is already failed.
                    Done done = std::exchange(self->d->startDone, {});
                    self->rollback();
                    self->fail(*error);
                    if (done)
                        done(error);
                    return;
                }
                self->launch(index + 1);
            },
            Qt::QueuedConnection);
    });
}

// Undoes a start that did not get through. The recorders, including those already running, are
// cancelled before their folder is removed.
void MediaRecorderController::rollback()
{
    if (d) {
        for (Session::Part &part : d->parts) {
            if (part.recorder)
                part.recorder->cancel([] {});
        }
    }
    cleanupTemp();
}

// Reports a failed start: the state changes first, so startDone already sees it. Temporary files
// are not touched here.
void MediaRecorderController::fail(const QString &message)
{
    m_levelTimer->stop();
    Done done;
    if (d)
        done = std::exchange(d->startDone, {});
    setState({RecorderState::Kind::failed, {}, message});
    if (done)
        done(message);
}

void MediaRecorderController::startMonitoring()
{
    m_levelTimer->start();
}

void MediaRecorderController::refreshMonitorValues()
{
    if (!d)
        return;
    // Milliseconds to seconds: 2500 gives 2.5.
    m_elapsed = d->clock.isValid() ? double(d->clock.elapsed()) / 1000.0 : 0.0;
    // Cleared on each tick so that a leg without a recorder reads 0. The screen leg sets neither
    // level.
    m_levelMic = 0;
    m_levelSystem = 0;
    for (const Session::Part &part : std::as_const(d->parts)) {
        if (!part.recorder)
            continue;
        if (part.leg == Leg::microphone)
            m_levelMic = part.recorder->level();
        else if (part.leg == Leg::systemAudio)
            m_levelSystem = part.recorder->level();
    }
    Q_EMIT metersChanged();
}

void MediaRecorderController::stop(Done done)
{
    // With nothing recording, done is answered at once with no path and the state stays as it is.
    if (m_state.kind != RecorderState::Kind::recording) {
        if (done)
            done(std::nullopt);
        return;
    }
    d->stopDone = std::move(done);
    m_levelTimer->stop();
    setState({RecorderState::Kind::finalizing, {}, {}});
    // Microphone, then system audio, then screen, each awaited before the next.
    stopNext(0);
}

// Stops one leg per call and resumes at step + 1 when its result arrives; legs the mode lacks are
// skipped. For videoScreenWithMic the parts are screen, microphone: step 0 stops part 1, step 1
// finds nothing, step 2 stops part 0, and step 3 leaves the loop for compose(). It relies on no
// leg occurring twice in the list, as only the first match would be stopped.
void MediaRecorderController::stopNext(int step)
{
    static constexpr Leg kOrder[] = {Leg::microphone, Leg::systemAudio, Leg::screen};
    for (; step < 3; ++step) {
        for (qsizetype i = 0; i < d->parts.size(); ++i) {
            if (d->parts.at(i).leg != kOrder[step] || !d->parts.at(i).recorder)
                continue;
            const quint64 ticket = m_ticket;
            QPointer<MediaRecorderController> self(this);
            d->parts[i].recorder->stop([self, ticket, i, step](RecorderPartResult result) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, ticket, i, step, result] {
                        if (!self || ticket != self->m_ticket || !self->d)
                            return;
                        self->d->parts[i].result = result;
                        self->stopNext(step + 1);
                    },
                    Qt::QueuedConnection);
            });
            return;
        }
    }
    compose();
}

// Runs once all recorders have delivered their results. It gathers each leg's path and first
// sample time, then hands the joining to a worker so that the calling thread stays free.
void MediaRecorderController::compose()
{
    RecordingParts parts;
    parts.mode = m_mode;
    for (const Session::Part &part : std::as_const(d->parts)) {
        // An encoder that failed: the session fails, and the parts stay for the user.
        if (part.result.writerError) {
            const QString kept = m_tempDir.value_or(QString());
            dropRecorders();
            Done done = std::exchange(d->stopDone, {});
            // The folder is kept, and named in the message, only if it holds recorded data;
            // otherwise it is removed.
            const bool keep = !kept.isEmpty() && hasContent(kept);
            if (!keep)
                cleanupTemp();
            setState({RecorderState::Kind::failed, {},
                      *part.result.writerError
                          + (keep ? QStringLiteral(" As partes gravadas foram mantidas em ") + kept + u'.' : QString())});
            d.reset();
            if (done)
                done(std::nullopt);
            return;
        }
        switch (part.leg) {
        case Leg::microphone:
            parts.mic = part.result.path;
            parts.micStartedAt = part.result.firstSampleAt;
            break;
        case Leg::systemAudio:
            parts.system = part.result.path;
            parts.systemStartedAt = part.result.firstSampleAt;
            break;
        case Leg::screen:
            parts.screen = part.result.path;
            parts.screenStartedAt = part.result.firstSampleAt;
            break;
        }
    }
    const QString destination = m_outputPath.value_or(QString());
    // The worker gets its own copies of the parts, destination and token, because cancel() may
    // destroy the session while it is still composing.
    const CancellationToken cancel = d->cancel;
    const quint64 ticket = m_ticket;
    using Outcome = std::expected<QString, Error>;
    auto *watcher = new QFutureWatcher<Outcome>(this);
    // With this as context, the handler runs on the controller's thread and is disconnected if the
    // controller goes away first.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        const Outcome outcome = watcher->result();
        if (ticket != m_ticket || !d)
            return; // cancelled: the task removed what it wrote
        Done done = std::exchange(d->stopDone, {});
        // The parts are removed only now that the composed file exists. The returned path replaces
        // m_outputPath before the finished state is announced.
        if (outcome) {
            cleanupTemp();
            m_outputPath = *outcome;
            setState({RecorderState::Kind::finished, *outcome, {}});
            d.reset();
            if (done)
                done(*outcome);
            return;
        }
        // Unlike a cancel, a failed composition keeps the recorded parts, so m_tempDir is cleared
        // only when there is nothing in them.
        const QString kept = m_tempDir.value_or(QString());
        const bool keep = !kept.isEmpty() && hasContent(kept);
        dropRecorders();
        if (!keep)
            cleanupTemp();
        setState({RecorderState::Kind::failed, {},
                  outcome.error().message
                      + (keep ? QStringLiteral(" As partes gravadas foram mantidas em ") + kept + u'.' : QString())});
        d.reset();
        if (done)
            done(std::nullopt);
    });
    watcher->setFuture(QtConcurrent::run([parts, destination, cancel]() -> Outcome {
        Outcome outcome = RecordingComposer::compose(parts, destination, cancel);
        // A cancel that came while the file was being placed: the file is the session's own.
        if (outcome && cancel.isCancelled()) {
            QFile::remove(*outcome);
            // This text does not reach the user: cancel() raises m_ticket before it cancels the
            // token, so the handler above drops the outcome.
            return std::unexpected(Error::of(QStringLiteral("cancelada")));
        }
        return outcome;
    }));
}

// Abandons the session at whatever stage it is in. The ticket moves first so that pending answers
// are ignored, then the composing task and the recorders are told to stop, and only then does the
// folder go. startDone and stopDone are discarded with the session, uncalled; callers learn of it
// through stateChanged().
void MediaRecorderController::cancel()
{
    ++m_ticket;
    m_levelTimer->stop();
    if (d) {
        d->cancel.cancel();
        for (Session::Part &part : d->parts) {
            if (part.recorder)
                part.recorder->cancel([] {});
        }
    }
    cleanupTemp();
    d.reset();
    setState({RecorderState::Kind::idle, {}, {}});
}

// Clears the outcome of a finished or failed session for the next one; a busy controller is left
// alone.
void MediaRecorderController::reset()
{
    if (m_state.isBusy())
        return;
    m_elapsed = 0;
    m_levelMic = 0;
    m_levelSystem = 0;
    m_outputPath.reset();
    // A kept folder of a failed session stays on disk for the user; it is only forgotten.
    m_tempDir.reset();
    setState({RecorderState::Kind::idle, {}, {}});
    Q_EMIT metersChanged();
}

void MediaRecorderController::dropRecorders()
{
    if (!d)
        return;
    for (Session::Part &part : d->parts) {
        if (part.recorder) {
            // Deletion waits for the event loop, so a recorder that was just told to cancel, or is
            // still on the call stack, can return first.
            part.recorder->deleteLater();
            part.recorder = nullptr;
        }
    }
}

// Deletes whatever was recorded, so paths that keep the parts for the user must call
// dropRecorders() instead. The folder is forgotten even if its removal fails, and a second call
// finds nothing left to do.
void MediaRecorderController::cleanupTemp()
{
    if (m_tempDir) {
        (void)SafeFileOps::removeTree(*m_tempDir);
        m_tempDir.reset();
    }
    dropRecorders();
}

} // namespace orv

#include "moc_MediaRecorderController.cpp"
