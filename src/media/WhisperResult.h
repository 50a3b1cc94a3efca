#pragma once
// What either transcription engine gives back: the text, its length and its timed
// stretches, with what the local engine adds (a checking pass and its agreement).
#include <QList>
#include <QString>

class QJsonValue;

namespace orv {

struct WhisperSegment {
    double start = 0; // seconds from the start of the transcribed audio
    double end = 0;
    QString text;
    bool operator==(const WhisperSegment &) const = default;
};

struct WhisperResult {
    QString text;
    double duration = 0; // seconds
    QList<WhisperSegment> segments;
    QString verificationText;
    double similarity = 1.0; // 0 to 1
    bool reviewRequired = false;
    QString engine = QStringLiteral("openai");
    QString model = QStringLiteral("whisper-1");
    QString editedText;
    bool operator==(const WhisperResult &) const = default;
};

// The "segments" member of an engine's JSON answer: each object with a number "start",
// a number "end" and a text "text", in order (the text trimmed when asked); others are
// skipped, and a value that is no list of objects gives none.
QList<WhisperSegment> decodeSegments(const QJsonValue &segments, bool trimText);

} // namespace orv
