/*
 * Builds a dialog with a setup, a live and a finished screen and keeps it in step with a logic
 * object that holds the choices and the recording controller. Clicks and edits go to the logic;
 * its changed signal comes back to refresh(), which rewrites the widgets from the logic's state.
 * The controller's metersChanged takes a shorter path that touches only the clock and the level
 * bars. The widgets must be built before the first refresh, which uses them without checking.
 * Loading waits for the first show, and closing while the controller is busy cancels its work
 * first.
 */
#include "ui/media/RecorderPanel.h"

#include "files/OrvFilePickerRequest.h"
#include "media/MediaRecorderController.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "files/FilePicking.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace orv {

namespace {

constexpr int kPanelWidth = 460;

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // A QLabel left to itself guesses whether its text is rich text; plain text makes markup
    // characters show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(scaledFont(label->font(), 11, QFont::DemiBold));
    OrvTheme::setTextColor(label, OrvTheme::textSecondary());
    return label;
}

QLabel *note(const QString &text, QWidget *parent, const QColor &color = OrvTheme::textSecondary())
{
    auto *label = new QLabel(text, parent);
    // These labels also carry error and advisory messages set later, so a "<" inside one must show
    // literally instead of starting a tag.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(scaledFont(label->font(), 11));
    OrvTheme::setTextColor(label, color);
    return label;
}

QLabel *iconLabel(const QString &symbol, int size, const QColor &tint, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The symbol is drawn for the parent's pixel ratio as it is now, so it stays sharp on a scaled
    // screen; a later change of ratio does not redraw it.
    label->setPixmap(symbolPixmap(symbol, size, tint, parent->devicePixelRatioF()));
    // Two units of room on each side: a symbol of 11 sits in a square of 15.
    label->setFixedSize(size + 4, size + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString colorName(const QColor &color)
{
    // Writes #AARRGGBB, a form style sheets accept, so a translucent colour keeps its alpha: black
    // at alpha 128 becomes #80000000. The default format of name() would drop the alpha and give a
    // solid colour.
    return color.name(QColor::HexArgb);
}

// A labelled level bar: the value drawn linearly over a faint track.
class LevelMeter final : public QWidget {
public:
    // Lays the label and the percentage in a row over a thin bar. The bar is a bare widget with no
    // class of its own: this object filters its events and does its painting.
    LevelMeter(const QString &label, QColor color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto *row = new QHBoxLayout;
        auto *name = new QLabel(label, this);
        name->setFont(scaledFont(name->font(), 10));
        OrvTheme::setTextColor(name, OrvTheme::textSecondary());
        m_percent = new QLabel(QStringLiteral("0%"), this);
        m_percent->setObjectName(QStringLiteral("meterPercent"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(10);
        m_percent->setFont(mono);
        OrvTheme::setTextColor(m_percent, OrvTheme::textSecondary());
        row->addWidget(name);
        row->addStretch(1);
        row->addWidget(m_percent);
        column->addLayout(row);
        m_bar = new QWidget(this);
        m_bar->setFixedHeight(6);
        column->addWidget(m_bar);
        m_bar->installEventFilter(this);
    }
    void setValue(float value)
    {
        // The bar and the text are both derived from the same value, so they change together.
        // update() only schedules a repaint, so several values arriving before the next paint cost
        // one drawing.
        m_fraction = RecorderPanelLogic::meterFraction(value);
        m_percent->setText(RecorderPanelLogic::meterText(value));
        m_bar->update();
    }
    QString percentText() const { return m_percent->text(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs while the bar is handling its own paint event, the time when a painter
        // may be opened on a widget.
        if (watched == m_bar && event->type() == QEvent::Paint) {
            QPainter painter(m_bar);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(m_color, 0.15));
            painter.drawRoundedRect(m_bar->rect(), 3, 3);
            QRectF fill = m_bar->rect();
            // The fraction is expected between 0 and 1: at 0.25 a bar 400 wide is filled for 100,
            // from the left. A QRectF keeps the part of a pixel that an integer rectangle would
            // lose.
            fill.setWidth(fill.width() * m_fraction);
            painter.setBrush(withAlpha(m_color, 0.85));
            painter.drawRoundedRect(fill, 3, 3);
            // Ends the event here, so the bar's own paint handler does not run after this drawing.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // One colour serves both parts: at 0.15 alpha for the track and 0.85 for the filled part.
    QColor m_color;
    QLabel *m_percent = nullptr;
    QWidget *m_bar = nullptr;
    // Zero until the first setValue(), in line with the "0%" the label starts with.
    double m_fraction = 0;
};

// The finished file's row: a drag that starts anywhere on it carries the file itself.
class FileDragRow final : public QFrame {
public:
    // Takes a function rather than a path because the row is built with the dialog, before there
    // is a finished file; the path is asked for when a drag starts.
    FileDragRow(std::function<QString()> file, QWidget *parent) : QFrame(parent), m_file(std::move(file)) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressAt = event->position().toPoint();
        QFrame::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Movement counts as a drag only with the left button held and past the platform's
        // threshold, so a slightly shaky click starts nothing. The distance is the sum of both
        // axes: 6 across and 5 down make 11.
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // Read afresh for each drag, so the row carries the file shown at that moment; an empty
        // path means there is nothing to carry.
        const QString file = m_file();
        if (file.isEmpty())
            return;
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(file)});
        // The drag takes ownership of the mime data, and Qt disposes of the drag object once it is
        // over, so neither is deleted here.
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        // Blocks until the drop or its cancellation, while events go on being handled. Only a copy
        // is offered to the target, not a move, because the panel goes on showing this file
        // afterwards.
        drag->exec(Qt::CopyAction);
    }

private:
    std::function<QString()> m_file;
    // Where the left button last went down, in the row's own coordinates; mouseMoveEvent()
    // measures the drag distance from it.
    QPoint m_pressAt;
};

QPushButton *smallButton(const QString &text, QWidget *parent, bool prominent = false)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(scaledFont(button->font(), 11));
    // Within a dialog, the default button is the one Enter presses.
    if (prominent)
        button->setDefault(true);
    return button;
}

} // namespace

// Makes the logic from the inputs and delegates to the constructor that takes one ready made; the
// panel owns the logic either way.
RecorderPanel::RecorderPanel(Inputs inputs, RecordingPreferences &preferences, QWidget *parent)
    : RecorderPanel(std::make_unique<RecorderPanelLogic>(std::move(inputs), preferences), parent)
{
}

RecorderPanel::RecorderPanel(std::unique_ptr<RecorderPanelLogic> logic, QWidget *parent)
    : QDialog(parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("recorderPanel"));
    setWindowTitle(QStringLiteral("Gravador"));
    // Only the width is fixed. The height is left free, as it follows the screen being shown.
    setFixedWidth(kPanelWidth);
    // Must come before the connections and the first refresh(): refresh() uses the widgets created
    // here without testing them for null.
    build();
    connect(m_logic.get(), &RecorderPanelLogic::changed, this, &RecorderPanel::refresh);
    connect(&m_logic->controller(), &MediaRecorderController::metersChanged, this, &RecorderPanel::refreshMeters);
    // The signals report later changes only, so the starting state has to be written once by hand.
    refresh();
}

