/*
 * Draws the active tab's agent run as one scrolling column: the request, earlier failures, the
 * plan or its step cards, a live card while the agent thinks and a closing card when it ends.
 * Signals from the session, tab, log and path-probe services lead to refresh(), which gathers
 * facts, turns them into sections and rebuilds the rows to match. The thinking card and the
 * checklist survive a rebuild, so streamed text, status lines and step updates can go straight to
 * them. The folds of step cards and banner, the HTML choice and the scroll pin live in the column,
 * because the cards showing them are thrown away.
 */
#include "ui/agent/InlineResultsView.h"

#include "app/AgentSessions.h"
#include "app/GitState.h"
#include "app/TabListState.h"
#include "app/TabOperations.h"
#include "platform/PathProbe.h"
#include "agent/ApprovalDecision.h"
#include "terminal/CommandDisplayText.h"
#include "ui/agent/AgentPlanChecklistView.h"
#include "ui/agent/AgentRequestSink.h"
#include "ui/agent/AgentRunClock.h"
#include "ui/agent/AgentRunPresentation.h"
#include "ui/agent/AgentRunningBadge.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/agent/RichOutputLayout.h"
#include "ui/agent/RichOutputView.h"
#include "ui/agent/VerificationLevelsView.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MarkdownContentView.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/browser/WebPreviewPanel.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;
namespace P = orv::AgentRunPresentation;

