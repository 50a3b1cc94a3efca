/*
 * Holds which panels are visible, along with short status texts, and announces changes through
 * signals. The simple setters funnel into setFlag, which emits only on a real change, so views can
 * bind both ways without looping. The history panel and file browser flags are also saved through
 * OrvPersistence and restored at construction; the other values live in memory alone.
 */
#include "app/PanelState.h"

#include "config/OrvPersistence.h"

#include <QTimer>

namespace orv {

namespace {
// These are the keys of the saved values: with a changed string, the state stored under the old
// one would no longer be found.
const QString kHistoryPanelOpenFlag = QStringLiteral("historyPanelOpen");
const QString kFileBrowserOpenFlag = QStringLiteral("fileBrowserOpen");
} // namespace

PanelState::PanelState(OrvPersistence &persistence, QObject *parent)
    : QObject(parent), m_persistence(persistence), m_transientStatusTimer(std::make_unique<QTimer>())
{
    // Read directly: the values found at start are not written back.
    m_isShowingHistory = m_persistence.getFlag(kHistoryPanelOpenFlag);
    m_isShowingFileBrowser = m_persistence.getFlag(kFileBrowserOpenFlag);

    // Single-shot, so each shown status is cleared once. Clearing emits the same signal as
    // showing, and listeners have to expect an empty optional.
    m_transientStatusTimer->setSingleShot(true);
    connect(m_transientStatusTimer.get(), &QTimer::timeout, this, [this] {
        m_transientStatus.reset();
        Q_EMIT transientStatusChanged();
    });
}

PanelState::~PanelState() = default;

// The member is assigned before the signal goes out, so a slot that reads the getter sees the new
// value. The signal is passed as a member pointer, which lets one function serve all the boolean
// flags.
void PanelState::setFlag(bool &member, bool value, void (PanelState::*changed)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

void PanelState::setIsShowingHistory(bool value)
{
    // Saved before the signal, so a listener already finds the new value stored. The write happens
    // even when the flag is unchanged.
    m_persistence.setFlag(kHistoryPanelOpenFlag, value);
    setFlag(m_isShowingHistory, value, &PanelState::isShowingHistoryChanged);
}

void PanelState::setIsShowingFileBrowser(bool value)
{
    m_persistence.setFlag(kFileBrowserOpenFlag, value);
    setFlag(m_isShowingFileBrowser, value, &PanelState::isShowingFileBrowserChanged);
}

void PanelState::setIsShowingGlobalSearch(bool value)
{
    setFlag(m_isShowingGlobalSearch, value, &PanelState::isShowingGlobalSearchChanged);
}

void PanelState::setIsShowingCommandPalette(bool value)
{
    setFlag(m_isShowingCommandPalette, value, &PanelState::isShowingCommandPaletteChanged);
}

void PanelState::setIsShowingWorkspacePanel(bool value)
{
    setFlag(m_isShowingWorkspacePanel, value, &PanelState::isShowingWorkspacePanelChanged);
}

void PanelState::setIsShowingWorkspaceContinuity(bool value)
{
    setFlag(m_isShowingWorkspaceContinuity, value, &PanelState::isShowingWorkspaceContinuityChanged);
}

void PanelState::setIsShowingShelf(bool value)
{
    setFlag(m_isShowingShelf, value, &PanelState::isShowingShelfChanged);
}

void PanelState::setIsShowingClipboardPanel(bool value)
{
    setFlag(m_isShowingClipboardPanel, value, &PanelState::isShowingClipboardPanelChanged);
}

void PanelState::setIsShowingToolbox(bool value)
{
    setFlag(m_isShowingToolbox, value, &PanelState::isShowingToolboxChanged);
}

void PanelState::setIsShowingCompare(bool value)
{
    setFlag(m_isShowingCompare, value, &PanelState::isShowingCompareChanged);
}

void PanelState::setIsShowingProjectOps(bool value)
{
    setFlag(m_isShowingProjectOps, value, &PanelState::isShowingProjectOpsChanged);
}

void PanelState::setIsShowingContextPack(bool value)
{
    setFlag(m_isShowingContextPack, value, &PanelState::isShowingContextPackChanged);
}

void PanelState::setIsShowingAutomations(bool value)
{
    setFlag(m_isShowingAutomations, value, &PanelState::isShowingAutomationsChanged);
}

void PanelState::setIsShowingMeetingPrep(bool value)
{
    setFlag(m_isShowingMeetingPrep, value, &PanelState::isShowingMeetingPrepChanged);
}

void PanelState::setSettingsPane(SettingsPane pane)
{
    if (m_settingsPane == pane)
        return;
    m_settingsPane = pane;
    Q_EMIT settingsPaneChanged();
}

void PanelState::setIsShowingDryRunPreview(bool value)
{
    setFlag(m_isShowingDryRunPreview, value, &PanelState::isShowingDryRunPreviewChanged);
}

void PanelState::setIsShowingDirectoryPicker(bool value)
{
    setFlag(m_isShowingDirectoryPicker, value, &PanelState::isShowingDirectoryPickerChanged);
}

// The number works as a trigger: a repeated value emits nothing, so asking for focus again takes a
// different number, for example 1 and then 2.
void PanelState::setPlanPreviewFocusRequest(int value)
{
    if (m_planPreviewFocusRequest == value)
        return;
    m_planPreviewFocusRequest = value;
    Q_EMIT planPreviewFocusRequestChanged();
}

void PanelState::setPendingRevealPath(const std::optional<QString> &path)
{
    // No path and an empty path are different values here, so switching between them emits.
    if (m_pendingRevealPath == path)
        return;
    m_pendingRevealPath = path;
    Q_EMIT pendingRevealPathChanged();
}

// Unlike the setters it emits even for the same text. A second message replaces the first and gets
// the full display time, instead of being cleared by the first one's timer.
void PanelState::showTransientStatus(const QString &text)
{
    m_transientStatus = text;
    Q_EMIT transientStatusChanged();
    m_transientStatusTimer->start(kTransientStatusMs); // restarts a pending clear
}

// Two stores work together: m_storeNoticeLines remembers what was told, m_storeNotice is what
// shows. "A" then "B" shows "A\nB"; after clearStoreNotice() a repeated "A" is ignored, while a
// new "C" shows alone.
void PanelState::addStoreNotice(const QString &text)
{
    // Told once: a line the user closed does not come back in this run.
    if (text.isEmpty() || m_storeNoticeLines.contains(text))
        return;
    m_storeNoticeLines.append(text);
    m_storeNotice = m_storeNotice ? *m_storeNotice + u'\n' + text : text;
    Q_EMIT storeNoticeChanged();
}

void PanelState::clearStoreNotice()
{
    if (!m_storeNotice)
        return;
    // Just the visible text goes; m_storeNoticeLines must stay filled, or closed lines would come
    // back.
    m_storeNotice.reset();
    Q_EMIT storeNoticeChanged();
}

} // namespace orv

#include "moc_PanelState.cpp"