RecorderPanel::~RecorderPanel() = default;

// Opens the panel as a window-modal sheet and returns at once, without waiting for it to close.
// The panel deletes itself on closing, so a caller that keeps the returned pointer longer needs a
// QPointer.
RecorderPanel *RecorderPanel::present(Inputs inputs, RecordingPreferences &preferences, QWidget *parent)
{
    // The sheet closes itself; the presenter hears of it once it has closed.
    std::function<void()> presenterClose = std::move(inputs.onClose);
    // The logic receives its close callback while the panel is still being constructed, so the
    // callback cannot capture the panel itself. It captures this shared holder, which is filled
    // right after construction. Until then, and again once the panel is deleted, the QPointer
    // inside is null and the callback does nothing.
    auto holder = std::make_shared<QPointer<RecorderPanel>>();
    inputs.onClose = [holder] {
        if (*holder)
            (*holder)->close();
    };
    auto *panel = new RecorderPanel(std::move(inputs), preferences, parent);
    *holder = panel;
    // Calling an empty std::function throws, so the connection is made only when the presenter
    // gave a callback. Listening to finished covers the closes that do not start in the logic too,
    // such as Escape.
    if (presenterClose)
        connect(panel, &QDialog::finished, panel, [presenterClose] { presenterClose(); });
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->open();
    return panel;
}

void RecorderPanel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A widget can get several show events in its life, and the flag limits loading to the first.
    // It is set before load() so that a show event arising during the call cannot start a second
    // one.
    if (!m_loaded) {
        m_loaded = true;
        m_logic->load();
    }
}

void RecorderPanel::reject()
{
    // Escape or the window's own close: the same as the header's close button.
    if (m_logic->controller().state().isBusy())
        m_logic->controller().cancel();
    QDialog::reject();
}