namespace orv {

namespace {

// A rounded card with the theme's glass look.
class Card : public QWidget {
public:
    // A default QColor is invalid, and paintEvent() takes that as "no outline", so a caller that
    // passes no colour gets the plain glass card.
    explicit Card(QWidget *parent = nullptr, QColor outline = {}) : QWidget(parent), m_outline(outline) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of a one-pixel pen in the middle of a pixel row. On
        // the bare rect the stroke would straddle two rows and lose half its width to clipping at
        // the edge.
        paintGlassCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
        if (m_outline.isValid()) {
            p.setPen(QPen(m_outline, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
    }

private:
    QColor m_outline;
};

// The row is created without a parent and belongs to nobody until a caller hands it to
// addLayout(). Margins are zeroed so that nested rows line up with the card's own margins.
QHBoxLayout *hrow(int spacing = 6)
{
    auto *r = new QHBoxLayout;
    r->setSpacing(spacing);
    r->setContentsMargins(0, 0, 0, 0);
    return r;
}

QLabel *secondary(const QString &text, qreal size, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    setFontSize(label, size);
    OrvTheme::setTextColor(label, OrvTheme::textSecondary());
    return label;
}

QPlainTextEdit *outputBlock(const QString &text, QWidget *parent, int maxHeight = 220)
{
    auto *block = new QPlainTextEdit(text, parent);
    block->setReadOnly(true);
    block->setFrameShape(QFrame::NoFrame);
    setFontSize(block, 11, QFont::Normal, true);
    QPalette p = block->palette();
    p.setColor(QPalette::Base, withAlpha(OrvTheme::bg(), 0.6));
    p.setColor(QPalette::Text, OrvTheme::textSecondary());
    block->setPalette(p);
    // Counts line breaks, not wrapped lines, and an empty text still counts as one. With a line
    // spacing of 14, three lines give 3 * 14 + 12 = 54 pixels; twenty would give 292 and are cut
    // to the default limit of 220, after which the block scrolls.
    const int lines = int(text.count(u'\n')) + 1;
    block->setFixedHeight(std::min(maxHeight, block->fontMetrics().lineSpacing() * lines + 12));
    return block;
}

// What decides the column's sections, read from the active tab's agent.
P::ResultsFacts resultsFacts(bool hasActiveTab, const AgentSession *agent)
{
    P::ResultsFacts facts;
    facts.hasActiveTab = hasActiveTab;
    // With no session the remaining facts keep their defaults, so callers may pass a null agent
    // and still get a value that resultsSections() can judge.
    if (!agent)
        return facts;
    facts.isAgentRunning = agent->isAgentRunning();
    facts.agentStatus = agent->state().agentStatus;
    facts.resultCount = agent->state().agentResults.size();
    facts.hasExecutionPlan = agent->state().executionPlan.has_value();
    facts.hasRunningPlan = agent->state().runningPlan.has_value();
    facts.earlierFailureCount = agent->state().earlierFailures.size();
    facts.isShowingPlanPreview = agent->isShowingPlanPreview();
    return facts;
}

} // namespace

// ---- File-action bar -------------------------------------------------------------------------

class InlineResultsView::FileActionBar final : public QWidget {
public:
    // `path` with its open, folder and copy buttons and, while `logged` can still be
    // taken back, its undo.
    FileActionBar(const QString &path, bool isWrite, const std::optional<ExecutionStep> &logged,
                  InlineResultsView &column, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"fileActionBar"_s);
        // A write gets a green tint and border, any other file the neutral surface colours. The
        // colours are fixed here and paintEvent() just uses them, so a theme change shows once the
        // bar is built again.
        m_fill = isWrite ? withAlpha(OrvTheme::green(), 0.05) : withAlpha(OrvTheme::surface(), 0.5);
        m_border = isWrite ? withAlpha(OrvTheme::green(), 0.15) : withAlpha(OrvTheme::border(), 0.3);
        auto *r = new QHBoxLayout(this);
        r->setContentsMargins(8, 4, 8, 4);
        r->setSpacing(6);
        r->addWidget(symbolLabel(isWrite ? u"doc.badge.plus"_s : u"doc.text"_s,
                                 isWrite ? OrvTheme::green() : OrvTheme::accent(), 12, this));
        auto *pathLabel = new ElidedLabel(path, Qt::ElideMiddle, 1, this);
        setFontSize(pathLabel, 10, QFont::Normal, true);
        OrvTheme::setTextColor(pathLabel, OrvTheme::textSecondary());
        r->addWidget(pathLabel, 1);
        const QFileInfo info(path);
        // Existence is tested once, when the bar is built. A file that is gone then gets no open
        // button, while the folder button stays, since its path is worked out from the file's path
        // without needing the file.
        if (info.exists()) {
            auto *open = textButton(u"arrow.up.right.square"_s, u"Abrir"_s, OrvTheme::accent(), this);
            open->setToolTip(u"Abrir arquivo: "_s + info.fileName());
            // The path is captured by value: the constructor's argument is a reference that may be
            // gone long before the click. The folder and copy buttons below do the same with their
            // strings.
            connect(open, &QToolButton::clicked, this, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
            r->addWidget(open);
        }
        auto *folder = textButton(u"folder"_s, u"Pasta"_s, OrvTheme::textSecondary(), this);
        folder->setToolTip(u"Mostrar no gerenciador de arquivos: "_s + info.absolutePath());
        connect(folder, &QToolButton::clicked, this,
                [dir = info.absolutePath()] { QDesktopServices::openUrl(QUrl::fromLocalFile(dir)); });
        r->addWidget(folder);
        auto *copy = symbolButton(u"doc.on.doc"_s, u"Copiar caminho"_s, this);
        copy->setFixedSize(20, 20);
        connect(copy, &QToolButton::clicked, this, [path] { copyPlainText(path); });
        r->addWidget(copy);

        // Callers may pass any logged step, or none; this test decides whether undo is offered. It
        // also stands guard for the rollback member, which is dereferenced below for the tooltip
        // and again in the click handler.
        if (logged && logged->canRollback()) {
            auto *undo = textButton(u"arrow.uturn.backward"_s, u"Desfazer"_s, OrvTheme::orange(), this);
            undo->setObjectName(u"undoButton"_s);
            undo->setToolTip(logged->rollback->summary());
            InlineResultsView *view = &column;
            // The step is copied into the handler, so the click does not depend on the log's list
            // staying as it was. The column is captured as a pointer because it owns the services
            // and outlives its bars.
            connect(undo, &QToolButton::clicked, this, [view, step = *logged] {
                // The step is marked in the log after the undo has succeeded. On failure the log
                // is left alone, so the button stays and the user can try again after reading the
                // error. Nothing here redraws the bar: the column refreshes when the log emits
                // stepsChanged.
                const auto done = view->m_services.rollback.undo(*step.rollback);
                if (done) {
                    view->m_services.log.markRolledBack(step.sessionId, step.id);
                    return;
                }
                QMessageBox::warning(view, u"Não foi possível desfazer"_s, done.error().message);
            });
            r->addWidget(undo);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1));
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    QColor m_fill;
    QColor m_border;
};

// ---- Step card ---------------------------------------------------------------------------------

class InlineResultsView::StepCard final : public Card {
public:
    StepCard(const StepResult &result, bool expanded, InlineResultsView &column, QWidget *parent) : Card(parent)
    {
        setObjectName(u"stepCard"_s);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(10, 6, 6, 6);
        v->setSpacing(4);
        auto *header = hrow(6);
        const Look status = P::stepStatusLook(result);
        header->addWidget(symbolLabel(status.symbol, namedColor(status.color), 13, this));
        // Escape sequences are stripped because a label would show them as stray characters; the
        // stored command is left as it was.
        auto *command = new ElidedLabel(strippingANSICodes(result.command), Qt::ElideRight, 1, this);
        command->setObjectName(u"stepCommand"_s);
        setFontSize(command, 12, QFont::Normal, true);
        header->addWidget(command, 1);
        if (result.output.timedOut)
            header->addWidget(pill(u"clock.badge.xmark"_s, u"TIMEOUT"_s, OrvTheme::red(), 0.12, this));
        const Look risk = P::riskLook(result.risk);
        header->addWidget(pill(risk.symbol, risk.label, namedColor(risk.color), 0.0, this));
        if (!result.output.redactedSecrets.isEmpty()) {
            auto *secret = pill(u"eye.slash"_s, u"segredo oculto"_s, OrvTheme::orange(), 0.0, this);
            secret->setToolTip(P::redactionTooltip(result.output.redactedSecrets));
            header->addWidget(secret);
        }
        if (P::stepShowsToggle(result)) {
            auto *toggle = symbolButton(expanded ? u"chevron.up"_s : u"chevron.down"_s, {}, this);
            toggle->setObjectName(u"stepToggle"_s);
            // The id is copied because the result belongs to the session's list, which can be
            // replaced while the card is still on screen.
            const QUuid id = result.id;
            InlineResultsView *view = &column;
            connect(toggle, &QToolButton::clicked, this, [view, id, expanded] {
                // Stores the opposite of the state this card was built with, not of the map's
                // current value. refresh() then looks the id up and builds a replacement card with
                // the new state; this card never changes its own shape.
                view->m_expandedSteps[id] = !expanded;
                view->refresh();
            });
            header->addWidget(toggle);
        }
        v->addLayout(header);
        // A blocked step has no output to open: the guard's reason stands on the card.
        if (result.wasBlocked && !expanded && !result.output.stderrText.isEmpty()) {
            auto *why = secondary(result.output.stderrText, 10, this);
            why->setObjectName(u"stepBlockReason"_s);
            why->setWordWrap(true);
            v->addWidget(why);
        }
        // The bar is added whether or not the step can be undone: undoableStep() returns nothing
        // for a missing id or a step that cannot be rolled back, and the bar then leaves its undo
        // button out.
        if (result.filePath)
            v->addWidget(new FileActionBar(*result.filePath, P::stepIsWrite(result),
                                           column.undoableStep(result.executionStepId), column, this));
        if (expanded)
            v->addWidget(outputBlock(result.output.truncatedOutput(), this));
    }
};

// ---- Running-plan banner --------------------------------------------------------------------------

class InlineResultsView::RunningPlanBanner final : public Card {
public:
    // The completed count is the number of results the session holds, passed in by refresh(). The
    // counter in the header and the tick on each command both come from it, so they agree with
    // each other.
    RunningPlanBanner(const AgentPlan &plan, qint64 round, qint64 completed, bool expanded, InlineResultsView &column,
                      QWidget *parent)
        : Card(parent, withAlpha(OrvTheme::accent(), 0.25))
    {
        setObjectName(u"runningPlanBanner"_s);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(10, 6, 6, 8);
        v->setSpacing(4);
        auto *header = hrow(6);
        header->addWidget(symbolLabel(u"list.bullet.clipboard"_s, OrvTheme::accent(), 13, this));
        auto *title = new ElidedLabel(plan.title, Qt::ElideRight, 1, this);
        setFontSize(title, 11, QFont::Bold);
        header->addWidget(title, 1);
        if (const auto badge = P::roundBadge(round))
            header->addWidget(pill({}, *badge, OrvTheme::accent(), 0.1, this));
        auto *counter = secondary(P::bannerCounter(plan.commands.size(), completed), 10, this);
        counter->setObjectName(u"bannerCounter"_s);
        header->addWidget(counter);
        auto *fold = symbolButton(expanded ? u"chevron.up"_s : u"chevron.down"_s, {}, this);
        InlineResultsView *view = &column;
        connect(fold, &QToolButton::clicked, this, [view, expanded] {
            // As with the step cards, the new fold state goes into the column and a refresh builds
            // another banner from it. refresh() sets it back to open when the column has nothing
            // to show.
            view->m_bannerExpanded = !expanded;
            view->refresh();
        });
        header->addWidget(fold);
        v->addLayout(header);
        // A folded banner ends here with its header alone. Anything that must stay visible when
        // folded has to be added above this point.
        if (!expanded)
            return;
        if (P::hasSlowCommands(plan)) {
            auto *warning = new QWidget(this);
            auto *w = new QHBoxLayout(warning);
            w->setContentsMargins(6, 3, 6, 3);
            w->addWidget(symbolLabel(u"tortoise.fill"_s, OrvTheme::orange(), 11, warning));
            auto *text = plainLabel(
                u"Este plano contém comandos que podem demorar. Você pode derrubar a qualquer momento."_s, warning);
            text->setWordWrap(true);
            OrvTheme::setTextColor(text, OrvTheme::orange());
            w->addWidget(text, 1);
            // The colour is written as HexArgb because the plain hex name drops the alpha channel,
            // which would turn the faint 8 percent tint into solid orange.
            warning->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(withAlpha(OrvTheme::orange(), 0.08).name(QColor::HexArgb)));
            v->addWidget(warning);
        }
        auto *explanation = new ElidedLabel(plan.explanation, Qt::ElideRight, 2, this);
        OrvTheme::setTextColor(explanation, OrvTheme::textSecondary());
        v->addWidget(explanation);
        for (qsizetype i = 0; i < plan.commands.size(); ++i) {
            const AgentCommand &command = plan.commands[i];
            const bool done = P::commandIsDone(i, plan.commands.size(), completed);
            auto *line = hrow(6);
            line->addWidget(symbolLabel(done ? u"checkmark.circle.fill"_s : u"circle"_s,
                                        done ? OrvTheme::green() : withAlpha(OrvTheme::textSecondary(), 0.5), 11, this));
            auto *text = new ElidedLabel(strippingANSICodes(command.command), Qt::ElideRight, 1, this);
            QFont f = text->font();
            setFontSize(text, 11, QFont::Normal, true);
            // The font is read again after setFontSize() so that the strike-out is added to the
            // 11-point monospaced font. Setting a copy taken earlier would bring the old size and
            // family back.
            f = text->font();
            f.setStrikeOut(done);
            text->setFont(f);
            OrvTheme::setTextColor(text, done ? OrvTheme::textSecondary() : OrvTheme::textPrimary());
            line->addWidget(text, 1);
            // The slow badge is a warning about waiting, so a command that is already done no
            // longer carries it.
            if (!done) {
                if (const auto slow = P::slowBadge(command.command))
                    line->addWidget(pill({}, *slow, OrvTheme::orange(), 0.1, this));
            }
            auto *risk = plainLabel(command.expectedRisk, this);
            setFontSize(risk, 10);
            OrvTheme::setTextColor(risk, namedColor(P::expectedRiskColor(command.expectedRisk)));
            line->addWidget(risk);
            v->addLayout(line);
        }
    }
};

// ---- Thinking card ------------------------------------------------------------------------------

class InlineResultsView::ThinkingCard final : public Card {
public:
    // Three timers drive the card: a one-second tick for the clock and pace, a single-shot one
    // that gathers streamed text, and a repeating one that reveals the detail lines. The first
    // runs for the card's whole life, the other two on demand.
    ThinkingCard(InlineResultsView &column, QWidget *parent) : Card(parent), m_column(column)
    {
        setObjectName(u"thinkingCard"_s);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(8, 6, 8, 6);
        m_layout->setSpacing(4);
        m_tick.setInterval(1000);
        // Each second: the card is drawn again only when the pace changes (the slow
        // banner, the headline's colour); otherwise the stop button's clock moves.
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const double elapsed = AgentRunClock::elapsed(m_facts.startTime, QDateTime::currentDateTimeUtc());
            // m_pace holds the pace of the last rebuild, so crossing a threshold rebuilds once and
            // later ticks go back to moving the clock. The null test covers a tick that comes
            // before the first rebuild has made the stop button.
            if (AgentRunClock::pace(elapsed) != m_pace || !m_stop)
                rebuild();
            else
                m_stop->setElapsed(elapsed);
        });
        m_tick.start();
        m_streamFlush.setSingleShot(true);
        // Sixteen milliseconds is about one frame at 60 Hz. The first chunk starts the timer and
        // those that arrive before it fires just replace the stored text, so ten chunks within
        // that time cost one draw.
        m_streamFlush.setInterval(16);
        connect(&m_streamFlush, &QTimer::timeout, this, [this] { drawStream(); });
        m_reveal.setInterval(150);
        connect(&m_reveal, &QTimer::timeout, this, [this] {
            // Three lines appear at 150, 300 and 450 ms; the tick at 600 ms finds 3 >= 3 and stops
            // the timer. The card is rebuilt on each reveal, because rebuild() is what turns the
            // visible count into labels.
            if (m_visibleDetails >= m_details.size()) {
                m_reveal.stop();
                return;
            }
            ++m_visibleDetails;
            rebuild();
        });
    }

