/*
 * Runs LLMSession against an HTTP server inside the test process and checks what comes back and
 * what the server saw. Tests prepare the server's answer first, then make a blocking call: send()
 * returns the whole body, while stream() hands lines to a handler whose return value continues,
 * stops or fails the exchange. An HTTP status counts as a response, even 401 or 500; time-outs,
 * cancellation, exceeded limits and lost connections come back as errors. LineLog is the handler
 * used for streams, and the lines it keeps show how far an exchange got before it ended.
 */
#include "ai/LLMSession.h"
#include "ai/ProviderTestSupport.h"

#include <QNetworkInformation>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

#include <atomic>
#include <string_view>
#include <thread>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;

namespace {

// Leaves the request's own time-out unset, so the one of the session applies unless a test sets
// it.
LLMRequest post(const QUrl &url, QByteArray body = "{}")
{
    LLMRequest r;
    r.url = url;
    r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer sk-test"}};
    r.body = std::move(body);
    return r;
}

// Collects the lines of a streamed reply; can stop or fail at a given line.
struct LineLog {
    QList<QByteArray> lines;
    // Lines count from 1 and the comparison follows the append, so -1 can never match and the
    // default reads to the end.
    int stopAt = -1;
    int failAt = -1;
    std::function<void()> onFirstLine;

    LLMSession::LineHandler handler()
    {
        // The handler holds a pointer to this object, so the log must outlive the exchange and
        // must not be moved during it.
        return [this](const QByteArray &line) -> LLMResult<LLMSession::StreamStep> {
            // Stored before any decision: with stopAt = 2 the log ends up with two lines,
            // including the one that stopped the stream.
            lines.append(line);
            if (lines.size() == 1 && onFirstLine)
                onFirstLine();
            // Tested before stopAt, so the error wins if both name the same line.
            if (int(lines.size()) == failAt)
                return std::unexpected(LLMError::api(QStringLiteral("Model refused request: no")));
            return int(lines.size()) == stopAt ? LLMSession::StreamStep::stop : LLMSession::StreamStep::next;
        };
    }
};

TEST(LLMSession, SendsTheRequestAndReturnsTheWholeBody)
{
    LoopbackHttpServer server;
    server.enqueue(HttpReply::json(200, R"({"ok":true})"));
    const LLMSession session(quick());

    const auto response = session.send(post(server.url(QStringLiteral("/v1/chat/completions")), R"({"model":"m"})"),
                                       CancellationToken());
    // GoogleTest evaluates the streamed message just when the assertion fails, so error() is not
    // touched on a successful result.
    ASSERT_TRUE(response) << response.error().errorDescription().toStdString();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, QByteArray(R"({"ok":true})"));
    ASSERT_TRUE(response->json());
    EXPECT_TRUE(response->json()->object().value(u"ok").toBool());
    // Built by hand, without a server: broken JSON surfaces when json() is called, as an error of
    // its own kind, and not during the transfer.
    LLMResponse notJson;
    notJson.body = "{\"ok\":";
    ASSERT_FALSE(notJson.json());
    EXPECT_EQ(notJson.json().error().kind, LLMError::Kind::jsonError);

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest seen = server.requests().first();
    EXPECT_EQ(seen.method, QByteArray("POST"));
    EXPECT_EQ(seen.path(), QByteArray("/v1/chat/completions"));
    // Asked for in lower case although post() writes the names capitalised; HTTP header names
    // ignore case.
    EXPECT_EQ(seen.header("authorization"), QByteArray("Bearer sk-test"));
    EXPECT_EQ(seen.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(seen.body, QByteArray(R"({"model":"m"})"));
}

struct StatusCase {
    std::string_view name;
    int status;
    QByteArray body;
    // The expected errorBodyText(), which can differ from the bytes in body.
    QString text;
    friend void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }
};

class StatusMapping : public ::testing::TestWithParam<StatusCase> {};