void RecorderPanel::build()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The window role is the one the automatic background fill paints with.
    palette.setColor(QPalette::Window, OrvTheme::bg());
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    m_headerIcon = new QLabel(header);
    m_headerIcon->setObjectName(QStringLiteral("headerIcon"));
    headerRow->addWidget(m_headerIcon);
    auto *title = new QLabel(QStringLiteral("Gravador"), header);
    title->setFont(scaledFont(title->font(), 14, QFont::DemiBold));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setFixedSize(24, 24);
    close->setIcon(symbolIcon(QStringLiteral("xmark"), OrvTheme::textSecondary()));
    close->setIconSize(QSize(11, 11));
    connect(close, &QToolButton::clicked, this, [this] { m_logic->closeFlow(); });
    headerRow->addWidget(close);
    column->addWidget(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(OrvTheme::border())));
    column->addWidget(divider);

    // One screen shows at a time and the sheet is as tall as that screen: the others
    // are hidden, so they take no room (a stacked widget keeps the tallest one's height,
    // the setup's, under the short finished screen).
    m_pages = {buildSetup(), buildLive(), buildFinished()};
    // The list's order is a contract: refresh() shows the page whose index equals the numeric
    // value of the logic's current Screen. A page added or moved here needs the same change in
    // that enum.
    for (QWidget *page : m_pages)
        column->addWidget(page);
}

