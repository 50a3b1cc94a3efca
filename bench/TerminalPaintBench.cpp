// What one frame of a full-screen program costs the GUI thread, as the user sees
// it: the screen is fed the next slice of a payload (enough to rewrite every
// cell), then the view brings its frame up to date and paints all of it into its
// window (on a real display the image goes on to the X server). Beside it,
// "floor": the least painter of the same cells, one fill per run of a background
// and one glyph run per run of a foreground, with the colours and glyphs worked out
// before the clock starts; what Qt's raster engine itself takes for those runs.
//
//   orv_bench_terminal_paint [frames [payload]]   400 frames of each payload by default
//   QT_QPA_PLATFORM=offscreen, or DISPLAY=:N for the window system's share
#include "terminal/TerminalScreen.h"
#include "ui/terminal/OrvTerminalView.h"

#include "TerminalPayloads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace orv;

// Same colours as the view, so the runs split where the view's do.
QColor resolved(const TerminalColors &colors, const TerminalColor &c, bool foreground)
{
    return colors.resolve(c, foreground);
}

class FloorPainter final : public QWidget {
public:
    FloorPainter(QFont font, QSize cell, int ascent) : m_raw(QRawFont::fromFont(font)), m_cell(cell), m_ascent(ascent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The runs of a frame, as a painter that knows nothing else would draw them.
    void take(const TerminalFrame &frame)
    {
        m_fills.clear();
        m_texts.clear();
        for (int r = 0; r < int(frame.rows.size()); ++r) {
            const std::vector<TerminalCell> &cells = frame.rows[size_t(r)];
            int c = 0;
            while (c < int(cells.size())) {
                int end = c + 1;
                while (end < int(cells.size()) && cells[size_t(end)].foreground == cells[size_t(c)].foreground
                       && cells[size_t(end)].background == cells[size_t(c)].background)
                    ++end;
                const int y = r * m_cell.height();
                if (!cells[size_t(c)].background.isDefault())
                    m_fills.push_back({QRect(c * m_cell.width(), y, (end - c) * m_cell.width(), m_cell.height()),
                                       resolved(m_colors, cells[size_t(c)].background, false)});
                QList<quint32> glyphs;
                QList<QPointF> positions;
                for (int k = c; k < end; ++k) {
                    const char32_t ch = cells[size_t(k)].chars[0];
                    if (ch == 0 || ch == U' ')
                        continue;
                    quint32 index = 0;
                    int count = 1;
                    const QString text = QString::fromUcs4(&ch, 1);
                    if (m_raw.glyphIndexesForChars(text.constData(), text.size(), &index, &count) && count == 1) {
                        glyphs.append(index);
                        positions.append(QPointF(k * m_cell.width(), y + m_ascent));
                    }
                }
                if (!glyphs.isEmpty()) {
                    QGlyphRun run;
                    run.setRawFont(m_raw);
                    run.setGlyphIndexes(glyphs);
                    run.setPositions(positions);
                    m_texts.push_back({run, resolved(m_colors, cells[size_t(c)].foreground, true)});
                }
                c = end;
            }
        }
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), m_colors.background());
        for (const auto &[rect, colour] : m_fills)
            painter.fillRect(rect, colour);
        for (const auto &[run, colour] : m_texts) {
            painter.setPen(colour);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }

private:
    TerminalColors m_colors;
    QRawFont m_raw;
    QSize m_cell;
    int m_ascent;
    std::vector<std::pair<QRect, QColor>> m_fills;
    std::vector<std::pair<QGlyphRun, QColor>> m_texts;
};

struct Figures {
    double median = 0;
    double p90 = 0;
};

Figures figuresOf(std::vector<double> &micros)
{
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return {};
    return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 9 / 10)]};
}

double elapsedMicros(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1000.0; }

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(20, atoi(argv[1])) : 400;
    constexpr qsizetype kSlice = 64 * 1024;

    std::printf("payload | view frame (µs, median / p90) | of which the frame's copy | floor painter | cells drawn "
                "by runs | platform %s\n",
                qPrintable(QGuiApplication::platformName()));
    const struct {
        const char *name;
        bench::Payload kind;
    } payloads[] = {{"alternate", bench::AlternateScreen}, {"colour", bench::ColourHeavy}, {"unicode", bench::Unicode}};
    for (const auto &payload : payloads) {
        if (argc > 2 && qstrcmp(argv[2], payload.name) != 0)
            continue;
        const QByteArray bytes = bench::makePayload(payload.kind, kSlice * (frames + 2));
        TerminalScreen screen(QSize(80, 24));
        OrvTerminalView view;
        view.setScreen(&screen);
        view.resize(view.sizeHint());
        view.show();
        FloorPainter floor(view.terminalFont(), view.cellSize(), view.cellSize().height() * 3 / 4);
        floor.resize(view.size());
        floor.show();
        QCoreApplication::processEvents();
        const auto *bar = view.findChild<QScrollBar *>();
        const QRect terminalArea(0, 0, view.width() - (bar ? bar->width() : 0), view.height());

        std::vector<double> viewTimes, copyTimes, floorTimes;
        qsizetype at = 0;
        int runs = 0;
        for (int i = 0; i < frames; ++i) {
            // Its damage is not told: the view paints only when asked here.
            screen.blockSignals(true);
            screen.feed(QByteArrayView(bytes).sliced(at, kSlice));
            screen.blockSignals(false);
            at += kSlice;
            TerminalFrame copy = view.frame();
            QElapsedTimer t;
            t.start();
            screen.updateFrame(copy);
            copyTimes.push_back(elapsedMicros(t));
            // All of the terminal, as after a flood's frame that touched every row (the
            // scroll bar beside it has nothing new); the frame is brought up to date
            // inside the paint.
            t.start();
            view.repaint(terminalArea);
            viewTimes.push_back(elapsedMicros(t));
            floor.take(view.frame());
            t.start();
            floor.repaint();
            floorTimes.push_back(elapsedMicros(t));
            runs = 0;
            for (const auto &row : view.frame().rows)
                for (size_t c = 0; c < row.size(); ++c)
                    runs += c == 0 || !(row[c].foreground == row[c - 1].foreground
                                        && row[c].background == row[c - 1].background);
            // Timers and posted events of the view (its own paint requests) run
            // between frames, outside the clock.
            QCoreApplication::processEvents();
        }
        const Figures v = figuresOf(viewTimes);
        const Figures c = figuresOf(copyTimes);
        const Figures f = figuresOf(floorTimes);
        std::printf("%s | %.0f / %.0f | %.0f / %.0f | %.0f / %.0f | %d runs\n", payload.name, v.median, v.p90, c.median,
                    c.p90, f.median, f.p90, runs);
    }
    return 0;
}
