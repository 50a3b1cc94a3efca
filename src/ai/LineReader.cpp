#include "ai/LineReader.h"

namespace orv {

void LineReader::feed(QByteArrayView chunk)
{
    // Drop what was read once it is most of the buffer, so a long stream is not held.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_scanFrom -= m_pos;
        m_pos = 0;
    }
    m_buffer.append(chunk);
}

std::optional<QByteArray> LineReader::nextLine()
{
    if (m_skipLineFeed && m_pos < m_buffer.size()) {
        m_skipLineFeed = false;
        if (m_buffer.at(m_pos) == '\n') {
            ++m_pos;
            m_scanFrom = std::max(m_scanFrom, m_pos);
        }
    }
    const char *data = m_buffer.constData();
    for (qsizetype i = std::max(m_scanFrom, m_pos); i < m_buffer.size(); ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        QByteArray line(data + m_pos, i - m_pos);
        m_pos = i + 1;
        m_scanFrom = m_pos;
        // A CR at the very end of the input so far may be the first half of CRLF.
        m_skipLineFeed = c == '\r';
        if (m_skipLineFeed && m_pos < m_buffer.size() && data[m_pos] == '\n') {
            ++m_pos;
            m_scanFrom = m_pos;
            m_skipLineFeed = false;
        }
        return line;
    }
    m_scanFrom = m_buffer.size();
    return std::nullopt;
}

std::optional<QByteArray> LineReader::finish()
{
    if (m_pos >= m_buffer.size())
        return std::nullopt;
    QByteArray line = m_buffer.mid(m_pos);
    m_buffer.clear();
    m_pos = m_scanFrom = 0;
    m_skipLineFeed = false;
    return line;
}

} // namespace orv