// Creates the setup widgets with their fixed texts and connections only. Which of them show, what
// the pickers hold and how the start button looks is decided in refresh(), so several widgets that
// exclude each other are created here side by side.
QWidget *RecorderPanel::buildSetup()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("setupScreen"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    auto *modes = new QVBoxLayout;
    modes->setSpacing(4);
    modes->addWidget(caption(QStringLiteral("Modo"), page));
    // One button for each mode, appended in the order of allCases(); refresh() walks the same list
    // and pairs button and mode by index, so the two orders must stay equal.
    for (const RecordingMode mode : allCases<RecordingMode>()) {
        auto *button = new QToolButton(page);
        button->setObjectName(toRaw(mode));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setText(RecordingModes::label(mode));
        button->setFont(scaledFont(button->font(), 12));
        button->setAutoRaise(true);
        // The buttons belong to no exclusive group; refresh() sets each one's checked state by
        // comparing its mode with the selected one.
        button->setCheckable(true);
        button->setIconSize(QSize(14, 14));
        connect(button, &QToolButton::clicked, this, [this, mode] { m_logic->setSelectedMode(mode); });
        modes->addWidget(button);
        m_modeButtons.append(button);
    }
    m_systemNote = note(QStringLiteral("O áudio do sistema inclui os sons deste app."), page);
    modes->addWidget(m_systemNote);
    column->addLayout(modes);

    // The caption, the notes and the picker share one container, so that refresh() can hide the
    // whole section with a single call and it takes no room.
    m_micSection = new QWidget(page);
    auto *mic = new QVBoxLayout(m_micSection);
    mic->setContentsMargins(0, 0, 0, 0);
    mic->setSpacing(6);
    mic->addWidget(caption(QStringLiteral("Microfone"), m_micSection));
    m_noMic = note(QStringLiteral("Nenhum microfone encontrado"), m_micSection);
    mic->addWidget(m_noMic);
    m_micPicker = new QComboBox(m_micSection);
    m_micPicker->setObjectName(QStringLiteral("micPicker"));
    // activated is emitted for a choice made by the user, not for changes made in code. That
    // matters because refresh() empties and refills this picker: with currentIndexChanged, each
    // refill would write a selection back into the logic.
    connect(m_micPicker, &QComboBox::activated, this, [this](int index) {
        m_logic->setSelectedMicID(m_micPicker->itemData(index).toString());
    });
    mic->addWidget(m_micPicker);
    m_micFallback = note(QStringLiteral("O microfone lembrado não está conectado: será usada a entrada padrão."),
                         m_micSection, OrvTheme::orange());
    mic->addWidget(m_micFallback);
    column->addWidget(m_micSection);

    m_displaySection = new QWidget(page);
    auto *display = new QVBoxLayout(m_displaySection);
    display->setContentsMargins(0, 0, 0, 0);
    display->setSpacing(6);
    display->addWidget(caption(QStringLiteral("Tela"), m_displaySection));
    m_noDisplay = note(QStringLiteral("Nenhum display detectado (verifique a permissão de Gravação de Tela)"),
                       m_displaySection);
    display->addWidget(m_noDisplay);
    m_displayPicker = new QComboBox(m_displaySection);
    // Uses activated for the same reason as the microphone picker. The item's data is the
    // display's numeric id, so it is read back as an unsigned integer.
    connect(m_displayPicker, &QComboBox::activated, this, [this](int index) {
        m_logic->setSelectedDisplayID(m_displayPicker->itemData(index).toUInt());
    });
    display->addWidget(m_displayPicker);
    column->addWidget(m_displaySection);

    auto *output = new QVBoxLayout;
    output->setSpacing(6);
    // This note and the folder row below are alternatives: refresh() shows the note when the
    // destination is asked for after recording, and the folder row otherwise.
    m_pendingNote = new QWidget(page);
    auto *pendingRow = new QHBoxLayout(m_pendingNote);
    pendingRow->setContentsMargins(0, 4, 0, 4);
    pendingRow->setSpacing(6);
    pendingRow->addWidget(iconLabel(QStringLiteral("tray.and.arrow.down"), 11, OrvTheme::textSecondary(), page));
    pendingRow->addWidget(note(QStringLiteral("A pasta de destino será escolhida ao parar a gravação."), page), 1);
    output->addWidget(m_pendingNote);
    m_folderRow = new QWidget(page);
    auto *folderColumn = new QVBoxLayout(m_folderRow);
    folderColumn->setContentsMargins(0, 0, 0, 0);
    folderColumn->setSpacing(6);
    folderColumn->addWidget(caption(QStringLiteral("Pasta de saída"), m_folderRow));
    auto *folderLine = new QHBoxLayout;
    folderLine->setSpacing(6);
    // Eliding in the middle keeps both ends of a long path readable: where it starts and the
    // folder it leads to.
    m_folderPath = new ElidedLabel(QString(), Qt::ElideMiddle, 1, m_folderRow);
    m_folderPath->setObjectName(QStringLiteral("folderPath"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    m_folderPath->setFont(mono);
    m_folderPath->setContentsMargins(8, 5, 8, 5);
    m_folderPath->setAutoFillBackground(true);
    QPalette pathPalette = m_folderPath->palette();
    pathPalette.setColor(QPalette::Window, withAlpha(OrvTheme::surface(), 0.6));
    m_folderPath->setPalette(pathPalette);
    folderLine->addWidget(m_folderPath, 1);
    auto *choose = smallButton(QStringLiteral("Escolher..."), m_folderRow);
    connect(choose, &QPushButton::clicked, this, &RecorderPanel::chooseFolder);
    folderLine->addWidget(choose);
    folderColumn->addLayout(folderLine);
    output->addWidget(m_folderRow);
    auto *nameCaption = caption(QStringLiteral("Nome do arquivo"), page);
    nameCaption->setContentsMargins(0, 4, 0, 0);
    output->addWidget(nameCaption);
    m_baseName = new QLineEdit(page);
    m_baseName->setObjectName(QStringLiteral("baseName"));
    m_baseName->setPlaceholderText(QStringLiteral("recording-..."));
    m_baseName->setFont(scaledFont(m_baseName->font(), 11));
    // textEdited reports typing only, unlike textChanged, so the setText() in refresh() is not
    // sent back to the logic as if the user had edited the name.
    connect(m_baseName, &QLineEdit::textEdited, this, [this](const QString &text) { m_logic->setFileBaseName(text); });
    output->addWidget(m_baseName);
    column->addLayout(output);

    m_advisory = new QFrame(page);
    m_advisory->setObjectName(QStringLiteral("advisoryBanner"));
    // The selector by object name keeps the border and background on this frame. A sheet without a
    // selector would also apply to the labels inside it and draw a box around each.
    m_advisory->setStyleSheet(QStringLiteral("#advisoryBanner { background: %1; border: 0.5px solid %2; border-radius: 4px; }")
                                  .arg(colorName(withAlpha(OrvTheme::orange(), 0.08)),
                                       colorName(withAlpha(OrvTheme::orange(), 0.4))));
    auto *advisoryRow = new QHBoxLayout(m_advisory);
    advisoryRow->setContentsMargins(8, 8, 8, 8);
    advisoryRow->setSpacing(8);
    // Aligned to the top so that the icon stays beside the heading when the message below it wraps
    // over several lines.
    advisoryRow->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), 13, OrvTheme::orange(), page), 0,
                           Qt::AlignTop);
    auto *advisoryColumn = new QVBoxLayout;
    advisoryColumn->setSpacing(4);
    auto *attention = new QLabel(QStringLiteral("Atenção"), m_advisory);
    attention->setFont(scaledFont(attention->font(), 11, QFont::DemiBold));
    OrvTheme::setTextColor(attention, OrvTheme::orange());
    advisoryColumn->addWidget(attention);
    m_advisoryText = note(QString(), m_advisory, OrvTheme::textPrimary());
    m_advisoryText->setObjectName(QStringLiteral("advisoryText"));
    advisoryColumn->addWidget(m_advisoryText);
    advisoryRow->addLayout(advisoryColumn, 1);
    column->addWidget(m_advisory);

    m_setupError = note(QString(), page, OrvTheme::orange());
    m_setupError->setObjectName(QStringLiteral("setupError"));
    column->addWidget(m_setupError);

    // Created without text or colour: the label, the tint and whether it can be pressed all depend
    // on the logic and are set in refresh().
    m_startButton = new QPushButton(page);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_startButton->setIcon(symbolIcon(QStringLiteral("record.circle.fill"), Qt::white));
    m_startButton->setFont(scaledFont(m_startButton->font(), 13, QFont::DemiBold));
    m_startButton->setFlat(true);
    connect(m_startButton, &QPushButton::clicked, this, [this] { m_logic->startRecording(); });
    column->addWidget(m_startButton);
    column->addStretch(1);
    return page;
}

