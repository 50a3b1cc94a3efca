/*
 * Draws up to three stacked bars: batches that can be recovered, the running batch, and the last
 * report or the outcome of an undo. rebuild() does all the drawing: it drops the old bars, asks
 * the logic for the state, and hides the panel when there is nothing to show. It runs when the
 * operation center or the execution log reports a change, and after the panel's own changes. An
 * undo runs on a worker thread and comes back to the GUI thread to mark its steps, close the
 * report and leave a message.
 */
#include "ui/explorer/FileOperationsPanel.h"

#include "files/FileOperationCenter.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/FileOperationUndo.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

// One bar of the strip: its own background and a hairline along its bottom edge.
class Bar final : public QWidget {
public:
    Bar(const QColor &background, QWidget *parent) : QWidget(parent), m_background(background) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_background);
        // Half a logical pixel at the bottom, painted over the background, which can itself be
        // translucent.
        p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), withAlpha(OrvTheme::border(), 0.5));
    }

private:
    QColor m_background;
};

QPushButton *flatButton(const QString &text, QWidget *parent, bool medium = false)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(scaledFont(button->font(), 11, medium ? QFont::Medium : QFont::Normal));
    return button;
}

QLabel *symbolLabel(const QString &symbol, const QColor &tint, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The pixmap is made for the parent's pixel ratio at this moment, so that the symbol stays
    // sharp on a scaled screen.
    label->setPixmap(symbolPixmap(symbol, 12, tint, parent->devicePixelRatioF()));
    return label;
}

} // namespace

FileOperationsPanel::FileOperationsPanel(FileOperationCenter &center, ExecutionLogStore &log,
                                         RollbackStore &rollback, QWidget *parent)
    : QWidget(parent), m_center(center), m_log(log), m_rollback(rollback)
{
    setObjectName(QStringLiteral("fileOperationsPanel"));
    m_bars = new QVBoxLayout(this);
    m_bars->setContentsMargins(0, 0, 0, 0);
    m_bars->setSpacing(0);
    // A change in the center makes the message of an earlier undo stale, so it is dropped before
    // drawing. Code that wants to show a message must therefore set it after any call that can
    // raise this signal.
    connect(&m_center, &FileOperationCenter::stateChanged, this, [this] {
        m_undoMessage.clear();
        rebuild();
    });
    // The log decides whether the undo button appears, because the steps are looked up at each
    // rebuild. Unlike a change in the center, a change here keeps the undo message.
    connect(&m_log, &ExecutionLogStore::stepsChanged, this, &FileOperationsPanel::rebuild);
    rebuild();
}

FileOperationsPanel::~FileOperationsPanel() = default;