    // A full snapshot of what the card shows. For streaming, no value and an empty string differ:
    // no value means no stream and leaves the detail lines visible, while an empty string shows
    // the streaming badge and hides them before any text has come.
    struct Facts {
        QString status;
        QString provider;
        QString model;
        std::optional<QDateTime> startTime;
        std::optional<QString> phase;
        QStringList details;
        std::optional<QString> streaming;
        std::optional<AgentRunProgress> progress;
    };

    void setFacts(const Facts &facts)
    {
        // The number of lines is compared, not their text. If a line is reworded and the count
        // stays the same, the reveal keeps its place and the rebuild below shows the new wording
        // at once.
        const bool restart = facts.details.size() != m_details.size() || m_first;
        m_first = false;
        m_facts = facts;
        m_details = facts.details;
        if (restart) {
            // Every change of the number of lines reveals them again from the first.
            m_visibleDetails = 0;
            m_reveal.stop();
            if (!m_details.isEmpty())
                m_reveal.start();
        }
        rebuild();
    }

    // The streamed text only: drawn in place, at most once a frame, while the card
    // already shows a stream; the first chunk or the end of the stream draws the card.
    void setStream(const std::optional<QString> &text)
    {
        // The shape is whether a stream exists and whether it has text, since those decide which
        // widgets are there. From no value to "" differs and adds the badge; from "" to "Ol"
        // differs and adds the counter; from "Ol" to "Olá" is the same and waits for the flush
        // timer.
        const bool sameShape = m_facts.streaming.has_value() == text.has_value()
            && m_facts.streaming.value_or(QString()).isEmpty() == text.value_or(QString()).isEmpty();
        m_facts.streaming = text;
        // The counter is null when the last rebuild drew no stream text, so there is nothing to
        // update in place even if the shape is unchanged, as when two empty streams follow each
        // other.
        if (!sameShape || !m_streamCount) {
            rebuild();
            return;
        }
        // A running timer is left alone. Restarting it with each chunk would push the draw back
        // again and again, and a fast stream would show nothing until it paused.
        if (!m_streamFlush.isActive())
            m_streamFlush.start();
    }