QWidget *RecorderPanel::buildLive()
{
    // As with the setup screen, this is built once and stays hidden until the logic reports the
    // live screen; the clock and the meters show their zero values until the first refresh.
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("liveScreen"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    auto *status = new QHBoxLayout;
    status->setSpacing(10);
    m_dot = new QWidget(page);
    // Ten by ten, to go with the 5px corner radius set in refresh(), which makes the square a
    // circle.
    m_dot->setFixedSize(10, 10);
    status->addWidget(m_dot);
    m_elapsed = new QLabel(QStringLiteral("00:00"), page);
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    // With a fixed-width font the digits do not shift sideways as the time runs.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(24);
    mono.setWeight(QFont::DemiBold);
    m_elapsed->setFont(mono);
    status->addWidget(m_elapsed);
    status->addStretch(1);
    m_liveMode = note(QString(), page);
    // note() turns wrapping on. Here the label shares a row with a stretch and could be squeezed
    // into several lines, so it is turned off again.
    m_liveMode->setWordWrap(false);
    status->addWidget(m_liveMode);
    column->addLayout(status);

    // Stored through a more general pointer type; refreshMeters() casts it back, so whatever is
    // created here and for the system meter must remain a LevelMeter.
    m_micMeter = new LevelMeter(QStringLiteral("Microfone"), QColor(0x0a, 0x84, 0xff), page);
    m_micMeter->setObjectName(QStringLiteral("micMeter"));
    column->addWidget(m_micMeter);
    m_systemMeter = new LevelMeter(QStringLiteral("Sistema"), QColor(0x30, 0xd1, 0x58), page);
    m_systemMeter->setObjectName(QStringLiteral("systemMeter"));
    column->addWidget(m_systemMeter);

    m_screenNote = new QWidget(page);
    auto *noteRow = new QHBoxLayout(m_screenNote);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->addWidget(iconLabel(QStringLiteral("rectangle.dashed.badge.record"), 11, OrvTheme::textSecondary(), page));
    noteRow->addWidget(note(QStringLiteral("Gravando tela..."), page), 1);
    column->addWidget(m_screenNote);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), page);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 6px; padding: 8px; }")
                              .arg(colorName(OrvTheme::surface())));
    connect(cancel, &QPushButton::clicked, this, [this] { m_logic->cancelRecording(); });
    buttons->addWidget(cancel, 1);
    m_stopButton = new QPushButton(QStringLiteral("Parar e Salvar"), page);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setIcon(symbolIcon(QStringLiteral("stop.fill"), Qt::white));
    m_stopButton->setFont(scaledFont(m_stopButton->font(), 12, QFont::DemiBold));
    // Once a style sheet sets the background, the native greyed look is gone, so the disabled
    // state needs its own rule: the same red at 0.4 alpha.
    m_stopButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                               "border-radius: 6px; padding: 8px; } QPushButton:disabled { "
                                               "background: %2; }")
                                    .arg(colorName(OrvTheme::red()), colorName(withAlpha(OrvTheme::red(), 0.4))));
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_logic->stopRecording(); });
    buttons->addWidget(m_stopButton, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    return page;
}

