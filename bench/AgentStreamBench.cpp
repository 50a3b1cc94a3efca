// The agent's views while a tab works, measured on the GUI thread.
//
// 1. Streaming: 2,000 chunks at 200 per second go into the selected tab's session while
//    its results column (thinking card, checklist of 12 steps), plan preview, queue bar
//    (3 waiting requests) and the timeline are open and on screen. The GUI thread's busy
//    share is the time between the event dispatcher waking and going back to sleep; the
//    longest such stretch bounds the longest frame. `--every-view` redraws every view on
//    each chunk, as the single version counter did before the per-aspect signals.
// 2. A run of 40 steps: the GUI thread blocks (turns no events) while an executor runs a
//    40-command plan; the run must end regardless, because it posts its progress and
//    never waits for the GUI thread. Then the posted progress is delivered.
//
//   QT_QPA_PLATFORM=offscreen build/dev/bench/orv_bench_agent_stream [--every-view]
//   DISPLAY=:27 build/dev/bench/orv_bench_agent_stream
#include "BenchHome.h"
#include "agent/AgentExecutor.h"
#include "agent/DryRunPlanner.h"
#include "app/ApplicationRoot.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/SharedDefaults.h"
#include "config/StoreWriter.h"
#include "models/ApprovedPlanEnvelope.h"
#include "platform/AppPaths.h"
#include "support/AgentSessionTestAccess.h"
#include "ui/agent/AgentRunSink.h"
#include "ui/agent/ExecutionTimelineView.h"
#include "ui/agent/InlineResultsView.h"
#include "ui/agent/PlanPreviewView.h"
#include "ui/agent/QueuedMessagesBar.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

using namespace orv;

// The GUI thread's CPU time over the wall time, and the longest single event it handled
// (a paint of the window included): a frame cannot be longer than the event that
// draws it, nor shorter.
class BusyMeter {
public:
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    void reset()
    {
        m_cpuStart = threadCpuMs();
        m_wall.start();
        longestEventMs = 0;
        eventsOver16 = 0;
    }
    double busyShare() const { return (threadCpuMs() - m_cpuStart) / std::max(1.0, double(m_wall.elapsed())); }

    double longestEventMs = 0;
    int eventsOver16 = 0;

private:
    double m_cpuStart = 0;
    QElapsedTimer m_wall;
};

BusyMeter *g_meter = nullptr;

class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!g_meter || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        --m_depth;
        g_meter->longestEventMs = std::max(g_meter->longestEventMs, ms);
        if (ms > 16.0)
            ++g_meter->eventsOver16;
        return result;
    }

private:
    int m_depth = 0;
};

ExecutionPlan checklistOf(int steps)
{
    ExecutionPlan plan;
    plan.id = QUuid::createUuid();
    for (int i = 0; i < steps; ++i) {
        ExecutionStep step;
        step.id = QUuid::createUuid();
        step.sessionId = plan.id;
        step.title = QStringLiteral("passo %1").arg(i + 1);
        step.kind = ExecutionStepKind::shellCommand;
        step.status = i < 4 ? ExecutionStepStatus::completed : ExecutionStepStatus::approved;
        plan.steps.append(step);
    }
    return plan;
}

void streamBench(AppState &state, bool everyView)
{
    AgentRunSink sink(state.agents());
    const QUuid tabId = *state.activeTabId();
    StoreWriter writer;
    ExecutionLogStore log(QDir::temp().filePath(QStringLiteral("orv-bench-log")), writer);
    RollbackStore rollback(QDir::temp().filePath(QStringLiteral("orv-bench-rollback")));
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *preview = new PlanPreviewView(state.tabOperations(), state.agents(), sink, &window);
    auto *queue = new QueuedMessagesBar(state.agents(), tabId, &window);
    auto *results = new InlineResultsView(
        {state.tabOperations(), state.tabList(), state.agents(), state.git(), state.pathProbe(), sink, log, rollback}, &window);
    auto *timeline = new ExecutionTimelineView({log, rollback, {}, {}}, &window);
    column->addWidget(preview);
    column->addWidget(queue);
    column->addWidget(results, 1);
    column->addWidget(timeline, 1);
    QObject::connect(&state.agents(), &AgentSessions::activePlanShown, preview, [preview] { preview->refresh(); });
    window.resize(1200, 900);
    window.show();

    const auto session = state.agents().ensure(tabId);
    AgentPlan running;
    running.title = QStringLiteral("Diagnóstico");
    running.commands = QList<AgentCommand>(12);
    AgentSessionTestAccess::set(*session, [&](AgentSessionState &s) {
        s.agentStatus = QStringLiteral("Gerando plano...");
        s.startTime = QDateTime::currentDateTimeUtc();
        s.runningUserMessage = QStringLiteral("descubra por que o serviço não sobe");
        s.runningPlan = running;
        s.executionPlan = checklistOf(12);
        s.previewPlan = running;
        s.queue = {QueuedMessage{QUuid::createUuid(), QStringLiteral("depois, reinicie"), {}},
                   QueuedMessage{QUuid::createUuid(), QStringLiteral("e mostre o log"), {}},
                   QueuedMessage{QUuid::createUuid(), QStringLiteral("por fim, limpe o cache"), {}}};
    }, AgentPhase::running);
    if (everyView) {
        // What a single "something changed" signal cost: every view read everything.
        QObject::connect(session.get(), &AgentSession::streamAppended, &window, [=] {
            preview->refresh();
            queue->rebuild();
            results->refresh();
        });
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    BusyMeter meter;
    g_meter = &meter;
    constexpr int kChunks = 2000;
    int sent = 0;
    QTimer pump;
    pump.setTimerType(Qt::PreciseTimer);
    pump.setInterval(5); // 200 per second
    QEventLoop loop;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        session->appendStream(QStringLiteral("palavra%1 ").arg(sent));
        if (++sent == kChunks) {
            pump.stop();
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        }
    });
    meter.reset();
    pump.start();
    loop.exec();
    const double busy = meter.busyShare();
    g_meter = nullptr;
    std::printf("stream: %d chunks at 200/s%s: GUI thread busy %.1f %%, longest event %.2f ms, events over 16 ms: %d\n",
                kChunks, everyView ? " (every view redrawn per chunk)" : "", busy * 100.0, meter.longestEventMs,
                meter.eventsOver16);
}

