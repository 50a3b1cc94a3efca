// The least a terminal built on Qt Widgets does, as a yardstick beside the real ones in
// bench/terminal-peers: one window, a program in a pseudo-terminal read on the GUI thread,
// its output kept as plain lines (only the background colours of the 256-colour palette
// are read, so a prompt's colour shows), typed keys written straight to the program, and
// each change painted at once. It starts Qt the way OrvaneTerm does (no shared-memory
// images, Qt's own event loop), so what it measures is the toolkit's share of a start or
// of a key's way to the screen, with nothing of an application on top.
//
//   orv_bench_qt_floor <program> [arguments...]
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdlib>
#include <vector>

#include <pty.h>
#include <unistd.h>

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;

// xterm's 256 colours: 16 named, a 6x6x6 cube, 24 greys.
QColor paletteColour(int index)
{
    static const QRgb named[16] = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
                                   0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
    if (index < 16)
        return QColor(named[index]);
    if (index < 232) {
        const int i = index - 16;
        const auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
        return QColor(level(i / 36), level((i / 6) % 6), level(i % 6));
    }
    const int grey = 8 + (index - 232) * 10;
    return QColor(grey, grey, grey);
}

struct Cell {
    char32_t ch = U' ';
    QColor background;
};

class FloorTerminal final : public QWidget {
public:
    explicit FloorTerminal(char **command)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        const QFontMetrics metrics(m_font);
        m_cellWidth = metrics.horizontalAdvance(QLatin1Char('M'));
        m_cellHeight = metrics.height();
        m_ascent = metrics.ascent();
        resize(kColumns * m_cellWidth, kRows * m_cellHeight);
        m_rows.assign(kRows, std::vector<Cell>(kColumns));

        winsize size{};
        size.ws_col = kColumns;
        size.ws_row = kRows;
        const pid_t pid = forkpty(&m_pty, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            execvp(command[0], command);
            _exit(127);
        }
        auto *readable = new QSocketNotifier(m_pty, QSocketNotifier::Read, this);
        connect(readable, &QSocketNotifier::activated, this, [this, readable] {
            char bytes[8192];
            const ssize_t n = ::read(m_pty, bytes, sizeof bytes);
            if (n <= 0) {
                readable->setEnabled(false);
                QApplication::quit();
                return;
            }
            m_changed = QRect();
            for (ssize_t i = 0; i < n; ++i)
                take(static_cast<unsigned char>(bytes[i]));
            if (!m_changed.isNull())
                repaint(m_changed);
        });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        QByteArray bytes = event->text().toUtf8();
        if (event->key() == Qt::Key_Return)
            bytes = "\r";
        if (!bytes.isEmpty())
            (void)::write(m_pty, bytes.constData(), size_t(bytes.size()));
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        painter.setFont(m_font);
        painter.setPen(Qt::black);
        for (int r = 0; r < kRows; ++r) {
            if (!event->rect().intersects(QRect(0, r * m_cellHeight, width(), m_cellHeight)))
                continue;
            for (int c = 0; c < kColumns; ++c) {
                const Cell &cell = m_rows[size_t(r)][size_t(c)];
                const QRect box(c * m_cellWidth, r * m_cellHeight, m_cellWidth, m_cellHeight);
                if (cell.background.isValid())
                    painter.fillRect(box, cell.background);
                if (cell.ch != U' ')
                    painter.drawText(box.left(), box.top() + m_ascent, QString::fromUcs4(&cell.ch, 1));
            }
        }
    }

private:
    void touch(int row, int column)
    {
        m_changed |= QRect(column * m_cellWidth, row * m_cellHeight, m_cellWidth, m_cellHeight);
    }

    void put(char32_t ch)
    {
        if (m_column >= kColumns) {
            m_column = 0;
            lineFeed();
        }
        m_rows[size_t(m_row)][size_t(m_column)] = {ch, m_background};
        touch(m_row, m_column);
        ++m_column;
    }

    void lineFeed()
    {
        if (m_row + 1 < kRows) {
            ++m_row;
            return;
        }
        m_rows.erase(m_rows.begin());
        m_rows.emplace_back(kColumns);
        m_changed = rect();
    }

    // Control characters, CSI and OSC sequences; of the CSIs only SGR's background
    // colours and erases to the end of the line act, everything else is skipped.
    void take(unsigned char b)
    {
        switch (m_state) {
        case State::Ground:
            if (b == 0x1b) {
                m_state = State::Escape;
            } else if (b == '\r') {
                m_column = 0;
            } else if (b == '\n') {
                lineFeed();
            } else if (b == '\b') {
                m_column = std::max(0, m_column - 1);
            } else if (b >= 0x20 && b != 0x7f) {
                if (b < 0x80) {
                    put(b);
                } else if (b >= 0xc0) {
                    m_utf8 = b & (b >= 0xf0 ? 0x07 : b >= 0xe0 ? 0x0f : 0x1f);
                    m_utf8Left = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : 1;
                } else if (m_utf8Left > 0) {
                    m_utf8 = (m_utf8 << 6) | (b & 0x3f);
                    if (--m_utf8Left == 0)
                        put(m_utf8);
                }
            }
            break;
        case State::Escape:
            m_state = b == '[' ? State::Csi : b == ']' ? State::Osc : State::Ground;
            m_parameters.clear();
            break;
        case State::Csi:
            if (b >= 0x40 && b <= 0x7e) {
                if (b == 'm')
                    selectGraphics();
                else if (b == 'K')
                    for (int c = m_column; c < kColumns; ++c) {
                        m_rows[size_t(m_row)][size_t(c)] = {};
                        touch(m_row, c);
                    }
                m_state = State::Ground;
            } else {
                m_parameters += char(b);
            }
            break;
        case State::Osc:
            if (b == 0x07 || b == 0x1b)
                m_state = b == 0x1b ? State::Escape : State::Ground;
            break;
        }
    }

    void selectGraphics()
    {
        const QList<QByteArray> numbers = m_parameters.split(';');
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            const int n = numbers[i].toInt();
            if (n == 0)
                m_background = QColor();
            else if (n == 48 && i + 2 < numbers.size() && numbers[i + 1].toInt() == 5)
                m_background = paletteColour(numbers[i += 2].toInt() & 0xff);
        }
    }

    enum class State { Ground, Escape, Csi, Osc };
    int m_pty = -1;
    QFont m_font;
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    std::vector<std::vector<Cell>> m_rows;
    int m_row = 0;
    int m_column = 0;
    QColor m_background;
    State m_state = State::Ground;
    QByteArray m_parameters;
    char32_t m_utf8 = 0;
    int m_utf8Left = 0;
    QRect m_changed;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    qputenv("QT_XCB_NO_MITSHM", "1");
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    FloorTerminal terminal(argv + 1);
    terminal.show();
    return app.exec();
}