QWidget *RecorderPanel::buildFinished()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("finishedScreen"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    // The file is looked up through the logic at drag time, so this one row serves a recording
    // still in its temporary place as well as one already saved.
    auto *head = new FileDragRow([this] { return m_logic->shownFile(); }, page);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(10);
    m_finishedIcon = new QLabel(head);
    headRow->addWidget(m_finishedIcon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_finishedTitle = new QLabel(head);
    m_finishedTitle->setObjectName(QStringLiteral("finishedTitle"));
    m_finishedTitle->setFont(scaledFont(m_finishedTitle->font(), 13, QFont::DemiBold));
    titles->addWidget(m_finishedTitle);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    m_finishedName = new ElidedLabel(QString(), Qt::ElideMiddle, 1, head);
    m_finishedName->setObjectName(QStringLiteral("finishedName"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    m_finishedName->setFont(mono);
    OrvTheme::setTextColor(m_finishedName, OrvTheme::textSecondary());
    nameRow->addWidget(m_finishedName, 1);
    auto *dragHint = iconLabel(QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"), 9,
                               withAlpha(OrvTheme::textSecondary(), 0.6), head);
    dragHint->setToolTip(QStringLiteral("Arraste o nome do arquivo para outro app (gerenciador de arquivos, e-mail, chat etc.)"));
    nameRow->addWidget(dragHint);
    titles->addLayout(nameRow);
    headRow->addLayout(titles, 1);
    column->addWidget(head);

    // Holds the choices for a recording that has no destination yet. It and the saved row below
    // take turns in refresh(), so their buttons are not on screen together.
    m_pendingBlock = new QWidget(page);
    auto *pending = new QVBoxLayout(m_pendingBlock);
    pending->setContentsMargins(0, 0, 0, 0);
    pending->setSpacing(14);
    pending->addWidget(note(QStringLiteral("Sua gravação está pronta em uma pasta temporária. Escolha onde deseja "
                                           "arquivá-la."),
                            m_pendingBlock));
    auto *pendingButtons = new QHBoxLayout;
    auto *saveAs = smallButton(QStringLiteral("Salvar Como..."), m_pendingBlock, true);
    saveAs->setObjectName(QStringLiteral("saveAsButton"));
    saveAs->setIcon(symbolIcon(QStringLiteral("folder")));
    connect(saveAs, &QPushButton::clicked, this, [this] { m_logic->saveAs(); });
    pendingButtons->addWidget(saveAs);
    auto *discard = smallButton(QStringLiteral("Descartar"), m_pendingBlock);
    discard->setObjectName(QStringLiteral("discardButton"));
    connect(discard, &QPushButton::clicked, this, [this] { m_logic->discard(); });
    pendingButtons->addWidget(discard);
    pendingButtons->addStretch(1);
    pending->addLayout(pendingButtons);
    column->addWidget(m_pendingBlock);

    m_savedRow = new QWidget(page);
    auto *saved = new QHBoxLayout(m_savedRow);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(8);
    auto *reveal = smallButton(QStringLiteral("Mostrar no gerenciador de arquivos"), m_savedRow);
    connect(reveal, &QPushButton::clicked, this, [this] { m_logic->revealShownFile(); });
    saved->addWidget(reveal);
    // Shown only when the logic offers transcription, which refresh() checks apart from the
    // visibility of the row around it.
    m_transcribeButton = smallButton(QStringLiteral("Transcrever Agora"), m_savedRow, true);
    m_transcribeButton->setObjectName(QStringLiteral("transcribeButton"));
    m_transcribeButton->setIcon(symbolIcon(QStringLiteral("text.bubble")));
    connect(m_transcribeButton, &QPushButton::clicked, this, [this] { m_logic->transcribeNow(); });
    saved->addWidget(m_transcribeButton);
    saved->addStretch(1);
    auto *again = smallButton(QStringLiteral("Nova Gravação"), m_savedRow);
    again->setObjectName(QStringLiteral("newRecordingButton"));
    connect(again, &QPushButton::clicked, this, [this] { m_logic->newRecording(); });
    saved->addWidget(again);
    auto *closeButton = smallButton(QStringLiteral("Fechar"), m_savedRow);
    connect(closeButton, &QPushButton::clicked, this, [this] { m_logic->close(); });
    saved->addWidget(closeButton);
    column->addWidget(m_savedRow);

    m_finishedError = note(QString(), page, OrvTheme::orange());
    m_finishedError->setObjectName(QStringLiteral("finishedError"));
    column->addWidget(m_finishedError);
    column->addStretch(1);
    return page;
}

// Writes the whole state into the widgets instead of tracking what changed, so it can run after
// any change in the logic. The setup and live widgets are updated even while their screens are
// hidden; the finished ones only while theirs is shown. It ends by fitting the window to the
// visible screen.
void RecorderPanel::refresh()
{
    RecorderPanelLogic &logic = *m_logic;
    const RecorderState &state = logic.controller().state();
    const bool recording = logic.headerRecording();
    m_headerIcon->setPixmap(symbolPixmap(recording ? QStringLiteral("record.circle.fill") : QStringLiteral("record.circle"),
                                         16, recording ? OrvTheme::red() : OrvTheme::accent(), devicePixelRatioF()));
    // Keeps the state readable on the label as a property, since the pixmap alone does not tell
    // which symbol it holds.
    m_headerIcon->setProperty("recording", recording);

    const RecorderPanelLogic::Screen screen = logic.screen();
    for (qsizetype i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setVisible(i == qsizetype(screen));

    // ---- setup
    const auto modes = allCases<RecordingMode>();
    // Index i stands for the same mode in both lists because buildSetup() filled the buttons from
    // allCases() too.
    for (qsizetype i = 0; i < m_modeButtons.size(); ++i) {
        const bool selected = modes[std::size_t(i)] == logic.selectedMode();
        QToolButton *button = m_modeButtons.at(i);
        button->setChecked(selected);
        button->setIcon(symbolIcon(RecordingModes::symbol(modes[std::size_t(i)]),
                                   selected ? OrvTheme::accent() : OrvTheme::textSecondary()));
        button->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 6px 8px; border: none; "
                                             "border-radius: 4px; background: %1; }")
                                  .arg(selected ? colorName(withAlpha(OrvTheme::accent(), 0.1))
                                                : QStringLiteral("transparent")));
    }
    m_systemNote->setVisible(RecordingModes::usesSystemAudio(logic.selectedMode()));
    m_micSection->setVisible(logic.showsMicSection());
    m_noMic->setVisible(logic.availableMics().isEmpty());
    m_micPicker->setVisible(!logic.availableMics().isEmpty());
    // Refilled from scratch each time, so devices that came or went need no separate handling. The
    // selection is lost with the items and is put back below.
    m_micPicker->clear();
    for (const AudioInputDevice &device : logic.availableMics())
        m_micPicker->addItem(RecorderPanelLogic::micLabel(device), device.id);
    // findData() gives -1 for an id that is not among the items, which leaves the picker with no
    // selection. When the logic has no id at all, the first item is shown, or none if the list is
    // empty.
    if (const std::optional<QString> mic = logic.selectedMicID())
        m_micPicker->setCurrentIndex(m_micPicker->findData(*mic));
    else
        m_micPicker->setCurrentIndex(m_micPicker->count() > 0 ? 0 : -1);
    m_micFallback->setVisible(logic.microphoneFallsBack());
    m_displaySection->setVisible(logic.showsDisplaySection());
    m_noDisplay->setVisible(logic.availableDisplays().isEmpty());
    m_displayPicker->setVisible(!logic.availableDisplays().isEmpty());
    m_displayPicker->clear();
    for (const ScreenRecorder::DisplayChoice &display : logic.availableDisplays())
        m_displayPicker->addItem(display.name, display.id);
    // Without a chosen id the index stays as the refill left it: a combo box that was empty
    // selects the first item added to it.
    if (const std::optional<quint32> display = logic.selectedDisplayID())
        m_displayPicker->setCurrentIndex(m_displayPicker->findData(*display));
    const bool pendingFlow = logic.inputs().askDestinationAfterRecording;
    m_pendingNote->setVisible(pendingFlow);
    m_folderRow->setVisible(!pendingFlow);
    m_folderPath->setFullText(logic.outputDirectory().value_or(QStringLiteral("(escolha uma pasta)")));
    // setText() puts the cursor at the end. Writing only a text that differs keeps the cursor in
    // place when a refresh follows the user's typing in the middle of the name.
    if (m_baseName->text() != logic.fileBaseName())
        m_baseName->setText(logic.fileBaseName());
    m_advisory->setVisible(logic.advisoryMessage().has_value());
    m_advisoryText->setText(logic.advisoryMessage().value_or(QString()));
    const std::optional<QString> error = logic.shownError();
    m_setupError->setVisible(error.has_value());
    m_setupError->setText(error ? QStringLiteral("⚠ ") + *error : QString());
    m_startButton->setText(logic.startButtonText());
    // The start button is also blocked while the controller prepares, whatever canStart() says, so
    // a second click cannot ask for another start in that time.
    const bool preparing = state.kind == RecorderState::Kind::preparing;
    m_startButton->setEnabled(logic.canStart() && !preparing);
    // Grey is the fallback: it stays for any tint of the logic other than red and orange.
    QColor tint = withAlpha(QColor(Qt::gray), 0.4);
    if (logic.startButtonTint() == RecorderPanelLogic::StartTint::red)
        tint = OrvTheme::red();
    else if (logic.startButtonTint() == RecorderPanelLogic::StartTint::orange)
        tint = OrvTheme::orange();
    m_startButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                "border-radius: 6px; padding: 9px; }")
                                     .arg(colorName(tint)));

    // ---- live
    m_dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;")
                             .arg(colorName(withAlpha(OrvTheme::red(), recording ? 1.0 : 0.5))));
    m_liveMode->setText(RecordingModes::label(logic.selectedMode()));
    m_micMeter->setVisible(logic.showsMicMeter());
    m_systemMeter->setVisible(logic.showsSystemMeter());
    m_screenNote->setVisible(logic.showsScreenNote());
    // Stopping is possible only in the recording state. While the controller is still preparing,
    // the button is visible but disabled; cancelling is not restricted in this way.
    m_stopButton->setEnabled(state.kind == RecorderState::Kind::recording);
    // Brings the clock and the bars up to date with the rest of the panel, instead of leaving old
    // values until the next metersChanged.
    refreshMeters();

    // ---- finished
    if (screen == RecorderPanelLogic::Screen::finished) {
        // A pending recording still waits for a place to be stored. The flag picks the icon, the
        // title and which of the two button groups shows, so the three always agree.
        const bool pending = logic.isPending();
        m_finishedIcon->setPixmap(symbolPixmap(pending ? QStringLiteral("tray.and.arrow.down.fill")
                                                       : QStringLiteral("checkmark.circle.fill"),
                                               18, pending ? OrvTheme::accent() : OrvTheme::green(),
                                               devicePixelRatioF()));
        m_finishedTitle->setText(pending ? QStringLiteral("Onde deseja salvar?") : QStringLiteral("Gravação concluída"));
        // The label shows the bare file name, although the logic's value may carry a whole path; a
        // drag still uses the value in full.
        m_finishedName->setFullText(QFileInfo(logic.shownFile()).fileName());
        m_pendingBlock->setVisible(pending);
        m_savedRow->setVisible(!pending);
        m_transcribeButton->setVisible(logic.offersTranscription());
        // Shows errorMessage(), while the setup screen shows shownError(); the two come from
        // different calls of the logic and are not interchangeable.
        m_finishedError->setVisible(logic.errorMessage().has_value());
        m_finishedError->setText(logic.errorMessage().value_or(QString()));
    }
    // Resizes at once with what the layouts know now; the queued fit that follows corrects the
    // height after they have settled.
    adjustSize();
    fitToScreenSoon();
}