// Every HTTP status is a response for the client to judge, with its body.
TEST_P(StatusMapping, AnyStatusComesBackWithItsBody)
{
    LoopbackHttpServer server;
    server.enqueue(HttpReply::text(GetParam().status, GetParam().body));
    // The session is a temporary that dies at the end of this statement; the response has to be
    // usable without it.
    const auto response = LLMSession(quick()).send(post(server.url(QStringLiteral("/x"))), CancellationToken());
    ASSERT_TRUE(response) << response.error().errorDescription().toStdString();
    EXPECT_EQ(response->status, GetParam().status);
    // An empty body gives an empty text, while bytes that are not valid UTF-8 give "Unknown error"
    // instead of damaged characters.
    EXPECT_EQ(response->errorBodyText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Http, StatusMapping,
    ::testing::Values(StatusCase{"unauthorized", 401, "bad key", "bad key"},
                      StatusCase{"bad_request", 400, "{\"error\":1}", "{\"error\":1}"},
                      StatusCase{"rate_limited", 429, "slow down", "slow down"},
                      StatusCase{"server_error", 500, "", ""},
                      StatusCase{"not_utf8", 404, "\xff\xfe bad", "Unknown error"},
                      StatusCase{"created_is_not_ok_but_still_a_response", 201, "made", "made"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LLMSession, StreamsLinesAsTheyArriveWhateverTheChunking)
{
    LoopbackHttpServer server;
    // Pieces cut inside lines and between CR and LF.
    server.enqueue(HttpReply::streamed({"data: {\"a\"", ":1}\r", "\n\ndata: [DO", "NE]\n", "tail"}, 20ms));
    LineLog log;
    const auto response = LLMSession(quick()).stream(post(server.url(QStringLiteral("/s"))), log.handler(),
                                                     CancellationToken());
    ASSERT_TRUE(response) << response.error().errorDescription().toStdString();
    EXPECT_EQ(response->status, 200);
    // The lines went to the handler, so a successful stream leaves no second copy in the body.
    EXPECT_TRUE(response->body.isEmpty());
    // The CR that ends one piece and the LF that starts the next form a single ending; the second
    // LF makes the empty line. "tail" has no ending and is delivered when the stream closes.
    EXPECT_EQ(log.lines, (QList<QByteArray>{"data: {\"a\":1}", "", "data: [DONE]", "tail"}));
}

TEST(LLMSession, AStreamStopsWhenTheHandlerSaysSoAndFailsWithItsError)
{
    LoopbackHttpServer server;
    HttpReply endless = HttpReply::streamed({"one\n", "two\n", "three\n"}, 10ms);
    endless.endStream = false; // only stopping can end this exchange
    server.enqueue(endless);
    LineLog stopping;
    stopping.stopAt = 2;
    const auto stopped = LLMSession(quick()).stream(post(server.url(QStringLiteral("/s"))), stopping.handler(),
                                                    CancellationToken());
    // Stopping on request is a success, even though the server never finished its reply.
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopping.lines, (QList<QByteArray>{"one", "two"}));

    // All three lines arrive in one piece, so the third is probably at hand when the second fails;
    // it must still not reach the handler.
    server.enqueue(HttpReply::streamed({"one\ntwo\nthree\n"}, 0ms));
    LineLog failing;
    failing.failAt = 2;
    const auto failed = LLMSession(quick()).stream(post(server.url(QStringLiteral("/s"))), failing.handler(),
                                                   CancellationToken());
    ASSERT_FALSE(failed);
    // The handler's error comes back unchanged, not wrapped in a network error.
    EXPECT_EQ(failed.error(), LLMError::api(QStringLiteral("Model refused request: no")));
    EXPECT_EQ(failing.lines.size(), 2);
}

TEST(LLMSession, AStreamWithAnErrorStatusReturnsItsBodyInsteadOfLines)
{
    LoopbackHttpServer server;
    // Sent in two pieces with a line ending, like a normal stream, so that the status alone
    // decides where the bytes go.
    HttpReply reply = HttpReply::streamed({"{\"error\":", "\"quota\"}\n"}, 10ms);
    reply.status = 429;
    server.enqueue(reply);
    LineLog log;
    const auto response = LLMSession(quick()).stream(post(server.url(QStringLiteral("/s"))), log.handler(),
                                                     CancellationToken());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 429);
    // Joined exactly as sent, including the final line ending that line splitting would have
    // removed.
    EXPECT_EQ(response->body, QByteArray("{\"error\":\"quota\"}\n"));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(LLMSession, IdleAndTotalTimeOutsEndTheExchange)
{
    LoopbackHttpServer server;
    auto config = quick();
    // This is the longest allowed silence, not the length of the whole exchange; the cases below
    // change it step by step.
    config.requestTimeout = 200ms;

    // No answer at all.
    server.enqueue(HttpReply::hanging());
    const auto silent = LLMSession(config).send(post(server.url(QStringLiteral("/a"))), CancellationToken());
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), LLMError::network(TransportFailure::timedOut));

    // Data stops flowing in the middle of a stream.
    HttpReply stalled = HttpReply::streamed({"data: 1\n"}, 0ms);
    // Keeps the connection open after the only line, so the silence ends the exchange and not a
    // normal close.
    stalled.endStream = false;
    server.enqueue(stalled);
    LineLog log;
    const auto idle = LLMSession(config).stream(post(server.url(QStringLiteral("/b"))), log.handler(), CancellationToken());
    ASSERT_FALSE(idle);
    EXPECT_EQ(idle.error(), LLMError::network(TransportFailure::timedOut));
    // A line delivered before the time-out stays delivered; the error does not take it back.
    EXPECT_EQ(log.lines, QList<QByteArray>{"data: 1"});

    // A request's own idle time-out replaces the session's.
    server.enqueue(HttpReply::streamed({"x\n", "y\n"}, 400ms));
    LLMRequest patient = post(server.url(QStringLiteral("/c")));
    patient.timeout = 2s;
    // The 400 ms pause exceeds the session's 200 ms but not the request's 2 s. The temporary
    // LineLog lives until the end of the full expression, long enough for the handler that points
    // to it.
    EXPECT_TRUE(LLMSession(config).stream(patient, LineLog().handler(), CancellationToken()));

    // A trickle that never idles still ends at the total time-out.
    config.requestTimeout = 2s;
    // Pieces come every 50 ms, so the 2 s idle limit cannot fire. The complete reply would need
    // about 5 s, far beyond these 400 ms.
    config.resourceTimeout = 400ms;
    HttpReply trickle;
    for (int i = 0; i < 100; ++i)
        trickle.pieces.append({"data: tick\n", 50ms});
    server.enqueue(trickle);
    LineLog ticks;
    const auto total = LLMSession(config).stream(post(server.url(QStringLiteral("/d"))), ticks.handler(),
                                                 CancellationToken());
    ASSERT_FALSE(total);
    EXPECT_EQ(total.error(), LLMError::network(TransportFailure::timedOut));
    // Roughly eight lines fit in the time, but the exact count depends on the machine, so just the
    // outer bounds are checked.
    EXPECT_GT(ticks.lines.size(), 1);
    EXPECT_LT(ticks.lines.size(), 100);
}

