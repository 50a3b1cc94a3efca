// Serves one loopback fake of a model provider's HTTP API on 127.0.0.1, for programs
// outside the test executables (the cross-check against the official client
// libraries). Prints the port on the first line of standard output, then serves
// until standard input closes, so the fake never outlives whoever started it.
//
//   orv_fake_llm_server --provider openai|gemini|ollama [--scenario NAME] [--reply-text TEXT]
//                       [--request-log FILE]
//
// With --request-log every request is appended to FILE as it arrives, one JSON object a
// line: {"method", "target", "body"} (the body as text), so a session tried by hand can
// show what the application sent.
#include "support/fakes/GeminiFake.h"
#include "support/fakes/OllamaFake.h"
#include "support/fakes/OpenAIFake.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <thread>

using namespace orv::test;

namespace {

using Starter = std::shared_ptr<LoopbackFake> (*)(const QString &scenario, const QString &replyText, quint16 *port);

// Each fake offers forScenario(name) -> unique_ptr (nothing for an unknown name),
// scenarioNames() and port().
template <typename Fake> std::shared_ptr<LoopbackFake> start(const QString &scenario, const QString &replyText, quint16 *port)
{
    std::shared_ptr<Fake> fake = Fake::forScenario(scenario);
    if (fake) {
        *port = fake->port();
        if (!replyText.isEmpty())
            fake->setReplyText(replyText);
    }
    return fake;
}

struct Provider {
    const char *name;
    Starter start;
    QStringList (*scenarios)();
};

// One line per provider.
const Provider kProviders[] = {
    {"openai", &start<OpenAIFake>, &OpenAIFake::scenarioNames},
    {"gemini", &start<GeminiFake>, &GeminiFake::scenarioNames},
    {"ollama", &start<OllamaFake>, &OllamaFake::scenarioNames},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a loopback fake of a model provider's HTTP API."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("provider"), QStringLiteral("The API to serve."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("scenario"), QStringLiteral("How the fake answers (default: ok)."),
                      QStringLiteral("name"), QStringLiteral("ok")});
    // What the model answers, e.g. a plan in JSON for an agent run shown by hand.
    parser.addOption({QStringLiteral("reply-text"), QStringLiteral("The text of the fake's own answers."),
                      QStringLiteral("text")});
    parser.addOption({QStringLiteral("request-log"), QStringLiteral("Appends every request to this file."),
                      QStringLiteral("file")});
    parser.process(app);

    const QString name = parser.value(QStringLiteral("provider"));
    const QString scenario = parser.value(QStringLiteral("scenario"));
    for (const Provider &provider : kProviders) {
        if (name != QLatin1StringView(provider.name))
            continue;
        quint16 port = 0;
        const std::shared_ptr<LoopbackFake> fake = provider.start(scenario, parser.value(QStringLiteral("reply-text")), &port);
        if (!fake) {
            std::fprintf(stderr, "unknown scenario '%s' for %s; known: %s\n", qPrintable(scenario),
                         provider.name, qPrintable(provider.scenarios().join(QStringLiteral(", "))));
            return 2;
        }
        std::printf("%u\n", unsigned(port));
        std::fflush(stdout);
        // The server answers on a thread of its own; this one copies its requests to
        // the log, if asked, until standard input closes.
        QFile log(parser.value(QStringLiteral("request-log")));
        if (!log.fileName().isEmpty() && !log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "cannot open the request log %s\n", qPrintable(log.fileName()));
            return 2;
        }
        qsizetype logged = 0;
        const auto copyRequests = [&] {
            const QList<HttpRequest> requests = fake->requests();
            for (; logged < requests.size(); ++logged) {
                const HttpRequest &request = requests.at(logged);
                const QJsonObject line{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                                       {QStringLiteral("target"), QString::fromLatin1(request.target)},
                                       {QStringLiteral("body"), QString::fromUtf8(request.body)}};
                log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
            }
            log.flush();
        };
        QTimer poll;
        if (log.isOpen()) {
            QObject::connect(&poll, &QTimer::timeout, &app, copyRequests);
            poll.start(100);
        }
        std::thread stdinWatcher([&app] {
            while (std::getchar() != EOF) {
            }
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        app.exec();
        stdinWatcher.join();
        if (log.isOpen())
            copyRequests();
        return 0;
    }
    QStringList known;
    for (const Provider &provider : kProviders)
        known.append(QString::fromLatin1(provider.name));
    std::fprintf(stderr, "unknown provider '%s'; known: %s\n", qPrintable(name),
                 qPrintable(known.join(QStringLiteral(", "))));
    return 2;
}