    // Kept in the card and not in the column, so the choice lasts through rebuilds of this card
    // and a newly created thinking card starts with the stream open.
    bool m_streamExpanded = true;

private:
    void drawStream()
    {
        if (!m_facts.streaming || !m_streamCount)
            return;
        m_streamCount->setText(P::streamCountText(*m_facts.streaming));
        // The text box is null while the stream is folded; the counter above still moves, so the
        // user sees that text keeps arriving.
        if (m_streamText) {
            m_streamText->setPlainText(P::visibleStream(*m_facts.streaming));
            // Replacing the whole text does not leave the view at the end, so it is moved there
            // after each draw to follow the newest words.
            m_streamText->verticalScrollBar()->setValue(m_streamText->verticalScrollBar()->maximum());
        }
    }

    void rebuild()
    {
        // A waiting flush is dropped because the rebuild draws the current text anyway. The
        // pointers below are cleared before the layout is, so no timer or setter can reach a
        // widget that is on its way out.
        m_streamFlush.stop();
        m_stop = nullptr;
        m_streamCount = nullptr;
        m_streamText = nullptr;
        clearLayout(m_layout);
        const double elapsed = AgentRunClock::elapsed(m_facts.startTime, QDateTime::currentDateTimeUtc());
        const AgentRunClock::Pace pace = AgentRunClock::pace(elapsed);
        m_pace = pace;
        auto *header = hrow(8);
        auto *spinner = new MiniSpinner(this);
        header->addWidget(spinner);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        // The phase, when there is one, takes the place of the status in the headline. The label's
        // colour follows the pace, which is why a change of pace needs a rebuild and not just a
        // new clock value.
        auto *headline = new ElidedLabel(m_facts.phase.value_or(m_facts.status), Qt::ElideRight, 1, this);
        headline->setObjectName(u"thinkingHeadline"_s);
        setFontSize(headline, 12, QFont::Medium);
        OrvTheme::setTextColor(headline, namedColor(AgentRunClock::labelColor(pace)));
        texts->addWidget(headline);
        QString modelLine = m_facts.provider + u"  ·  "_s + m_facts.model;
        if (m_facts.progress)
            modelLine += u"  ·  "_s + QString::number(m_facts.progress->finished) + u'/' +
                         QString::number(m_facts.progress->total);
        auto *model = secondary(modelLine, 10, this);
        OrvTheme::setTextColor(model, withAlpha(OrvTheme::textSecondary(), 0.7));
        texts->addWidget(model);
        header->addLayout(texts, 1);
        if (m_facts.streaming)
            header->addWidget(pill({}, u"● STREAMING"_s, OrvTheme::accent(), 0.1, this));
        // The stop button goes through the column's request sink and changes nothing in the card.
        // The card leaves when the session's signals bring a refresh whose sections no longer
        // include it.
        auto *stop = new AgentStopButton(false, [this] { m_column.m_services.sink.cancel(); }, this);
        stop->setElapsed(elapsed);
        m_stop = stop;
        header->addWidget(stop);
        header->addWidget(new AgentElapsedLabel(m_facts.startTime, 12, this));
        m_layout->addLayout(header);

        if (const auto slow = P::slowBannerText(elapsed)) {
            const QColor color = pace == AgentRunClock::Pace::verySlow ? OrvTheme::red() : OrvTheme::orange();
            auto *banner = new QWidget(this);
            banner->setObjectName(u"slowBanner"_s);
            auto *b = new QHBoxLayout(banner);
            b->setContentsMargins(6, 3, 6, 3);
            b->addWidget(symbolLabel(pace == AgentRunClock::Pace::verySlow ? u"exclamationmark.triangle.fill"_s
                                                                          : u"clock.badge.exclamationmark"_s,
                                     color, 11, banner));
            auto *text = plainLabel(*slow, banner);
            setFontSize(text, 11, QFont::Medium);
            OrvTheme::setTextColor(text, color);
            b->addWidget(text, 1);
            m_layout->addWidget(banner);
        }
        // Detail lines and streamed text share the same place: once a stream exists, even an empty
        // one, the lines give way to it. The reveal timer may still be counting, so they come back
        // further along if the stream ends.
        if (!m_details.isEmpty() && !m_facts.streaming) {
            m_layout->addWidget(dividerLine(Qt::Horizontal, this));
            // The limit is the smaller of the revealed count and the list's length, so the index
            // stays in range. Right after a restart it is zero and just the divider shows.
            for (qsizetype i = 0; i < std::min<qsizetype>(m_visibleDetails, m_details.size()); ++i) {
                auto *line = new ElidedLabel(m_details[i], Qt::ElideRight, 1, this);
                setFontSize(line, 10, QFont::Normal, true);
                OrvTheme::setTextColor(line, withAlpha(OrvTheme::textSecondary(), 0.8));
                m_layout->addWidget(line);
            }
        }
        if (m_facts.streaming && !m_facts.streaming->isEmpty()) {
            m_layout->addWidget(dividerLine(Qt::Horizontal, this));
            auto *streamHeader = hrow(6);
            streamHeader->addWidget(symbolLabel(u"text.word.spacing"_s, withAlpha(OrvTheme::textSecondary(), 0.6), 11, this));
            streamHeader->addWidget(secondary(u"Resposta da LLM"_s, 11, this));
            // Creating the counter is what lets later chunks be drawn in place: setStream() and
            // drawStream() both take a null counter as "no stream on the card".
            m_streamCount = secondary(P::streamCountText(*m_facts.streaming), 10, this);
            streamHeader->addWidget(m_streamCount);
            streamHeader->addStretch();
            auto *toggle = symbolButton(m_streamExpanded ? u"chevron.up"_s : u"chevron.down"_s, {}, this);
            connect(toggle, &QToolButton::clicked, this, [this] {
                m_streamExpanded = !m_streamExpanded;
                rebuild();
            });
            streamHeader->addWidget(toggle);
            m_layout->addLayout(streamHeader);
            if (m_streamExpanded) {
                auto *stream = outputBlock(P::visibleStream(*m_facts.streaming), this, 120);
                stream->setObjectName(u"streamText"_s);
                // outputBlock() sizes itself to the text it is given, so a first line would give a
                // box of perhaps 26 pixels that no later chunk enlarges. A fixed 120 leaves room
                // for the text to come and keeps the card from jumping.
                stream->setFixedHeight(120);
                QPalette p = stream->palette();
                p.setColor(QPalette::Text, withAlpha(OrvTheme::accent(), 0.7));
                stream->setPalette(p);
                stream->verticalScrollBar()->setValue(stream->verticalScrollBar()->maximum());
                m_layout->addWidget(stream);
                m_streamText = stream;
            }
        }
        auto *bar = new QProgressBar(this);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        if (m_facts.progress) {
            bar->setRange(0, 1000);
            // QProgressBar takes whole numbers, so the fraction is scaled to a range of 1000 for a
            // smooth bar: 0.375 becomes 375. The conversion cuts any remainder instead of rounding
            // it.
            bar->setValue(int(P::progressValue(m_facts.progress->finished, m_facts.progress->total) * 1000));
            bar->setAccessibleName(QString::number(m_facts.progress->finished) + u" de "_s +
                                   QString::number(m_facts.progress->total) + u" passos concluídos"_s);
        } else {
            // A range from 0 to 0 is Qt's way to ask for a busy indicator, used while the run has
            // no step count to measure against.
            bar->setRange(0, 0);
        }
        m_layout->addWidget(bar);
    }