void RecorderPanel::fitToScreenSoon()
{
    // Several refreshes in one turn of the event loop share a single queued fit.
    if (m_fitPending)
        return;
    // Stays set until the queued call has run. The panel is that call's context object, so Qt
    // drops the call if the panel is destroyed first.
    m_fitPending = true;
    // On the next turn, once the screens' own layouts have taken in what was shown and
    // hidden; the window's minimum is its layout's as last activated, so that comes
    // first, or the sheet could not shrink to a shorter screen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the resize, so that a refresh triggered by it can queue a fit of its
            // own.
            m_fitPending = false;
            layout()->activate();
            adjustSize();
        },
        Qt::QueuedConnection);
}

// Kept apart from refresh() so that a new level does not refill the pickers, rebuild style sheets
// and resize the window. refresh() calls it as well, which leaves one place where these three
// widgets are written.
void RecorderPanel::refreshMeters()
{
    const MediaRecorderController &controller = m_logic->controller();
    m_elapsed->setText(RecorderPanelLogic::formattedElapsed(controller.elapsed()));
    // The casts are valid only because buildLive() creates both widgets as LevelMeter. That class
    // has no Q_OBJECT macro, so qobject_cast, which would check the type, is not available for it.
    static_cast<LevelMeter *>(m_micMeter)->setValue(controller.levelMic());
    static_cast<LevelMeter *>(m_systemMeter)->setValue(controller.levelSystem());
}

// Asks for an output folder, starting from the current one, and hands the answer to the logic. The
// path label is not touched here; refresh() writes it from the logic.
void RecorderPanel::chooseFolder()
{
    OrvFilePickerRequest request;
    request.purpose = OrvFilePickerRequest::Purpose::openDirectories;
    request.title = QStringLiteral("Escolha a pasta de saída");
    request.prompt = QStringLiteral("Escolher");
    request.initialDirectory = m_logic->outputDirectory();
    request.canCreateDirectories = true;
    // The picker is supplied through the inputs and may be null, in which case the button does
    // nothing.
    FilePicking *picker = m_logic->inputs().picker;
    if (!picker)
        return;
    // No value back means no folder was picked, and the former one stays in force.
    if (const std::optional<QString> folder = picker->runForOne(request, this))
        m_logic->setOutputDirectory(*folder);
}

} // namespace orv

#include "moc_RecorderPanel.cpp"