TEST(LLMSession, CancellationIsReportedAsCancellation)
{
    LoopbackHttpServer server;
    const LLMSession session(quick());

    CancellationToken already;
    already.cancel();
    const auto early = session.send(post(server.url(QStringLiteral("/a"))), already);
    ASSERT_FALSE(early);
    EXPECT_TRUE(early.error().isCancellation());
    // A token cancelled beforehand ends the call before anything reaches the server.
    EXPECT_EQ(server.requestCount(), 0);

    // Cancelled from another thread while waiting for a server that never answers.
    server.enqueue(HttpReply::hanging());
    CancellationToken token;
    // The thread works on a copy of the token, and cancelling the copy must reach the original.
    // The lambda is mutable because cancel() changes its captured copy. The awaited count is taken
    // before the request goes out, so that request cannot be missed.
    std::thread canceller([&server, token, asked = server.requestCount() + 1]() mutable {
        (void)server.waitForRequests(asked); // the request is out and unanswered
        token.cancel();
    });
    const auto waiting = session.send(post(server.url(QStringLiteral("/b"))), token);
    // Joined before the assertion, which returns from the test on failure; destroying a thread
    // that is still joinable would terminate the process.
    canceller.join();
    ASSERT_FALSE(waiting);
    EXPECT_EQ(waiting.error(), LLMError::cancelled());

    // Cancelled between two lines: the next line is not handed on.
    server.enqueue(HttpReply::streamed({"one\ntwo\n", "three\n"}, 10ms));
    CancellationToken midStream;
    LineLog log;
    // "one" and "two" share a piece, so the token is cancelled while the second line is already
    // waiting.
    log.onFirstLine = [midStream]() mutable { midStream.cancel(); };
    const auto streamed = session.stream(post(server.url(QStringLiteral("/c"))), log.handler(), midStream);
    ASSERT_FALSE(streamed);
    EXPECT_TRUE(streamed.error().isCancellation());
    EXPECT_EQ(log.lines, QList<QByteArray>{"one"});
}

