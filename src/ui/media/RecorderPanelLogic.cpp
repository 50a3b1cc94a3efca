/*
 * Holds the recorder sheet's choices and turns them, together with the session controller's state,
 * into what the view reads. load() asks for microphones and audio facts on a worker thread, and
 * its result then sets the default selections, the advisory and the output folder.
 * startRecording() hands those choices to the controller, whose stateChanged signal is forwarded
 * as changed(), so the view re-reads the getters instead of tracking the session. Once a file
 * exists, saveAs(), discard() or transcribeNow() settles what becomes of it. Paths that end the
 * sheet go through close(), which reports only once.
 */
#include "ui/media/RecorderPanelLogic.h"

#include "files/DocumentTextExtractor.h"
#include "files/OrvFilePickerRequest.h"
#include "media/MediaKind.h"
#include "media/MediaRecorderController.h"
#include "media/RecordingFolders.h"
#include "media/RecordingPreferences.h"
#include "platform/DesktopOpener.h"
#include "platform/LocalizedStrings.h"
#include "platform/OrvLog.h"
#include "files/FilePicking.h"
#include "utils/SafeFileOps.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent>

#include <cmath>

namespace orv {

namespace {

RecorderPanelLogic::Services systemServices(FilePicking *picker)
{
    // The picker is captured as a plain pointer and not owned, so it has to outlive these
    // services. Without one, a pick returns nullopt, which saveAs() treats like a cancelled
    // dialog.
    RecorderPanelLogic::Services services;
    services.listMicrophones = [] { return AudioInputDevices::list(); };
    services.audioSnapshot = [] { return AudioRouteInspector::snapshot(); };
    services.listDisplays = [] { return ScreenRecorder::listDisplays(); };
    services.pick = [picker](const OrvFilePickerRequest &request) -> std::optional<QStringList> {
        return picker ? picker->run(request) : std::nullopt;
    };
    services.reveal = [](const QString &path) { DesktopOpener::reveal(path); };
    services.pendingFolder = RecordingFolders::pendingPath();
    services.desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return services;
}

// The extension as a name's last dot gives it; "" for none (and for ".hidden").
QString extensionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace

// Passing a null controller makes the delegated constructor create its own.
RecorderPanelLogic::RecorderPanelLogic(Inputs inputs, RecordingPreferences &preferences, QObject *parent)
    : RecorderPanelLogic(inputs, systemServices(inputs.picker), nullptr, preferences, parent)
{
}

RecorderPanelLogic::RecorderPanelLogic(Inputs inputs, Services services, MediaRecorderController *controller,
                                       RecordingPreferences &preferences, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_services(std::move(services)), m_controller(controller),
      m_preferences(preferences)
{
    // Either way the controller ends up as a child of this object, so a controller passed in
    // changes owner here and must not be deleted by the caller.
    if (!m_controller)
        m_controller = new MediaRecorderController(m_preferences, this);
    else
        m_controller->setParent(this);
    connect(m_controller, &MediaRecorderController::stateChanged, this, &RecorderPanelLogic::changed);
    m_selectedMode = m_preferences.lastMode();
    m_selectedMicID = m_preferences.lastMicID();
}

// QObject deletes its children after this body has run, so the controller is still valid here.
RecorderPanelLogic::~RecorderPanelLogic()
{
    // No capture outlives the sheet, however it went away.
    if (m_controller->state().isBusy())
        m_controller->cancel();
}

void RecorderPanelLogic::setSelectedMode(RecordingMode mode)
{
    // Choosing the same mode again must not start another audio snapshot on a worker.
    if (mode == m_selectedMode)
        return;
    m_selectedMode = mode;
    Q_EMIT changed();
    refreshAdvisory();
}

void RecorderPanelLogic::setSelectedMicID(const QString &id)
{
    if (m_selectedMicID == id)
        return;
    m_selectedMicID = id;
    Q_EMIT changed();
    refreshAdvisory();
}

void RecorderPanelLogic::setSelectedDisplayID(quint32 id)
{
    // The advisory depends on mode, microphone and audio facts, not on the display, so no new
    // snapshot is requested.
    m_selectedDisplayID = id;
    Q_EMIT changed();
}

void RecorderPanelLogic::setOutputDirectory(const QString &folder)
{
    m_outputDirectory = folder;
    Q_EMIT changed();
}

void RecorderPanelLogic::setFileBaseName(const QString &name)
{
    // Emits no changed(), unlike the other setters; the name is next read when a recording starts
    // or when the defaults are filled.
    m_fileBaseName = name;
}

RecorderPanelLogic::Screen RecorderPanelLogic::screen() const
{
    switch (m_controller->state().kind) {
    case RecorderState::Kind::recording:
    case RecorderState::Kind::finalizing: return Screen::live;
    case RecorderState::Kind::finished: return Screen::finished;
    // Preparing and failed land here too, so a session that fails leads back to the setup screen,
    // where shownError() supplies its message.
    default: return Screen::setup;
    }
}

bool RecorderPanelLogic::headerRecording() const
{
    return m_controller->state().kind == RecorderState::Kind::recording;
}

bool RecorderPanelLogic::microphoneFallsBack() const
{
    // An empty list, as before load() has finished, proves nothing about the remembered
    // microphone, so no fallback is reported then.
    if (!m_selectedMicID || m_availableMics.isEmpty())
        return false;
    return std::none_of(m_availableMics.cbegin(), m_availableMics.cend(),
                        [this](const AudioInputDevice &d) { return d.id == *m_selectedMicID; });
}

bool RecorderPanelLogic::canStart() const
{
    return m_outputDirectory.has_value() && !m_controller->state().isBusy();
}

QString RecorderPanelLogic::startButtonText() const
{
    // Preparing is tested first, so a pending advisory cannot relabel the button while a start is
    // already under way.
    if (m_controller->state().kind == RecorderState::Kind::preparing)
        return QStringLiteral("Preparando...");
    if (m_advisoryMessage)
        return QStringLiteral("Iniciar Mesmo Assim");
    return QStringLiteral("Iniciar Gravação");
}

RecorderPanelLogic::StartTint RecorderPanelLogic::startButtonTint() const
{
    // Gray wins over the advisory: orange and red only tell apart starts that are possible.
    if (!canStart())
        return StartTint::gray;
    return m_advisoryMessage ? StartTint::orange : StartTint::red;
}

bool RecorderPanelLogic::showsSystemMeter() const
{
    // The screen recorder carries system audio in its own track and keeps no level,
    // so that mode shows no system meter that would only read 0%.
    return m_selectedMode == RecordingMode::audioSystem || m_selectedMode == RecordingMode::audioMicAndSystem;
}

QString RecorderPanelLogic::shownFile() const
{
    // The controller keeps reporting the path it recorded to, so after a save the resolved path
    // has to take precedence.
    return m_resolvedFinalPath.value_or(m_controller->state().path);
}

bool RecorderPanelLogic::isPending() const
{
    return m_inputs.askDestinationAfterRecording && !m_resolvedFinalPath;
}

std::optional<QString> RecorderPanelLogic::shownError() const
{
    // An error set by this object hides the controller's message until a start or a successful
    // save clears it.
    if (m_errorMessage)
        return m_errorMessage;
    // A session that failed after it began (its composition) reports here too.
    if (m_controller->state().kind == RecorderState::Kind::failed)
        return m_controller->state().message;
    return std::nullopt;
}

bool RecorderPanelLogic::offersTranscription() const
{
    return isTranscribable(shownFile());
}

QString RecorderPanelLogic::formattedElapsed(double seconds)
{
    // Negative, NaN and infinite values count as zero, since converting them to an integer could
    // be undefined. Fractions are cut off: 3725.9 gives t = 3725, minutes = 125 / 60 = 2 and secs
    // = 5, shown as "01:02:05", while 59.9 shows "00:59".
    const qint64 t = seconds > 0 && std::isfinite(seconds) ? qint64(seconds) : 0;
    const qint64 minutes = (t % 3600) / 60;
    const qint64 secs = t % 60;
    if (t < 3600)
        return QString::asprintf("%02lld:%02lld", minutes, secs);
    return QString::asprintf("%02lld:%02lld:%02lld", t / 3600, minutes, secs);
}

double RecorderPanelLogic::meterFraction(float value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also yields 0.
    if (!(value > 0.f))
        return 0.0;
    return std::min(double(value), 1.0);
}

QString RecorderPanelLogic::meterText(float value)
{
    // Clamped before rounding: 0.426 reads "43%" and 1.7 reads "100%".
    return QString::asprintf("%.0f%%", meterFraction(value) * 100.0);
}

QString RecorderPanelLogic::micLabel(const AudioInputDevice &device)
{
    return device.isBuiltIn ? device.name + QStringLiteral(" (interno)") : device.name;
}

QString RecorderPanelLogic::withRecordingExtension(const QString &chosen, const QString &current)
{
    // Case is ignored in the comparison. For a recording ending in "m4a", "Aula.M4A" stays as
    // typed, while "aula.v2" has the extension "v2" and becomes "aula.v2.m4a".
    const QString wanted = extensionOf(current);
    if (extensionOf(chosen).toLower() == wanted.toLower())
        return chosen;
    return chosen + u'.' + wanted;
}

bool RecorderPanelLogic::isTranscribable(const QString &path)
{
    return MediaKind::isMedia(path);
}

void RecorderPanelLogic::load()
{
    using Loaded = std::pair<QList<AudioInputDevice>, AudioRouteInspector::Snapshot>;
    auto *watcher = new QFutureWatcher<Loaded>(this);
    // With this object as the context, the handler runs on its thread and is dropped if the object
    // is destroyed first.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Loaded loaded = watcher->result();
        m_availableMics = loaded.first;
        // Only a missing choice is filled in. A remembered microphone that is not in the list
        // stays selected, which is the case microphoneFallsBack() detects.
        if (!m_selectedMicID && !m_availableMics.isEmpty())
            m_selectedMicID = m_availableMics.first().id;
        const auto displays = m_services.listDisplays();
        if (displays) {
            m_availableDisplays = *displays;
            if (!m_selectedDisplayID && !m_availableDisplays.isEmpty())
                m_selectedDisplayID = m_availableDisplays.first().id;
        } else {
            qCCritical(OrvLog::general, "Falha ao listar displays: %s", qUtf8Printable(displays.error()));
        }
        // Has to follow the microphone default above, because the advisory is worked out for the
        // selected microphone.
        applyAdvisory(loaded.second);
        m_devicesLoaded = true;
        initializeDefaults();
        Q_EMIT changed();
    });
    // The two functions are copied into the task, so the worker never touches this object, which
    // may be gone before it finishes.
    watcher->setFuture(QtConcurrent::run([list = m_services.listMicrophones, snap = m_services.audioSnapshot] {
        return Loaded{list(), snap()};
    }));
}

void RecorderPanelLogic::initializeDefaults()
{
    // A folder that is already set is kept. Otherwise the first match wins: the pending folder
    // when the destination is asked afterwards, the suggested folder, the last one used, then the
    // desktop. If none applies it stays unset and canStart() remains false.
    if (!m_outputDirectory) {
        if (m_inputs.askDestinationAfterRecording) {
            m_outputDirectory = m_services.pendingFolder;
            // A folder that cannot be made shows up as the start's own error.
            (void)RecordingFolders::makePrivate(m_services.pendingFolder);
        } else if (m_inputs.suggestedDirectory) {
            m_outputDirectory = m_inputs.suggestedDirectory;
        } else if (const std::optional<QString> last = m_preferences.lastOutputDirectory()) {
            m_outputDirectory = last;
        } else if (!m_services.desktopFolder.isEmpty()) {
            m_outputDirectory = m_services.desktopFolder;
        }
    }
    if (m_fileBaseName.isEmpty())
        m_fileBaseName = MediaRecorderController::defaultBaseName();
    Q_EMIT changed();
}

void RecorderPanelLogic::refreshAdvisory()
{
    // Snapshots can finish out of order. After two quick changes with tickets 1 and 2, the result
    // carrying 1 no longer equals m_advisoryTicket and is dropped, so an older answer cannot
    // overwrite the newer one.
    const quint64 ticket = ++m_advisoryTicket;
    auto *watcher = new QFutureWatcher<AudioRouteInspector::Snapshot>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        if (ticket == m_advisoryTicket) // otherwise a newer change asked again
            applyAdvisory(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(m_services.audioSnapshot));
}

void RecorderPanelLogic::applyAdvisory(const AudioRouteInspector::Snapshot &facts)
{
    m_facts = facts;
    const std::optional<QString> advisory =
        AudioRouteInspector::preflightAdvisory(m_selectedMode, m_selectedMicID, facts);
    // An unchanged advisory emits nothing, which spares the view a needless refresh.
    if (advisory == m_advisoryMessage)
        return;
    m_advisoryMessage = advisory;
    Q_EMIT changed();
}

void RecorderPanelLogic::startRecording()
{
    m_errorMessage.reset();
    if (!m_outputDirectory) {
        m_errorMessage = QStringLiteral("Escolha uma pasta de saída.");
        Q_EMIT changed();
        return;
    }
    Q_EMIT changed();
    // The controller may answer after this object is gone, so the callback holds a guarded pointer
    // and checks it before use.
    QPointer<RecorderPanelLogic> self(this);
    m_controller->start(m_selectedMode, m_selectedMicID, m_selectedDisplayID, *m_outputDirectory, m_fileBaseName,
                        [self](std::optional<QString> error) {
                            // Success needs no work here, since the new state arrives through
                            // stateChanged.
                            if (!self || !error)
                                return;
                            self->m_errorMessage = error;
                            Q_EMIT self->changed();
                        });
}

void RecorderPanelLogic::stopRecording()
{
    m_controller->stop();
}

void RecorderPanelLogic::cancelRecording()
{
    m_controller->cancel();
}

void RecorderPanelLogic::closeFlow()
{
    // Cancelling comes before close() so that the session is already told to end when onClose
    // runs.
    if (m_controller->state().isBusy())
        m_controller->cancel();
    close();
}

void RecorderPanelLogic::close()
{
    // Several paths can lead here for one sheet; the flag keeps onClose from being called twice.
    if (m_closed)
        return;
    m_closed = true;
    if (m_inputs.onClose)
        m_inputs.onClose();
}

void RecorderPanelLogic::saveAs()
{
    const QString current = m_controller->state().path;
    if (current.isEmpty())
        return;
    OrvFilePickerRequest request;
    request.purpose = OrvFilePickerRequest::Purpose::saveFile;
    request.title = localized("picker.context.recording.title");
    request.prompt = localized("picker.action.save");
    if (const std::optional<QString> last = m_preferences.lastOutputDirectory())
        request.initialDirectory = last;
    else if (!m_services.desktopFolder.isEmpty())
        request.initialDirectory = m_services.desktopFolder;
    request.canCreateDirectories = true;
    request.suggestedName = QFileInfo(current).fileName();
    const std::optional<QStringList> chosen = m_services.pick ? m_services.pick(request) : std::nullopt;
    // Backing out of the picker changes nothing: the recording stays where it is and can be saved
    // again.
    if (!chosen || chosen->isEmpty())
        return;

    const QString picked = QFileInfo(chosen->first()).absoluteFilePath();
    QString destination = withRecordingExtension(picked, current);
    const QString name = QFileInfo(destination).fileName();
    const auto failed = [this](const QString &detail) {
        m_errorMessage = QStringLiteral("Falha ao salvar: ") + detail;
        Q_EMIT changed();
    };
    // Checked after the extension is added, because that lengthens the name. The limit counts
    // UTF-8 bytes, not characters, so "ã" uses two.
    if (name.toUtf8().size() > OrvFilePickerRequest::kMaxNameBytes || name == u"." || name == u"..") {
        failed(filePickerErrorText(FilePickerError::invalidFileName));
        return;
    }
    m_errorMessage.reset();
    if (QFileInfo(destination).absoluteFilePath() == QFileInfo(current).absoluteFilePath()) {
        // Saved onto itself: it stays where it is, now kept.
    } else if (destination != picked && SafeFileOps::exists(destination)) {
        // The user confirmed replacing the name they typed, not the one with the extension
        // added: that file stays, and the recording takes the next free name beside it.
        const auto free = DocumentTextExtractor::uniqueDestination(destination);
        if (!free) {
            failed(free.error().message);
            return;
        }
        if (const auto moved = SafeFileOps::moveNoReplace(current, *free); !moved) {
            failed(moved.error().message);
            return;
        }
        destination = *free;
    } else if (SafeFileOps::exists(destination)) {
        // Replaced in one step, so that a failure leaves the old file in place.
        const QString staging = SafeFileOps::temporarySibling(QFileInfo(destination).absolutePath(), QStringLiteral("save"));
        // The recording first moves to a temporary name in the destination's folder, so the
        // replacement itself happens between two names in the same folder.
        if (const auto copied = SafeFileOps::moveNoReplace(current, staging); !copied) {
            failed(copied.error().message);
            return;
        }
        // If replacing fails, the recording is moved back to its original path, which is the one
        // the controller still reports and a later attempt starts from.
        if (const auto replaced = SafeFileOps::replaceWith(staging, destination); !replaced) {
            (void)SafeFileOps::moveNoReplace(staging, current);
            failed(replaced.error().message);
            return;
        }
    } else if (const auto moved = SafeFileOps::moveNoReplace(current, destination); !moved) {
        failed(moved.error().message);
        return;
    }
    // Reached only when the file is in place, so a failed save neither changes the remembered
    // folder nor ends the pending state.
    m_preferences.setLastOutputDirectory(QFileInfo(destination).absolutePath());
    m_resolvedFinalPath = destination;
    Q_EMIT changed();
}

void RecorderPanelLogic::discard()
{
    const QString current = m_controller->state().path;
    // Before a session has produced a file the path is empty; there is nothing to remove and the
    // sheet just closes.
    if (!current.isEmpty())
        QFile::remove(current);
    close();
}

void RecorderPanelLogic::newRecording()
{
    // Cleared before the controller resets, so that a refresh triggered by the reset cannot still
    // show the previous file. Mode, devices, folder and base name are kept for the next recording.
    m_resolvedFinalPath.reset();
    m_controller->reset();
    Q_EMIT changed();
}

void RecorderPanelLogic::transcribeNow()
{
    // The path is taken and handed over before close(), whose onClose callback may tear the sheet
    // down.
    const QString file = shownFile();
    if (m_inputs.onTranscribe)
        m_inputs.onTranscribe(file);
    close();
}

void RecorderPanelLogic::revealShownFile()
{
    if (m_services.reveal)
        m_services.reveal(shownFile());
}

} // namespace orv

#include "moc_RecorderPanelLogic.cpp"