    InlineResultsView &m_column;
    QVBoxLayout *m_layout;
    QTimer m_tick;
    QTimer m_reveal;
    QTimer m_streamFlush;
    // This pointer, the stop button and the stream box point into the layout's current widgets.
    // rebuild() clears all three first and sets again those it creates, so null means "not on the
    // card now".
    QLabel *m_streamCount = nullptr;
    AgentStopButton *m_stop = nullptr;
    AgentRunClock::Pace m_pace = AgentRunClock::Pace::normal;
    QPlainTextEdit *m_streamText = nullptr;
    Facts m_facts;
    QStringList m_details;
    // How many detail lines have been revealed. setFacts() puts it back to zero when the number of
    // lines changes, and the reveal timer raises it by one until it reaches the list's length.
    qsizetype m_visibleDetails = 0;
    bool m_first = true;
};

// ---- Completion card ------------------------------------------------------------------------------

class InlineResultsView::CompletionCard final : public Card {
public:
    CompletionCard(const QString &summary, const std::optional<PlanVerdict> &verdict,
                   const std::optional<double> &elapsed, const std::optional<RichOutput> &richOutput,
                   const std::optional<QUuid> &reviewTab, InlineResultsView &column, QWidget *parent)
        : Card(parent)
    {
        const std::optional<QString> html = richOutput ? richOutput->html : std::nullopt;
        // The column remembers the user's choice, but the page opens only if this run has HTML. A
        // remembered "show" therefore has no effect on a result without a page.
        const bool showHTML = html && column.m_completionShowsHTML;
        setObjectName(u"completionCard"_s);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(10, 6, 6, 8);
        v->setSpacing(4);
        const Look look = P::completionLook(verdict);
        const QColor color = namedColor(look.color);
        auto *header = hrow(6);
        header->addWidget(symbolLabel(look.symbol, color, 12, this));
        auto *title = plainLabel(look.label, this);
        title->setObjectName(u"completionTitle"_s);
        setFontSize(title, 11, QFont::Bold);
        OrvTheme::setTextColor(title, color);
        header->addWidget(title);
        // The time is shown when the session knows it; without a value the title stands alone,
        // with no empty brackets after it.
        if (elapsed) {
            auto *time = secondary(u"("_s + AgentRunClock::format(*elapsed) + u')', 10, this);
            time->setObjectName(u"completionTime"_s);
            header->addWidget(time);
        }
        header->addStretch();
        InlineResultsView *view = &column;
        if (html) {
            auto *toggle = symbolButton(showHTML ? u"terminal"_s : u"globe"_s, showHTML ? u"Ver texto"_s : u"Ver HTML"_s, this);
            toggle->setObjectName(u"completionHTMLToggle"_s);
            connect(toggle, &QToolButton::clicked, this, [view] { view->setCompletionShowsHTML(!view->m_completionShowsHTML); });
            header->addWidget(toggle);
        }
        // No tab means there is nothing to review, so the button is left out. The id is fixed when
        // the card is built, and a click opens the review for that tab whichever one is selected
        // by then.
        if (reviewTab) {
            auto *review = textButton(u"checkmark.seal"_s, u"Revisar"_s, OrvTheme::accent(), this);
            review->setObjectName(u"completionReview"_s);
            setFontSize(review, 11, QFont::Medium);
            review->setToolTip(u"Ver o diff do que o agente mudou neste repositório"_s);
            connect(review, &QToolButton::clicked, this,
                    [view, tabId = *reviewTab] { view->m_services.git.openAgentReview(tabId); });
            header->addWidget(review);
        }
        auto *report =
            symbolButton(u"doc.text"_s, u"Copiar relatório completo (plano + contexto + execução)"_s, this);
        // The report is asked for at the moment of the click, so it holds what the sink knows
        // then. The copy button below instead uses the summary captured when the card was built.
        connect(report, &QToolButton::clicked, this, [view] { copyPlainText(view->m_services.sink.runReportMarkdown()); });
        header->addWidget(report);
        auto *copy = symbolButton(u"doc.on.doc"_s, u"Copiar resumo"_s, this);
        connect(copy, &QToolButton::clicked, this, [summary] { copyPlainText(summary); });
        header->addWidget(copy);
        auto *close = symbolButton(u"xmark"_s, {}, this);
        close->setObjectName(u"completionClose"_s);
        connect(close, &QToolButton::clicked, this, [view] {
            // Status and results are both cleared because both feed the facts that choose the
            // sections. The card does not remove itself; it goes when the session's change signals
            // make the column refresh.
            view->m_services.agents.setAgentStatus(std::nullopt);
            view->m_services.agents.setAgentResults({});
        });
        header->addWidget(close);
        v->addLayout(header);
        if (verdict && !verdict->levels.isEmpty())
            v->addWidget(new VerificationLevelsView(verdict->levels, this));
        // Rich output may be present and still have no section to show. The test avoids adding an
        // empty view, which would leave a gap above the summary.
        if (richOutput && RichOutputLayout::sections(*richOutput).any())
            v->addWidget(new RichOutputView(*richOutput, this));
        auto *text = new MarkdownContentView(summary, 11, 30, this);
        text->setObjectName(u"completionSummary"_s);
        v->addWidget(text);
        if (showHTML)
            v->addWidget(new WebPreviewPanel(*html, [view] { view->setCompletionShowsHTML(false); }, this));
    }
};

