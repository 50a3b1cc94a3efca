#pragma once
// The terminal benches' payloads, after vtebench: scrolling coloured text, random
// cursor writes on the alternate screen, mixed-width Unicode, and a colour-heavy
// full screen (256-colour foreground and background changing every 1-40 cells at
// random positions, as a system monitor, a coloured editor or a multiplexer's
// status line draws). Seeded, so every run feeds the same bytes; they follow the
// generators of bench/terminal-peers.
#include <QByteArray>

#include <algorithm>
#include <iterator>
#include <random>

namespace orv::bench {

enum Payload { Scrolling, AlternateScreen, Unicode, ColourHeavy };

inline QByteArray makePayload(Payload kind, qsizetype bytes)
{
    std::mt19937 rng(7);
    QByteArray out;
    out.reserve(bytes + 256);
    static const char words[] = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
    static const char *const wide[] = {"中", "文", "字", "🥰", "🚀", "한", "글", "ア"};
    static const char *const narrow[] = {"ação", "é", "ü", "─", "│", "┼", "λ", "→", "e\xcc\x81"};
    switch (kind) {
    case Scrolling:
        while (out.size() < bytes) {
            out += QByteArray("\x1b[3" + QByteArray::number(rng() % 8) + 'm');
            const int len = 20 + int(rng() % 100);
            for (int i = 0; i < len; ++i)
                out += words[rng() % (sizeof(words) - 1)];
            out += "\x1b[0m\r\n";
        }
        break;
    case AlternateScreen:
        out += "\x1b[?1049h";
        while (out.size() < bytes) {
            out += QByteArray("\x1b[" + QByteArray::number(1 + rng() % 24) + ';' + QByteArray::number(1 + rng() % 80) + 'H');
            out += QByteArray("\x1b[38;5;" + QByteArray::number(rng() % 256) + 'm');
            const int len = 1 + int(rng() % 12);
            for (int i = 0; i < len; ++i)
                out += char('A' + rng() % 26);
        }
        out += "\x1b[?1049l";
        break;
    case Unicode:
        while (out.size() < bytes) {
            const int len = 10 + int(rng() % 40);
            for (int i = 0; i < len; ++i)
                out += (rng() % 3 == 0) ? wide[rng() % std::size(wide)] : narrow[rng() % std::size(narrow)];
            out += "\r\n";
        }
        break;
    case ColourHeavy: {
        // From a random cell to the end of its row at most: one to four spans, each
        // with a foreground and background of the 256 (as two sequences, a quarter
        // of them as one) and 1-40 cells of text. Nothing wraps.
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .:%/-[]|";
        QByteArray pool(4096, Qt::Uninitialized);
        for (char &c : pool)
            c = letters[rng() % (sizeof(letters) - 1)];
        out += "\x1b[?1049h";
        while (out.size() < bytes) {
            const int column = 1 + int(rng() % 80);
            out += "\x1b[" + QByteArray::number(1 + rng() % 24) + ';' + QByteArray::number(column) + 'H';
            int left = 81 - column;
            for (int spans = 1 + int(rng() % 4); spans > 0 && left > 0; --spans) {
                const int n = std::min(left, 1 + int(rng() % 40));
                const QByteArray fg = QByteArray::number(rng() % 256);
                const QByteArray bg = QByteArray::number(rng() % 256);
                if (rng() % 4 == 0)
                    out += "\x1b[38;5;" + fg + ";48;5;" + bg + 'm';
                else
                    out += "\x1b[38;5;" + fg + "m\x1b[48;5;" + bg + 'm';
                out += pool.mid(qsizetype(rng() % quint32(pool.size() - n)), n);
                left -= n;
            }
        }
        out += "\x1b[0m\x1b[?1049l";
        break;
    }
    }
    return out;
}

} // namespace orv::bench