TEST(LLMSession, BoundsWhatAServerCanMakeItHold)
{
    LoopbackHttpServer server;
    auto config = quick();
    config.maxBodyBytes = 1024;
    config.maxStreamBytes = 2048;
    config.maxErrorBodyBytes = 100;
    const LLMSession session(config);

    // One byte above the limit of 1024; the error names the limit, "1 KiB", not the size received.
    server.enqueue(HttpReply::json(200, QByteArray(1025, 'x')));
    const auto whole = session.send(post(server.url(QStringLiteral("/a"))), CancellationToken());
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), LLMError::responseTooLarge(QStringLiteral("1 KiB")));

    // Exactly 1024 bytes pass, so the limit itself is still allowed.
    server.enqueue(HttpReply::json(200, QByteArray(1024, 'x')));
    EXPECT_TRUE(session.send(post(server.url(QStringLiteral("/b"))), CancellationToken()));

    // A line takes 107 bytes: 6 for the prefix, 100 for the filling and 1 for the ending. All 64
    // make 6848 bytes, while 2048 bytes have room for 19 whole lines.
    HttpReply flood;
    for (int i = 0; i < 64; ++i)
        flood.pieces.append({"data: " + QByteArray(100, 'y') + '\n', 0ms});
    flood.endStream = false;
    server.enqueue(flood);
    LineLog log;
    const auto streamed = session.stream(post(server.url(QStringLiteral("/c"))), log.handler(), CancellationToken());
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error().kind, LLMError::Kind::responseTooLarge);
    EXPECT_LT(log.lines.size(), 64);

    // An error body is cut at the cap, on a character boundary, and marked.
    server.enqueue(HttpReply::text(500, QByteArray(99, 'e') + "\xc3\xa9" + QByteArray(100000, 'z')));
    const auto failed = session.send(post(server.url(QStringLiteral("/d"))), CancellationToken());
    // An oversized error body is shortened and still returned as a response, whereas an oversized
    // body with status 200 fails the call.
    ASSERT_TRUE(failed);
    // The raw body holds 99 letters and the first byte of a two-byte character. The text drops
    // that half character, which leaves 99 letters and the mark.
    EXPECT_EQ(failed->body.size(), 100);
    EXPECT_TRUE(failed->bodyTruncated);
    EXPECT_EQ(failed->errorBodyText(), QString(99, u'e') + QStringLiteral(" […]"));
}

TEST(LLMSession, TransportFailuresNeverShowTheAddress)
{
    // Has to exist before the requests, so that the messages logged during them are caught.
    LogCapture log;
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Once the listener is closed, connecting to that
    // port is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    const LLMSession session(quick());

    const QUrl refusedUrl(QStringLiteral("http://127.0.0.1:%1/v1beta/models/m:generateContent?key=SECRET-KEY").arg(port));
    const auto refused = session.send(post(refusedUrl), CancellationToken());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), LLMError::network(TransportFailure::cannotConnect));

    LoopbackHttpServer server;
    // A handler rather than one queued reply, so that the repeated attempt is dropped too.
    server.setHandler([](const HttpRequest &) { // Qt sends once more on a fresh connection
        HttpReply drop;
        drop.dropConnection = true;
        return drop;
    });
    const auto dropped = session.send(post(server.url(QStringLiteral("/m?key=SECRET-KEY"))), CancellationToken());
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error(), LLMError::network(TransportFailure::connectionLost));

    // Both failures came from addresses with the key in the query, so a description that quoted
    // the URL would be caught here.
    for (const LLMError &e : {refused.error(), dropped.error()}) {
        EXPECT_FALSE(e.errorDescription().contains(u"SECRET")) << e.errorDescription().toStdString();
        EXPECT_FALSE(e.errorDescription().contains(u"127.0.0.1"));
        EXPECT_FALSE(e.errorDescription().contains(u"generateContent"));
    }
    // Log lines are held to a narrower rule than errors: just the key is looked for, not the host
    // or path.
    for (const LogLine &line : log.lines())
        EXPECT_FALSE(line.message.contains(u"SECRET")) << line.message.toStdString();

    const auto invalid = session.send(post(QUrl(QStringLiteral("not a url"))), CancellationToken());
    ASSERT_FALSE(invalid);
    // Reported as a configuration error, apart from the network errors above.
    EXPECT_EQ(invalid.error(), LLMError::invalidURL());
}

