/*
 * Reduces a buffer of PCM samples to one linear loudness figure and holds its peak between
 * buffers. The four format functions differ just in the lambda that scales a sample; a shared
 * template does the summing.
 */
#include "media/RecordingLevel.h"

#include <cmath>

namespace orv {

namespace {
// Four running sums let the compiler keep the loop in vector registers; the result is
// still the plain sum of squares in single precision.
template <typename T, typename Scale>
float rmsOf(const T *samples, std::size_t count, Scale scale)
{
    // An empty buffer reads as silence; without this the division by zero would give NaN.
    if (count == 0)
        return 0.f;
    float s0 = 0.f, s1 = 0.f, s2 = 0.f, s3 = 0.f;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const float a = scale(samples[i]), b = scale(samples[i + 1]);
        const float c = scale(samples[i + 2]), d = scale(samples[i + 3]);
        s0 += a * a;
        s1 += b * b;
        s2 += c * c;
        s3 += d * d;
    }
    // Takes the samples left when count is not a multiple of four: of 10 samples, the last two.
    for (; i < count; ++i) {
        const float a = scale(samples[i]);
        s0 += a * a;
    }
    return std::sqrt(((s0 + s1) + (s2 + s3)) / float(count));
}
} // namespace

namespace RecordingLevel {

float rmsInt16(const qint16 *samples, std::size_t count)
{
    return rmsOf(samples, count, [](qint16 v) { return float(v) / 32767.f; });
}

float rmsFloat32(const float *samples, std::size_t count)
{
    // One NaN or infinity would spoil the whole sum, so it counts as a silent sample.
    return rmsOf(samples, count, [](float v) { return std::isfinite(v) ? v : 0.f; });
}

float rmsInt32(const qint32 *samples, std::size_t count)
{
    return rmsOf(samples, count, [](qint32 v) { return float(double(v) / 2147483647.0); });
}

float rmsUInt8(const quint8 *samples, std::size_t count)
{
    return rmsOf(samples, count, [](quint8 v) { return (float(v) - 128.f) / 127.f; });
}

} // namespace RecordingLevel

void PeakLevel::update(float rms)
{
    const float decayed = m_value.load(std::memory_order_relaxed) * 0.85f;
    // Held 0.8, a new rms of 0.5 gives 0.68, while 0.7 gives 0.7.
    m_value.store(rms <= decayed ? decayed : rms, std::memory_order_relaxed);
}

} // namespace orv