// Builds the strip from nothing each time, so the bars hold no state of their own: what must
// survive lives in m_logic, m_undoMessage and m_undoing.
void FileOperationsPanel::rebuild()
{
    while (QLayoutItem *item = m_bars->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const FileOperationsPanelState s = m_logic.state(m_center);
    const QFont main = scaledFont(font(), 11);
    const QFont secondary = scaledFont(font(), 10);

    if (!s.recovery.isEmpty()) {
        auto *bar = new Bar(withAlpha(OrvTheme::orange(), 0.08), this);
        bar->setObjectName(QStringLiteral("recoveryBar"));
        auto *rows = new QVBoxLayout(bar);
        rows->setContentsMargins(10, 5, 10, 5);
        rows->setSpacing(4);
        // One line per batch in a shared bar; each button carries its own batch id by value, as
        // the row belongs to a state that is gone when the click comes.
        for (const auto &row : s.recovery) {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(symbolLabel(QStringLiteral("clock.arrow.circlepath"), OrvTheme::orange(), bar));
            auto *text = new ElidedLabel(row.text, Qt::ElideMiddle, 1, bar);
            text->setFont(main);
            line->addWidget(text, 1);
            QPushButton *resume = flatButton(QStringLiteral("Retomar"), bar, true);
            connect(resume, &QPushButton::clicked, this, [this, id = row.batchId] { m_center.resumeRecovered(id); });
            line->addWidget(resume);
            QPushButton *discard = flatButton(QStringLiteral("Descartar"), bar);
            connect(discard, &QPushButton::clicked, this, [this, id = row.batchId] { m_center.discardRecovered(id); });
            line->addWidget(discard);
            rows->addLayout(line);
        }
        m_bars->addWidget(bar);
    }

    if (s.active) {
        auto *bar = new Bar(withAlpha(OrvTheme::surface(), 0.9), this);
        bar->setObjectName(QStringLiteral("activeBar"));
        auto *line = new QHBoxLayout(bar);
        line->setContentsMargins(10, 5, 10, 5);
        line->setSpacing(10);
        auto *progress = new QProgressBar(bar);
        progress->setFixedWidth(120);
        progress->setRange(0, 1000);
        // The fraction is scaled to the 0 to 1000 range and cut to a whole number: 0.4567 becomes
        // 456.
        progress->setValue(int(s.active->progress * 1000));
        progress->setTextVisible(false);
        line->addWidget(progress);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *title = new QLabel(s.active->title, bar);
        title->setTextFormat(Qt::PlainText);
        title->setFont(scaledFont(font(), 11, QFont::Medium));
        texts->addWidget(title);
        // The name is optional, and without it the title stands alone. A long one is shortened in
        // the middle, which keeps both its beginning and its extension readable.
        if (s.active->currentItemName) {
            auto *current = new ElidedLabel(*s.active->currentItemName, Qt::ElideMiddle, 1, bar);
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPointSizeF(secondary.pointSizeF());
            current->setFont(mono);
            OrvTheme::setTextColor(current, OrvTheme::textSecondary());
            texts->addWidget(current);
        }
        line->addLayout(texts, 1);
        if (s.active->queueText) {
            auto *queue = new QLabel(*s.active->queueText, bar);
            queue->setFont(secondary);
            OrvTheme::setTextColor(queue, OrvTheme::textSecondary());
            line->addWidget(queue);
        }
        QPushButton *cancel = flatButton(QStringLiteral("Cancelar"), bar);
        connect(cancel, &QPushButton::clicked, this, [this] { m_center.cancelActiveBatch(); });
        line->addWidget(cancel);
        m_bars->addWidget(bar);
    }

    // One bar serves two cases. A report takes precedence; the undo message is shown only when
    // there is none, which is why undoLastBatch() closes the report first.
    if (s.report || !m_undoMessage.isEmpty()) {
        // Without a report the colour comes from the message text: FileOperationUndo::summary()
        // adds "falhou" exactly when there are failures. Changing that word there would turn a
        // partly failed undo green here.
        const bool good = s.report ? s.report->allGood : !m_undoMessage.contains(QStringLiteral("falhou"));
        auto *bar = new Bar(withAlpha(good ? OrvTheme::green() : OrvTheme::orange(), 0.07), this);
        bar->setObjectName(QStringLiteral("reportBar"));
        auto *column = new QVBoxLayout(bar);
        column->setContentsMargins(10, 5, 10, 5);
        column->setSpacing(4);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(symbolLabel(good ? QStringLiteral("checkmark.circle.fill")
                                         : QStringLiteral("exclamationmark.triangle.fill"),
                                    good ? OrvTheme::green() : OrvTheme::orange(), bar));
        auto *summary = new QLabel(s.report ? s.report->summary : m_undoMessage, bar);
        summary->setObjectName(QStringLiteral("reportSummary"));
        summary->setTextFormat(Qt::PlainText);
        summary->setFont(main);
        line->addWidget(summary, 1);
        if (s.report) {
            const auto report = m_center.lastReport();
            // Offered only while no undo is running and the log still holds completed steps with a
            // rollback for this batch. The report's id is also the key under which those steps
            // were logged.
            if (report && !m_undoing && !FileOperationUndo::undoableSteps(m_log, report->id).isEmpty()) {
                QPushButton *undo = flatButton(QStringLiteral("Desfazer"), bar, true);
                undo->setObjectName(QStringLiteral("undoButton"));
                undo->setIcon(symbolIcon(QStringLiteral("arrow.uturn.backward"), OrvTheme::orange()));
                connect(undo, &QPushButton::clicked, this, &FileOperationsPanel::undoLastBatch);
                line->addWidget(undo);
            }
            // The button toggles a flag kept in m_logic, so the next state can carry different
            // failureLines and the rebuild shows or hides them.
            if (s.report->failuresButton) {
                QPushButton *failures = flatButton(*s.report->failuresButton, bar);
                connect(failures, &QPushButton::clicked, this, [this] {
                    m_logic.toggleFailures();
                    rebuild();
                });
                line->addWidget(failures);
            }
        }
        auto *close = new QToolButton(bar);
        close->setObjectName(QStringLiteral("reportClose"));
        close->setAutoRaise(true);
        close->setIcon(symbolIcon(QStringLiteral("xmark"), OrvTheme::textSecondary()));
        close->setIconSize(QSize(9, 9));
        close->setAccessibleName(QStringLiteral("Fechar relatório"));
        // The message is cleared in both cases, or it would reappear once the report is gone. With
        // a report, closing goes through the logic and the center; with only a message the center
        // has nothing to close, so the panel redraws itself.
        connect(close, &QToolButton::clicked, this, [this] {
            m_undoMessage.clear();
            if (m_center.lastReport())
                m_logic.closeReport(m_center);
            else
                rebuild();
        });
        line->addWidget(close);
        column->addLayout(line);
        if (s.report) {
            // Follows the logic's choice: an empty list adds nothing below the summary.
            for (const QString &failure : s.report->failureLines) {
                auto *text = new QLabel(failure, bar);
                text->setTextFormat(Qt::PlainText);
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                mono.setPointSizeF(secondary.pointSizeF());
                text->setFont(mono);
                OrvTheme::setTextColor(text, OrvTheme::textSecondary());
                column->addWidget(text);
            }
        }
        m_bars->addWidget(bar);
    }
    // Only bars are ever added to this layout, so a count of zero means that the strip has nothing
    // to show.
    setVisible(m_bars->count() > 0);
}

// Undoes the batch of the last report in three stages: take the steps from the log, run them on a
// worker, then record the outcome on the GUI thread. Without a report, without undoable steps or
// with an undo already running it does nothing.
void FileOperationsPanel::undoLastBatch()
{
    const auto report = m_center.lastReport();
    if (!report || m_undoing)
        return;
    // Looked up again at the click instead of being remembered from the drawing, since steps may
    // have been rolled back elsewhere meanwhile.
    const QList<ExecutionStep> steps = FileOperationUndo::undoableSteps(m_log, report->id);
    if (steps.isEmpty())
        return;
    // Set before the redraw so that the button disappears for as long as the worker runs; the
    // check above also stops a second start.
    m_undoing = true;
    rebuild();
    // The worker gets this pointer and its own copy of the steps, not the panel. The store must
    // therefore outlive the run.
    const RollbackStore *rollback = &m_rollback;
    auto *watcher = new QFutureWatcher<FileOperationUndo::Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const FileOperationUndo::Outcome outcome = watcher->result();
        // Only the steps that succeeded are marked, so failed ones keep their place in the log.
        // m_undoing is still true here, so a redraw caused by these marks does not bring the
        // button back halfway.
        for (const ExecutionStep &step : outcome.undoneSteps)
            m_log.markRolledBack(step.sessionId, step.id);
        m_undoing = false;
        // Must come before the message is set: a stateChanged raised by closing the report clears
        // m_undoMessage.
        m_logic.closeReport(m_center);
        m_undoMessage = FileOperationUndo::summary(outcome);
        // The reasons follow the counts, as in "2 item(ns) desfeito(s) · 1 falhou: a.txt: reason",
        // with "; " between several.
        if (!outcome.failures.isEmpty())
            m_undoMessage += QStringLiteral(": ") + outcome.failures.join(QStringLiteral("; "));
        // Needed in any case, since the message and m_undoing are the panel's own and changing
        // them sends no signal.
        rebuild();
        // The folders shown list again, as after any operation.
        Q_EMIT m_center.fileOperationsDidChange();
    });
    watcher->setFuture(QtConcurrent::run([rollback, steps] { return FileOperationUndo::run(*rollback, steps); }));
}

void FileOperationsPanel::paintEvent(QPaintEvent *)
{
}

} // namespace orv

#include "moc_FileOperationsPanel.cpp"