void InlineResultsView::setCompletionShowsHTML(bool shows)
{
    // The choice is stored in the column because the next refresh replaces the card; the new one
    // reads this flag in its constructor. refresh() drops it once the completion section goes.
    m_completionShowsHTML = shows;
    // Out of the click: the button that asked goes with the card.
    QTimer::singleShot(0, this, &InlineResultsView::refresh);
}

// ---- The column ---------------------------------------------------------------------------------

InlineResultsView::InlineResultsView(Services services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(u"inlineResults"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it. The rows refresh() adds become its children.
    m_content = new QWidget;
    m_content->setObjectName(u"resultsContent"_s);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(10, 8, 10, 8);
    m_column->setSpacing(6);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        // The range changes after the card is built, for instance when wrapped text settles at its
        // real width. While the pin holds, each change brings the card back into view.
        if (m_pinCompletion && m_completion)
            scrollToNewest();
        // The room the failed steps need under a preview is known once they are laid out.
        if (m_underPreview)
            updateGeometry();
    });
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        // Any scroll the column did not make itself counts as the user's and releases the pin, so
        // later layout changes no longer pull the view away from what is being read.
        if (!m_scrollingToNewest)
            m_pinCompletion = false;
    });
    // What changes the column's rows draws it again; a streamed chunk, the thinking
    // lines or a status line touch only the card that shows them.
    const auto redraw = [this] {
        refresh();
        // Once laid out: a new row keeps the foot in view, an ended run its card.
        QTimer::singleShot(0, this, &InlineResultsView::scrollToNewest);
    };
    AgentSessions &agents = m_services.agents;
    // The selected tab's mode, provider, model and folder show in the cards.
    TabListState &tabList = m_services.tabList;
    connect(&tabList, &TabListState::activeTabIdChanged, this, redraw);
    connect(&tabList, &TabListState::tabsReset, this, redraw);
    // The list reports changes of all tabs, but the column shows the active one, so changes of the
    // others are ignored.
    connect(&tabList, &TabListState::tabChanged, this, [this, redraw](const QUuid &id) {
        if (m_services.tabs.activeTabId() == id)
            redraw();
    });
    connect(&agents, &AgentSessions::activeSessionChanged, this, redraw);
    connect(&agents, &AgentSessions::activePhaseChanged, this, redraw);
    connect(&agents, &AgentSessions::activeResultsChanged, this, redraw);
    connect(&agents, &AgentSessions::activeExecutionPlanChanged, this, redraw);
    connect(&agents, &AgentSessions::activeConversationChanged, this, redraw);
    connect(&agents, &AgentSessions::activeStatusChanged, this, &InlineResultsView::updateStatus);
    connect(&agents, &AgentSessions::activeThinkingChanged, this, &InlineResultsView::updateThinking);
    connect(&agents, &AgentSessions::activeStreamAppended, this, &InlineResultsView::updateStream);
    connect(&agents, &AgentSessions::activeStreamReset, this, &InlineResultsView::updateStream);
    connect(&agents, &AgentSessions::activeStepUpdated, this, &InlineResultsView::updateStep);
    // Connected to refresh() and not to the redraw helper: a log change, such as a step marked as
    // rolled back, updates the undo buttons without asking for a scroll to the foot.
    connect(&m_services.log, &ExecutionLogStore::stepsChanged, this, &InlineResultsView::refresh);
    // Only the review button on the completion card depends on the probe. Answers that arrive
    // without that card, or for a folder other than the active tab's, would change nothing and are
    // skipped.
    connect(&m_services.probe, &PathProbe::factsReady, this, [this](const QString &path) {
        const auto tab = m_services.tabs.activeTab();
        if (m_sections.completion && tab && tab->currentDirectory == path)
            refresh();
    });
    // The signals report later changes only, so the column draws the present state once itself.
    refresh();
}

InlineResultsView::~InlineResultsView() = default;

bool InlineResultsView::hasContent() const
{
    return m_hasContent;
}

