/*
 * Reads timed stretches out of an engine's JSON with two levels of strictness: one element that is
 * no object voids the whole list, while an object with a missing or mistyped member drops only
 * itself.
 */
#include "media/WhisperResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

QList<WhisperSegment> decodeSegments(const QJsonValue &segments, bool trimText)
{
    const QJsonArray list = segments.toArray();
    if (!segments.isArray() || !std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return v.isObject(); }))
        return {};
    QList<WhisperSegment> out;
    for (const QJsonValue &entry : list) {
        const QJsonObject segment = entry.toObject();
        const QJsonValue start = segment.value(u"start"_s);
        const QJsonValue end = segment.value(u"end"_s);
        const QJsonValue text = segment.value(u"text"_s);
        // A start sent as the string "1.5" is no number here, so its entry is dropped rather than
        // placed at 0.
        if (start.isDouble() && end.isDouble() && text.isString())
            out.append(WhisperSegment{start.toDouble(), end.toDouble(),
                                      trimText ? text.toString().trimmed() : text.toString()});
    }
    return out;
}

} // namespace orv