TEST(LLMSession, WorkerThreadsSendAtTheSameTime)
{
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest &request) {
        // Echoes the body, which is the thread's number, so a reply that reached the wrong thread
        // would be recognised.
        return HttpReply::streamed({"echo ", request.body, "\n"}, 30ms, "text/plain");
    });
    // One const session serves all the threads at once; none of them has its own.
    const LLMSession session(quick());
    constexpr int kThreads = 4;
    // Each thread writes just its own element, so no lock is needed. The main thread reads them
    // after the threads have ended.
    std::array<QList<QByteArray>, kThreads> seen;
    std::array<bool, kThreads> ok{};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value, because the loop changes it while earlier threads are
        // running.
        threads.emplace_back(QThread::create([&, i] {
            for (int round = 0; round < 3; ++round) {
                LineLog log;
                const auto r = session.stream(post(server.url(QStringLiteral("/w")), QByteArray::number(i)),
                                              log.handler(), CancellationToken());
                // Keeps the result of the last round; a failure in an earlier one shows as a
                // missing line in seen.
                ok[i] = bool(r);
                seen[i] += log.lines;
            }
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        ASSERT_TRUE(t->wait(20000));
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(ok[i]);
        // Three rounds give three equal lines, for example "echo 2" three times for thread 2, each
        // joined from three pieces.
        EXPECT_EQ(seen[i], QList<QByteArray>(3, "echo " + QByteArray::number(i))) << "thread " << i;
    }
    // Twelve requests in total, so none was lost or sent twice.
    EXPECT_EQ(server.requestCount(), 3 * kThreads);
}

// The connectivity backend (GIO on a desktop without NetworkManager) used to load at
// every start; now only a request that leaves the machine loads it, from any thread.
TEST(LLMSessionConnectivity, OnlyARequestLeavingTheMachineStartsTheWatch)
{
    // The instance is shared by the whole process, so the null check below means something just
    // when nothing has loaded a backend yet.
    if (QNetworkInformation::instance())
        GTEST_SKIP() << "a backend was loaded before this test";
    if (QNetworkInformation::availableBackends().isEmpty())
        GTEST_SKIP() << "no network information backend here";
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::AnyIPv4, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    LLMSession::Configuration waiting = quick();
    // With this on, a session may watch the network state; the test shows which request makes it
    // do so.
    waiting.waitsForConnectivity = true;
    const LLMSession session(waiting);

    LoopbackHttpServer local;
    local.setHandler([](const HttpRequest &) { return HttpReply::json(200, "{}"); });
    ASSERT_TRUE(session.send(post(local.url(QStringLiteral("/m"))), CancellationToken()));
    EXPECT_EQ(QNetworkInformation::instance(), nullptr) << "a local model needs no watch";

    // 0.0.0.0 is not a loopback name, yet the kernel connects it to this machine: the
    // request is refused here and never reaches a network.
    std::optional<LLMResult<LLMResponse>> result;
    // The request runs on a worker, since the watch must also start when the caller is not the
    // main thread. The result is declared first, so it outlives the thread that writes it.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = session.send(post(QUrl(QStringLiteral("http://0.0.0.0:%1/v1/chat").arg(port))), CancellationToken());
    }));
    worker->start();
    // qWaitFor keeps processing events while it waits, so work handed to this thread can run. A
    // plain wait() on the worker would block the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 15000));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error(), LLMError::network(TransportFailure::cannotConnect));
    // The watch has started although the request itself failed: the address decides, not the
    // outcome.
    EXPECT_NE(QNetworkInformation::instance(), nullptr);
}

} // namespace
