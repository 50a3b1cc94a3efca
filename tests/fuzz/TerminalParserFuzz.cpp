// Any bytes, cut into any pieces, with resizes between them, must leave the
// screen whole: the cursor on the grid, every row as wide as the grid, the
// transcript's marks within its text, and nothing read or written out of
// bounds (the sanitizers watch for that).
#include "terminal/TerminalEmulator.h"
#include "terminal/VtParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    int columns = 1 + data[0] % 120;
    int rows = 1 + data[1] % 40;
    const size_t chunk = 1 + data[2] % 64;
    data += 3;
    size -= 3;
    orv::TerminalEmulator emulator(columns, rows, 50);
    orv::VtParser parser(emulator);
    orv::TerminalTranscript transcript;
    parser.setTranscript(&transcript);
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        parser.feed(QByteArrayView(reinterpret_cast<const char *>(data + at), qsizetype(n)));
        // Every shell mark lies within the text written down with it.
        for (const orv::ShellMark &mark : transcript.marks) {
            if (mark.at < 0 || mark.at > transcript.text.size())
                std::abort();
        }
        transcript = {};
        emulator.maintain();
        emulator.output() = {};
        // A piece that starts with 0xFE resizes the screen first.
        if (data[at] == 0xFE && n >= 3) {
            columns = 1 + data[at + 1] % 120;
            rows = 1 + data[at + 2] % 40;
            emulator.resize(columns, rows);
        }
        const orv::CellPosition c = emulator.cursor();
        if (c.row < 0 || c.row >= rows || c.column < 0 || c.column >= columns)
            std::abort();
        for (int r = 0; r < rows; ++r) {
            if (int(emulator.screen().row(r).cells.size()) != columns)
                std::abort();
        }
    }
    return 0;
}