void InlineResultsView::refresh()
{
    const std::optional<QUuid> tabId = m_services.tabs.activeTabId();
    // The shared pointer is held until the function ends, so the session stays alive while its
    // state is read, even if the service drops it in the meantime. Without an active tab it is
    // null and the column ends up empty.
    const std::shared_ptr<AgentSession> agent = tabId ? m_services.agents.find(*tabId) : nullptr;
    const P::ResultsFacts facts = resultsFacts(tabId.has_value(), agent.get());
    const P::ResultsSections sections = P::resultsSections(facts);
    // Kept so that updateStatus() can tell whether a new status line changes the sections or just
    // the text, and so that the probe's handler knows whether the completion card is due.
    m_sections = sections;
    m_underPreview = sections.visible && facts.isShowingPlanPreview;
    // The signal goes out only when the column turns from empty to filled or back. The new value
    // is stored first, so a listener that calls hasContent() gets the right answer; the rows
    // themselves are still the old ones at that moment.
    if (m_hasContent != sections.visible) {
        m_hasContent = sections.visible;
        Q_EMIT contentChanged();
    }

    // The thinking card survives the rebuild while it stays, with its reveal.
    if (!sections.thinking && m_thinking) {
        m_thinking->deleteLater();
        m_thinking = nullptr;
    }
    // Taken out of the layout before clearLayout() runs, which would otherwise remove the card
    // together with the other rows. It is added again further down, at its place in the new order.
    if (m_thinking)
        m_column->removeWidget(m_thinking);
    if (!sections.checklist && m_checklist) {
        m_checklist->deleteLater();
        m_checklist = nullptr;
    }
    // The checklist is lifted out for the same reason and gets fresh inputs below instead of being
    // built again.
    if (m_checklist)
        m_column->removeWidget(m_checklist);
    m_completion = nullptr; // goes with the layout
    clearLayout(m_column);
    // With nothing to show, the fold states are dropped too, so the next run starts with its steps
    // in their default state and the banner open.
    if (!sections.visible || !agent) {
        m_expandedSteps.clear();
        m_bannerExpanded = true;
        return;
    }

    const P::ConversationHeader header = P::conversationHeader(agent->state().runningUserMessage, agent->state().conversationTurns,
                                                                agent->state().runningMessageIsAutomatic);
    if (!header.isEmpty()) {
        if (!header.current.isEmpty()) {
            auto *current = new ElidedLabel(header.current, Qt::ElideRight, 2, m_content);
            current->setObjectName(u"currentRequest"_s);
            setFontSize(current, 12, QFont::Medium);
            m_column->addWidget(current);
        }
        for (const QString &earlier : header.earlier) {
            auto *line = new ElidedLabel(earlier, Qt::ElideRight, 1, m_content);
            OrvTheme::setTextColor(line, OrvTheme::textSecondary());
            m_column->addWidget(line);
        }
    }
    auto *reportRow = hrow();
    reportRow->addStretch();
    auto *report = new QPushButton(symbolIcon(u"doc.text"_s), u"Copiar relatório"_s, m_content);
    report->setObjectName(u"copyReport"_s);
    report->setToolTip(u"Copia pedido, contexto da pasta, plano e cada passo para colar no Cursor"_s);
    connect(report, &QPushButton::clicked, this, [this] { copyPlainText(m_services.sink.runReportMarkdown()); });
    reportRow->addWidget(report);
    m_column->addLayout(reportRow);

    // Steps that failed in an earlier round of this objective stay in view with their error.
    for (const StepResult &failure : agent->state().earlierFailures)
        m_column->addWidget(new StepCard(failure, m_expandedSteps.value(failure.id, true), *this, m_content));
    if (sections.checklist) {
        // The execution plan's steps with the running plan's understanding and criteria.
        AgentPlanChecklistView::Inputs inputs;
        // The plan is dereferenced without a test here, which relies on resultsSections() granting
        // the checklist only when the facts report an execution plan. A change to that rule must
        // keep this condition.
        inputs.executionPlan = *agent->state().executionPlan;
        if (agent->state().runningPlan) {
            inputs.analysis = agent->state().runningPlan->analysis;
            inputs.criteria = agent->state().runningPlan->successCriteria.value_or(QList<SuccessCriterion>{});
        }
        inputs.verdict = agent->state().planVerdict;
        inputs.showsDetails = true;
        // The guard's answers of the approved plan, while the steps shown are its own.
        const auto &approved = agent->state().lastApprovedEnvelope;
        const auto tab = m_services.tabs.activeTab();
        // The last approved plan may belong to an earlier round, so the ids are compared first.
        // Without a match the guard results stay empty instead of labelling these steps with
        // another plan's answers.
        if (tab && approved && approved->executionPlan.id == inputs.executionPlan.id)
            inputs.guardResults = ApprovalDecision::guardResults(approved->plan, tab->approvalMode);
        if (m_checklist)
            m_checklist->setInputs(std::move(inputs));
        else
            m_checklist = new AgentPlanChecklistView(m_services.tabs, std::move(inputs), m_content);
        m_column->addWidget(m_checklist);
        // The files the run wrote or moved, each with its path and, while it can be taken
        // back, its undo: the writes of its tools, then every file its file actions
        // recorded (each file of an action on its own).
        QSet<QUuid> shown;
        for (const StepResult &result : agent->state().agentResults) {
            if (!result.filePath)
                continue;
            // Remembers which logged steps already have a bar. The set goes to recordedFileSteps()
            // below, so that with step A shown here and steps A and B in the log, the second loop
            // adds just B.
            if (result.executionStepId)
                shown.insert(*result.executionStepId);
            m_column->addWidget(new FileActionBar(*result.filePath, P::stepIsWrite(result),
                                                  undoableStep(result.executionStepId), *this, m_content));
        }
        // These bars get the logged step directly, not through undoableStep(); the bar does its
        // own canRollback() test. They use the neutral look, since the write flag is passed as
        // false.
        for (const ExecutionStep &step :
             P::recordedFileSteps(m_services.log.steps(agent->state().executionPlan->sessionId), shown))
            m_column->addWidget(new FileActionBar(P::fileStepPath(step), false, step, *this, m_content));
    } else {
        if (sections.banner)
            m_column->addWidget(new RunningPlanBanner(*agent->state().runningPlan, agent->state().runningPlanRound,
                                                      agent->state().agentResults.size(), m_bannerExpanded, *this, m_content));
        QSet<QUuid> present;
        for (const StepResult &result : agent->state().agentResults) {
            present.insert(result.id);
            m_column->addWidget(new StepCard(result, m_expandedSteps.value(result.id), *this, m_content));
        }
        // erase() returns the iterator after the removed entry, so both branches yield the next
        // position and the loop header has no increment of its own. Stepping an erased iterator
        // would be undefined.
        for (auto it = m_expandedSteps.begin(); it != m_expandedSteps.end();)
            it = present.contains(it.key()) ? std::next(it) : m_expandedSteps.erase(it);
    }
    if (sections.thinking) {
        if (!m_thinking)
            m_thinking = new ThinkingCard(*this, m_content);
        // The card is filled before it enters the layout, so it is never laid out empty. A card
        // that was kept also gets the current facts here, not just a new one.
        updateThinking();
        m_column->addWidget(m_thinking);
    }
    if (!sections.completion)
        m_completionShowsHTML = false; // a new card starts with its page closed
    if (sections.completion) {
        // The status text doubles as the card's summary. Its dereference relies on the completion
        // section being granted only when a status is present.
        m_completion = new CompletionCard(*agent->state().agentStatus, agent->state().planVerdict,
                                          m_services.agents.agentElapsedTime(), agent->state().lastRichOutput,
                                          reviewableTab(*agent), *this, m_content);
        m_column->addWidget(m_completion);
        // However the run ended, its card is what the user reads next, also while the
        // rows above it settle, until the user scrolls.
        m_pinCompletion = true;
        // Scrolling waits for the next turn of the event loop, after this function has added the
        // trailing stretch and the new rows can be laid out; the card has no useful position yet.
        QTimer::singleShot(0, this, &InlineResultsView::scrollToNewest);
    } else {
        m_pinCompletion = false;
    }
    // The stretch takes up the spare height, so a short column stays at the top instead of
    // spreading its cards over the whole view.
    m_column->addStretch();
    // minimumSizeHint() depends on the completion card and on the preview flag, both of which may
    // just have changed, so the parent layout is told to ask again.
    updateGeometry();
}

