// Runs vttest in the terminal engine, in a real pseudo-terminal at 80x24, walks one
// menu screen by screen and writes each screen as text, in the same form
// docs/terminal-vttest/take-screens makes of xterm's printed screens, so the two can
// be compared line by line. A test tool; vttest is installed by that script.
//
//   orv_vttest_screens OUTDIR MENU
//
// Each screen is OUTDIR/NN.txt: one line per row, "|" + the row's text + "|",
// prefixed with the row's size ("DW ", "DHT ", "DHB ") when it is not single, and
// followed by a line of attribute digits (bold 1, underline 2, blink 4, inverse 8,
// as hex) under the row when any of its cells has one of them.
#include "terminal/PtySession.h"
#include "terminal/TerminalScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

using namespace orv;

namespace {

QString rowText(const TerminalScreen &screen, int row)
{
    const std::vector<TerminalCell> cells = screen.lineCells(row);
    QString text;
    QString attributes;
    bool anyAttribute = false;
    for (const TerminalCell &cell : cells) {
        if (cell.isWideContinuation())
            continue;
        text += cell.text();
        int mask = 0;
        if (cell.attributes.testFlag(CellAttribute::Bold))
            mask |= 1;
        if (cell.attributes.testAnyFlags(CellAttribute::Underline | CellAttribute::DoubleUnderline))
            mask |= 2;
        if (cell.attributes.testFlag(CellAttribute::Blink))
            mask |= 4;
        if (cell.attributes.testFlag(CellAttribute::Inverse))
            mask |= 8;
        // Attributes of blanks and spaces do not show as text: only those of text count.
        if (cell.isBlank() || cell.chars[0] == U' ')
            mask = 0;
        anyAttribute = anyAttribute || mask != 0;
        attributes += mask == 0 ? QChar(u' ') : QChar(QString::number(mask, 16).at(0));
    }
    while (text.endsWith(u' ')) {
        text.chop(1);
    }
    attributes.truncate(text.size());
    while (attributes.endsWith(u' '))
        attributes.chop(1);
    QString prefix;
    switch (screen.lineSize(row)) {
    case LineSize::Single:
        break;
    case LineSize::DoubleWidth:
        prefix = QStringLiteral("DW ");
        break;
    case LineSize::DoubleHeightTop:
        prefix = QStringLiteral("DHT ");
        break;
    case LineSize::DoubleHeightBottom:
        prefix = QStringLiteral("DHB ");
        break;
    }
    QString out = prefix + u'|' + text + u"|\n";
    if (anyAttribute)
        out += QString(prefix.size() + 1, u' ') + attributes + u'\n';
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: orv_vttest_screens OUTDIR MENU\n");
        return 2;
    }
    const QString outDir = args[1];
    const QByteArray menu = args[2].toUtf8();
    const QString vttest = QStandardPaths::findExecutable(QStringLiteral("vttest"));
    if (vttest.isEmpty()) {
        std::fprintf(stderr, "vttest is not installed\n");
        return 2;
    }
    QDir().mkpath(outDir);

    TerminalScreen screen({80, 24});
    auto started = PtySession::start({vttest, {}, std::nullopt, {80, 24}, QDir::tempPath()});
    if (!started) {
        std::fprintf(stderr, "vttest did not start: %s\n", qPrintable(started.error().detail));
        return 1;
    }
    PtySession *pty = started->get();
    QObject::connect(pty, &PtySession::outputReceived, &screen, [&](const QByteArray &b) { screen.feed(b); });
    QObject::connect(&screen, &TerminalScreen::replyReady, pty, [pty](const QByteArray &b) { pty->write(b); });
    QObject::connect(pty, &PtySession::exited, &app, [&] { app.exit(0); });

    // A screen is taken once the output has been quiet for a while.
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(700);
    QObject::connect(pty, &PtySession::outputReceived, &quiet, [&] { quiet.start(); });

    int step = 0;
    bool inMenu = false;
    QObject::connect(&quiet, &QTimer::timeout, &app, [&] {
        const bool atMainMenu = screen.visibleLines().join(u'\n').contains(QStringLiteral("Choose test type"));
        if (step == 0) {
            pty->write(QByteArray(menu + "\r"));
            ++step;
            return;
        }
        if (atMainMenu && inMenu) {
            pty->write("0\r");
            return;
        }
        inMenu = true;
        QString text;
        for (int r = 0; r < screen.rows(); ++r)
            text += rowText(screen, r);
        QFile file(QStringLiteral("%1/%2.txt").arg(outDir).arg(step, 2, 10, QChar(u'0')));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        if (++step > 60) {
            app.exit(1);
            return;
        }
        pty->write("\r");
    });
    QTimer::singleShot(20000 * 6, &app, [&] { app.exit(1); });
    quiet.start();
    return app.exec();
}
