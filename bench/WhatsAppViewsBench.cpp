// The WhatsApp tab's views under load, on the GUI thread.
//
// 1. Chat search: a 200-chat list on screen, a 12-letter search typed one key at a time
//    and cleared again; each keystroke filters and redraws the list. Reported: the mean
//    and worst keystroke (target < 2 ms).
// 2. Message events: the thread of the open chat on screen while 10,000 message events
//    reach the store, 50 every 5 ms (about 10,000 per second). Reported: the longest
//    single event the GUI thread handled (paints included) and how many took more than
//    16 ms (target: none).
//
//   QT_QPA_PLATFORM=offscreen build/ci/bench/orv_bench_whatsapp_views
//   DISPLAY=:64 build/ci/bench/orv_bench_whatsapp_views
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "support/InMemorySecretStore.h"
#include "ui/whatsapp/WhatsAppChatListView.h"
#include "ui/whatsapp/WhatsAppChatView.h"
#include "ui/whatsapp/WhatsAppViewLogic.h"
#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

using namespace orv;
using namespace Qt::StringLiterals;

// The GUI thread's own CPU time in milliseconds: on the shared machine the wall clock
// also counts the time other processes held the core.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The longest event the GUI thread handled while armed, and how many passed 16 ms, in
// wall time and in the thread's CPU time.
class StallApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!armed || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double cpuMs = threadCpuMs() - cpuStart;
        --m_depth;
        longestMs = std::max(longestMs, ms);
        longestCpuMs = std::max(longestCpuMs, cpuMs);
        if (ms > 16)
            ++over16;
        if (cpuMs > 16)
            ++cpuOver16;
        return handled;
    }

    bool armed = false;
    double longestMs = 0;
    int over16 = 0;
    double longestCpuMs = 0;
    int cpuOver16 = 0;

private:
    int m_depth = 0;
};

const QString kBenchSession = u"wa-bench"_s;

QList<WAChat> benchChats()
{
    QList<WAChat> chats;
    const QStringList names{u"Ana"_s, u"Bruno"_s, u"Obra Centro"_s, u"Família"_s, u"Condomínio"_s, u"João"_s};
    for (int i = 0; i < 200; ++i) {
        WAChat chat;
        chat.id = QString::number(5511900000000 + i) + u"@s.whatsapp.net"_s;
        chat.sessionId = kBenchSession;
        chat.name = names[i % names.size()] + u' ' + QString::number(i);
        chat.lastMessage = u"a reunião de amanhã às 10h ficou confirmada para o bloco "_s + QString::number(i);
        chat.lastMessageAt = 1700000000000 + i * 60000;
        chat.unreadCount = i % 7;
        chats << chat;
    }
    return chats;
}

} // namespace

int main(int argc, char **argv)
{
    StallApplication app(argc, argv);
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    WhatsAppInstaller::Config installerConfig;
    installerConfig.config = &config;
    installerConfig.dataDir = dir.filePath(u"whatsapp"_s);
    installerConfig.runtimeDir = dir.filePath(u"whatsapp/runtime"_s);
    WhatsAppInstaller installer{installerConfig};
    WhatsAppBridgeService::Config bridgeConfig;
    bridgeConfig.nodePath = [] { return std::optional<QString>(); };
    bridgeConfig.dataDir = installerConfig.dataDir;
    bridgeConfig.runtimeDir = installerConfig.runtimeDir;
    WhatsAppStore store{std::make_unique<WhatsAppBridgeService>(bridgeConfig), installer};

    const QList<WAChat> chats = benchChats();
    store.handle(WAChatsUpdateEvent{kBenchSession, chats});
    const QString chatId = chats.first().id;
    store.setActiveChatId(chatId);

    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *list = new WhatsAppChatListView(store, kBenchSession, &window);
    auto *thread = new WhatsAppChatView(store, kBenchSession, chatId, {}, &window);
    row->addWidget(list);
    row->addWidget(thread, 1);
    window.resize(1100, 760);
    window.show();
    app.processEvents();

    // 1. Search, one keystroke at a time.
    const QString typed = u"reunião bloco"_s;
    QList<double> keystrokes;
    for (int round = 0; round < 20; ++round) {
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            const double start = threadCpuMs();
            list->setSearch(typed.left(n));
            list->repaint();
            keystrokes << threadCpuMs() - start;
        }
        list->setSearch(QString());
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    double sum = 0;
    for (double k : keystrokes)
        sum += k;
    std::printf("chat search over %lld chats (filter and repaint, GUI thread CPU): mean %.3f ms, median %.3f ms, "
                "worst %.3f ms a keystroke (%lld keystrokes)\n",
                qlonglong(chats.size()), sum / double(keystrokes.size()), keystrokes[keystrokes.size() / 2],
                keystrokes.last(), qlonglong(keystrokes.size()));

    // The filter alone, without the list's layout and paint.
    double filterMs = 0;
    int filterRuns = 0;
    for (int round = 0; round < 20; ++round) {
        for (qsizetype n = 1; n <= typed.size(); ++n, ++filterRuns) {
            const double start = threadCpuMs();
            const QList<WAChat> kept = WhatsAppViewLogic::filterChats(chats, typed.left(n));
            filterMs += threadCpuMs() - start;
            if (kept.size() > chats.size())
                return 1;
        }
    }
    std::printf("the filter alone: mean %.3f ms a keystroke\n", filterMs / filterRuns);

    // 2. 10,000 message events while the thread is shown.
    constexpr int kEvents = 10000;
    constexpr int kBatch = 50;
    int sent = 0;
    QTimer feeder;
    feeder.setInterval(5);
    QObject::connect(&feeder, &QTimer::timeout, &app, [&] {
        for (int i = 0; i < kBatch && sent < kEvents; ++i, ++sent) {
            WAMessage m;
            m.id = u"evt-"_s + QString::number(sent);
            m.sessionId = kBenchSession;
            m.chatId = chatId;
            m.senderName = u"Ana"_s;
            m.content = u"mensagem número "_s + QString::number(sent) + u" com um texto de tamanho comum numa conversa"_s;
            m.timestamp = 1700000000000 + sent;
            m.isFromMe = sent % 3 == 0 ? 1 : 0;
            store.handle(WAMessageEvent{kBenchSession, m});
        }
        if (sent >= kEvents) {
            feeder.stop();
            // Let the last frame land before stopping the measure.
            QTimer::singleShot(100, &app, &QApplication::quit);
        }
    });
    QElapsedTimer wall;
    wall.start();
    app.armed = true;
    feeder.start();
    app.exec();
    app.armed = false;
    std::printf("%d message events with the thread shown in %.0f ms: longest GUI event %.2f ms wall (%d over 16 ms), "
                "%.2f ms CPU (%d over 16 ms); %lld bubbles shown\n",
                kEvents, double(wall.elapsed()), app.longestMs, app.over16, app.longestCpuMs, app.cpuOver16,
                qlonglong(thread->shownMessageIds().size()));
    return 0;
}
