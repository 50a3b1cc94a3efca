#pragma once
// The recorder sheet: one window-modal dialog with three screens that follow the
// session controller's state (setup, live recording, finished file). Layout, painting
// and event translation only; every rule lives in RecorderPanelLogic. Closing it in any
// way ends a running session. GUI thread.
#include "ui/media/RecorderPanelLogic.h"

#include <QDialog>
#include <QList>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace orv {

class ElidedLabel;

class RecorderPanel final : public QDialog {
    Q_OBJECT
public:
    using Inputs = RecorderPanelLogic::Inputs;

    // The sheet over `parent`; `inputs.onClose` is called after the sheet has closed.
    RecorderPanel(Inputs inputs, RecordingPreferences &preferences, QWidget *parent = nullptr);
    // Tests build it over their own logic.
    RecorderPanel(std::unique_ptr<RecorderPanelLogic> logic, QWidget *parent = nullptr);
    ~RecorderPanel() override;

    RecorderPanelLogic &logic() { return *m_logic; }

    // Opens the sheet as a window-modal dialog that deletes itself when closed.
    static RecorderPanel *present(Inputs inputs, RecordingPreferences &preferences, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void build();
    QWidget *buildSetup();
    QWidget *buildLive();
    QWidget *buildFinished();
    void refresh();
    void refreshMeters();
    void fitToScreenSoon();
    void chooseFolder();

    std::unique_ptr<RecorderPanelLogic> m_logic;
    bool m_loaded = false;
    bool m_fitPending = false;

    QLabel *m_headerIcon = nullptr;
    QList<QWidget *> m_pages; // setup, live, finished: in the order of Screen
    // setup
    QList<QToolButton *> m_modeButtons;
    QLabel *m_systemNote = nullptr;
    QWidget *m_micSection = nullptr;
    QComboBox *m_micPicker = nullptr;
    QLabel *m_noMic = nullptr;
    QLabel *m_micFallback = nullptr;
    QWidget *m_displaySection = nullptr;
    QComboBox *m_displayPicker = nullptr;
    QLabel *m_noDisplay = nullptr;
    QWidget *m_pendingNote = nullptr;
    QWidget *m_folderRow = nullptr;
    ElidedLabel *m_folderPath = nullptr;
    QLineEdit *m_baseName = nullptr;
    QWidget *m_advisory = nullptr;
    QLabel *m_advisoryText = nullptr;
    QLabel *m_setupError = nullptr;
    QPushButton *m_startButton = nullptr;
    // live
    QWidget *m_dot = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_liveMode = nullptr;
    QWidget *m_micMeter = nullptr;
    QWidget *m_systemMeter = nullptr;
    QWidget *m_screenNote = nullptr;
    QPushButton *m_stopButton = nullptr;
    // finished
    QLabel *m_finishedIcon = nullptr;
    QLabel *m_finishedTitle = nullptr;
    ElidedLabel *m_finishedName = nullptr;
    QWidget *m_pendingBlock = nullptr;
    QWidget *m_savedRow = nullptr;
    QPushButton *m_transcribeButton = nullptr;
    QLabel *m_finishedError = nullptr;
};

} // namespace orv
