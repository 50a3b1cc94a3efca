#pragma once
// One capture leg of a recording session (microphone, system audio, screen): a
// single-use object that writes one part file. start, then exactly one of stop (the
// finished file) or cancel (the file deleted). Every answer arrives on the GUI thread,
// possibly before the call returns. A recorder that is destroyed stops its capture.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orv {

struct RecorderPartResult {
    std::optional<QString> path;       // the part file; none when there is none
    std::optional<QString> writerError; // the encoder failed: the user text
    // When the first sample was captured (ms since the epoch), to line the parts up.
    std::optional<qint64> firstSampleAt;
};

class RecorderPart : public QObject {
    Q_OBJECT
public:
    // None: capture runs; else the user text of the failure.
    using StartDone = std::function<void(std::optional<QString> error)>;
    using StopDone = std::function<void(RecorderPartResult result)>;

    using QObject::QObject;

    virtual void start(const QString &outputPath, StartDone done) = 0;
    virtual void stop(StopDone done) = 0;
    virtual void cancel(std::function<void()> done) = 0;
    // The current meter level (linear, 1 is full scale); 0 for a recorder without one.
    virtual float level() const { return 0.f; }
};

} // namespace orv
