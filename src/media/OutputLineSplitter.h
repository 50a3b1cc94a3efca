#pragma once
// Turns the output of a running program, in pieces as they arrive, into its non-empty
// lines (UTF-8, trimmed); a line that is not valid UTF-8 is dropped, and a last piece
// without a line end is never reported. Pieces may come from several threads: one
// lock keeps them in order of arrival.
#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

namespace orv {

class OutputLineSplitter {
public:
    explicit OutputLineSplitter(std::function<void(const QString &line)> onLine) : m_onLine(std::move(onLine)) {}

    void append(const QByteArray &bytes);

private:
    std::mutex m_mutex;
    QByteArray m_buffer;
    std::function<void(const QString &)> m_onLine;
};

} // namespace orv
