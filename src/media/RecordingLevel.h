#pragma once
// The recorders' level meter: the root mean square of each captured buffer (1 is full
// scale), held as a peak that falls by a factor of 0.85 per buffer. Linear, never
// decibels. Safe to update on a capture thread and read from the GUI thread.
#include <QtGlobal>

#include <atomic>
#include <cstddef>

namespace orv {

namespace RecordingLevel {

// RMS of signed 16-bit samples, each divided by 32767 (so -32768 is a little over 1).
float rmsInt16(const qint16 *samples, std::size_t count);
// RMS of 32-bit float samples; every sample counts, whatever its channel.
float rmsFloat32(const float *samples, std::size_t count);
// RMS of signed 32-bit samples, divided by 2^31 - 1.
float rmsInt32(const qint32 *samples, std::size_t count);
// RMS of unsigned 8-bit samples centred on 128, divided by 127.
float rmsUInt8(const quint8 *samples, std::size_t count);

} // namespace RecordingLevel

class PeakLevel {
public:
    // The larger of `rms` and the held level times 0.85.
    void update(float rms);
    float value() const { return m_value.load(std::memory_order_relaxed); }

private:
    // One writer (the capture side); an atomic stands in for the lock around the value.
    std::atomic<float> m_value{0.f};
};

} // namespace orv
