/*
 * Writes ids in one upper-case text form, reads that form back strictly, and makes random ids from
 * a generator that each thread keeps for itself. Text from uuidText passes parseUuid unchanged in
 * meaning, the null id included.
 */
#include "platform/Uuid.h"

#include <QRandomGenerator>

#include <array>
#include <random>

namespace orv {

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
        if (dash ? c != u'-' : !(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    // fromString answers a failure with a null id, so null is accepted only when the text really
    // spells out all zeros.
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

QUuid quickUuid()
{
    // Being thread_local, the generator needs no lock, and the system source is read once per
    // thread.
    thread_local std::mt19937_64 generator = [] {
        std::array<quint32, 8> seed;
        QRandomGenerator::system()->fillRange(seed.data(), seed.size());
        std::seed_seq sequence(seed.begin(), seed.end());
        return std::mt19937_64(sequence);
    }();
    // Two draws give 128 bits; the version and variant overwrite six of them, which leaves 122
    // random.
    const quint64 high = generator();
    const quint64 low = generator();
    // The version (4) and variant (10xx) bits, as QUuid::createUuid() sets them.
    return QUuid(quint32(high >> 32), quint16(high >> 16), quint16((high & 0x0FFF) | 0x4000),
                 uchar(((low >> 56) & 0x3F) | 0x80), uchar(low >> 48), uchar(low >> 40), uchar(low >> 32),
                 uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
}

} // namespace orv