void runBench(AppState &state)
{
    AgentPlan plan;
    plan.title = QStringLiteral("Quarenta passos");
    for (int i = 0; i < 40; ++i)
        plan.commands.append(AgentCommand{QStringLiteral("echo passo-%1").arg(i), QStringLiteral("x"),
                                          QStringLiteral("readOnly")});
    TerminalTab tab = *state.activeTab();
    AgentContextSnapshot snapshot;
    snapshot.tabId = tab.id;
    snapshot.tabMode = toRaw(tab.tabMode);
    snapshot.currentDirectory = tab.currentDirectory;
    const auto envelope = ApprovedPlanEnvelope::freeze(QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                                       QStringLiteral("quarenta"), plan, snapshot, std::nullopt,
                                                       VerificationFreezing());
    if (!envelope) {
        std::printf("run: the plan did not freeze\n");
        return;
    }
    ExecutorServices services;
    services.slowCommandPause = std::chrono::milliseconds(0);
    services.runCommand = [](const QString &command, const std::optional<QString> &, std::optional<double>,
                             const std::optional<QString> &, const std::function<void(const QString &)> &,
                             const CancellationToken &) {
        CommandOutput output;
        output.command = command;
        output.exitCode = 0;
        output.stdoutText = command.mid(5);
        return output;
    };
    auto executor = std::make_shared<AgentExecutor>(ModelRouter(state.configStore(), state.llm()), services);
    int delivered = 0;
    bool completed = false;
    AgentExecutor::Callbacks callbacks;
    callbacks.onExecutionStepUpdate = [&](const ExecutionStep &) { ++delivered; };
    callbacks.onStatus = [&](const QString &) { ++delivered; };
    int steps = 0;
    callbacks.onStep = [&](const StepResult &) {
        ++delivered;
        ++steps;
    };
    callbacks.onComplete = [&](const QString &, const std::optional<RichOutput> &) { completed = true; };
    callbacks.onError = [&](const QString &error) {
        completed = true;
        std::printf("run failed: %s\n", qUtf8Printable(error));
    };
    QElapsedTimer timer;
    timer.start();
    executor->execute(QStringLiteral("quarenta"), tab, nullptr, *envelope, callbacks);
    // The GUI thread turns no events here: a run that waited for it would never end.
    const bool ended = executor->waitUntilFinished(30000);
    const double runMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    while (!completed && timer.elapsed() < 10000)
        QCoreApplication::processEvents();
    std::printf("run: 40 steps %s in %.1f ms with the GUI thread blocked; %d step results and %d progress calls "
                "delivered afterwards in %.1f ms\n",
                ended ? "ended" : "did NOT end", runMs, steps, delivered, double(timer.nsecsElapsed()) / 1e6);
    executor->join(std::chrono::milliseconds(1000));
}

} // namespace

int main(int argc, char **argv)
{
    bench::BenchHome home;
    TimedApplication app(argc, argv);
    const bool everyView = QCoreApplication::arguments().contains(QStringLiteral("--every-view"));
    // The application's own services, over the temporary home.
    ApplicationRoot application;
    AppState state(application.stateServices({}));
    state.openTab(TabMode::terminal, home.path(), true);
    streamBench(state, everyView);
    runBench(state);
    return 0;
}