std::optional<ExecutionStep> InlineResultsView::undoableStep(const std::optional<QUuid> &stepId) const
{
    if (!stepId)
        return std::nullopt;
    // Searches the whole log, not one session, and returns a copy that the caller can keep. A
    // missing id, an unknown step and a step that cannot be rolled back all give the same empty
    // answer.
    for (const ExecutionStep &s : m_services.log.steps()) {
        if (s.id == *stepId && s.canRollback())
            return s;
    }
    return std::nullopt;
}

QSize InlineResultsView::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    // Under a waiting preview the column holds only the steps that failed: they show
    // whole, as far as a few cards go.
    if (m_underPreview && m_content) {
        // heightForWidth() returns -1 when the layout's height does not depend on its width, and
        // the size hint is used then. The width is kept at 1 or more because the viewport may not
        // have one yet. With a base hint of 60, content of 300 and a limit of 200, the result is
        // 200; content of 120 gives 120.
        const int content = m_content->heightForWidth(std::max(1, m_scroll->viewport()->width()));
        hint.setHeight(std::max(hint.height(), std::min(kUnderPreviewHeight, content > 0 ? content : m_content->sizeHint().height())));
    }
    if (m_completion) {
        const QMargins margins = m_column->contentsMargins();
        // The card is measured at the width it will really have: a viewport of 400 less margins of
        // 10 on both sides leaves 380. A card 140 high then asks for 140 + 8 + 8 = 156, so the
        // closing card fits whole. The outer max() means this can raise the hint but not lower it.
        const int card = m_completion->heightForWidth(std::max(1, m_scroll->viewport()->width() - margins.left() - margins.right()));
        hint.setHeight(std::max(hint.height(), (card > 0 ? card : m_completion->sizeHint().height()) + margins.top()
                                                   + margins.bottom()));
    }
    return hint;
}

void InlineResultsView::scrollToNewest()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The rows just built are laid out and the scroll range follows them before it is read.
    m_content->layout()->activate();
    QEvent request(QEvent::LayoutRequest);
    // sendEvent() delivers the request at once, so the scroll area has updated its range by the
    // next line. A posted event would come after the scroll, which would then use the old maximum.
    QCoreApplication::sendEvent(m_scroll, &request);
    // setValue() emits valueChanged before it returns, and that handler would take the move for
    // the user's and drop the pin. The flag covers exactly this call.
    m_scrollingToNewest = true;
    // The top margin is subtracted so the card does not stick to the edge: at y = 300 with a
    // margin of 8 the view goes to 292. A card near the foot is limited by the bar's maximum.
    // Without a card the view goes to the end.
    if (m_completion)
        bar->setValue(std::min(bar->maximum(), m_completion->y() - m_column->contentsMargins().top()));
    else
        bar->setValue(bar->maximum());
    m_scrollingToNewest = false;
}

std::optional<QUuid> InlineResultsView::reviewableTab(const AgentSession &agent) const
{
    // The active tab's folder as it is now; whether it holds ".git" comes from the path
    // probe, and the card is drawn again once the probe has answered.
    const auto tab = m_services.tabs.activeTab();
    // A run that changed no files has nothing to review, so the probe is not asked at all.
    if (!tab || !agent.changedFiles())
        return std::nullopt;
    PathProbe &probe = m_services.probe;
    // The cached answer decides this draw, and the request goes out even when there is one. On a
    // first visit nothing is cached, so the button is missing until the probe's answer brings a
    // refresh.
    const std::optional<PathProbe::Facts> facts = probe.cached(tab->currentDirectory);
    probe.request(tab->currentDirectory);
    if (!facts || !facts->hasGitEntry)
        return std::nullopt;
    return tab->id;
}

void InlineResultsView::updateThinking()
{
    if (!m_thinking)
        return;
    AgentSessions &agents = m_services.agents;
    const std::shared_ptr<AgentSession> agent = agents.activeSession();
    // The status is dereferenced below, so a session without one leaves the card as it is. That
    // can happen between a run's end and the refresh that removes the card.
    if (!agent || !agent->state().agentStatus)
        return;
    const AgentSessionState &s = agent->state();
    const auto tab = m_services.tabs.activeTab();
    // All facts are passed, not just the changed ones, because setFacts() replaces the whole
    // snapshot and rebuilds. Without an active tab the provider and model are empty strings.
    m_thinking->setFacts(ThinkingCard::Facts{*s.agentStatus, tab ? displayName(tab->provider) : QString(),
                                             tab ? tab->model : QString(), s.startTime, s.thinkingPhase,
                                             s.thinkingDetails, s.streamingText, agents.agentRunProgress()});
}

void InlineResultsView::updateStream()
{
    const std::shared_ptr<AgentSession> agent = m_services.agents.activeSession();
    // Serves both the appended and the reset signal: the session's whole text is passed instead of
    // the chunk, so setStream() can tell growth, a start and an end apart by comparing it with
    // what it holds.
    if (m_thinking && agent)
        m_thinking->setStream(agent->state().streamingText);
}

void InlineResultsView::updateStatus()
{
    // The status line changes the sections only when it comes or goes; otherwise the
    // thinking card shows the new text in place.
    const std::shared_ptr<AgentSession> agent = m_services.agents.activeSession();
    const P::ResultsFacts facts = resultsFacts(m_services.tabs.activeTabId().has_value(), agent.get());
    const P::ResultsSections sections = P::resultsSections(facts);
    // Equal sections are not enough when the completion card is up, because it shows the status as
    // its summary and has no setter for it. A new status then needs a full refresh even though no
    // section came or went.
    if (sections == m_sections && !sections.completion) {
        updateThinking();
        return;
    }
    refresh();
}

void InlineResultsView::updateStep(int index)
{
    const std::shared_ptr<AgentSession> agent = m_services.agents.activeSession();
    if (!m_checklist || !agent || !agent->state().executionPlan)
        return;
    const QList<ExecutionStep> &steps = agent->state().executionPlan->steps;
    // The index comes with a signal and the plan is read afresh, so it is checked against the
    // present list; one out of range is ignored. Just that row of the checklist is updated, and
    // the rest of the column keeps its widgets and scroll position.
    if (index >= 0 && index < steps.size())
        m_checklist->updateStep(steps.at(index));
}

} // namespace orv

#include "moc_InlineResultsView.cpp"
