// The browser agent's page snapshot of a page with 10,000 elements (forms, fields, links,
// buttons, images, paragraphs): the median of 20 snapshots, target < 100 ms. A plain
// program (the snapshot answers through the event loop); run it on a display or with
// QT_QPA_PLATFORM=offscreen.
#include "ui/browser/BrowserWebView.h"
#include "ui/browser/WebEngineBrowserAgent.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    QByteArray page = "<!DOCTYPE html><html><head><title>Bench</title></head><body>";
    int elements = 0;
    for (int f = 0; f < 100; ++f) {
        page += "<form action='/f" + QByteArray::number(f) + "'>";
        for (int i = 0; i < 10; ++i)
            page += "<input name='n" + QByteArray::number(f * 10 + i) + "' value='v'>";
        page += "<button>Send</button></form>";
        elements += 12;
    }
    while (elements < 10000) {
        page += "<p>Paragraph <a href='/l" + QByteArray::number(elements) + "'>link</a> <img src='data:,'></p>";
        elements += 3;
    }
    page += "</body></html>";
    QTemporaryFile file(QStringLiteral("orv-bench-XXXXXX.html"));
    if (!file.open() || file.write(page) != page.size())
        return 1;
    file.flush();

    orv::BrowserWebView web;
    web.resize(1024, 768);
    web.show();
    bool loaded = false;
    QObject::connect(&web, &orv::BrowserWebView::loadFinished, [&](bool) { loaded = true; });
    web.load(QUrl::fromLocalFile(file.fileName()));
    while (!loaded)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    auto agent = std::make_shared<orv::WebEngineBrowserAgent>(&web);

    std::vector<double> times;
    qsizetype size = 0;
    for (int run = 0; run < 21; ++run) {
        std::optional<QString> out;
        QElapsedTimer t;
        t.start();
        agent->getPageInfo([&](const QString &text) { out = text; });
        while (!out)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        if (run > 0) // the first one compiles the script
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        size = out->size();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("page snapshot of %d elements: median %.1f ms (min %.1f, max %.1f), %lld characters; target < 100 ms\n",
                elements, median, times.front(), times.back(), static_cast<long long>(size));
    return median < 100.0 ? 0 : 2;
}
