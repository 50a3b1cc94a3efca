#pragma once
// Splits a byte stream into lines. Chunks may end anywhere, including between the
// CR and LF of one line ending; LF, CR and CRLF all end a line and are not part of
// it. Used for server-sent events ("data: ..." lines) and newline-delimited JSON.
#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace orv {

class LineReader {
public:
    void feed(QByteArrayView chunk);

    // The next complete line, or nothing until more input arrives.
    std::optional<QByteArray> nextLine();

    // At the end of the input: the last line when it had no line ending.
    std::optional<QByteArray> finish();

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;      // start of the first unread line
    qsizetype m_scanFrom = 0; // where the search for an ending resumes
    bool m_skipLineFeed = false; // the last line ended in CR; a following LF belongs to it
};

} // namespace orv
