/*
 * Builds the four kinds of decoding error and words each as one line. What `detail` holds depends
 * on the kind, so the named constructors keep the two in step, and description() relies on that
 * when it picks a sentence.
 */
#include "models/JsonDecodeError.h"

namespace orv {

JsonDecodeError JsonDecodeError::typeMismatch(QString path, QString expectedType)
{
    return {Kind::typeMismatch, std::move(path), std::move(expectedType)};
}

JsonDecodeError JsonDecodeError::valueMissing(QString path, QString expectedType)
{
    return {Kind::valueMissing, std::move(path), std::move(expectedType)};
}

JsonDecodeError JsonDecodeError::keyMissing(QString path, QString key)
{
    return {Kind::keyMissing, std::move(path), std::move(key)};
}

JsonDecodeError JsonDecodeError::dataCorrupted(QString path, QString description)
{
    return {Kind::dataCorrupted, std::move(path), std::move(description)};
}

QString JsonDecodeError::description() const
{
    switch (kind) {
    case Kind::typeMismatch:
        return QStringLiteral("Wrong type for '") + path + QStringLiteral("': expected ") + detail;
    case Kind::valueMissing:
        return QStringLiteral("Null value for '") + path + QStringLiteral("': expected ") + detail;
    case Kind::keyMissing:
        // The path is not printed for this kind or the next: a missing "risks" reads the same at
        // any depth. Callers that need the place must read `path`.
        return QStringLiteral("Missing required field: '") + detail + QLatin1Char('\'');
    case Kind::dataCorrupted:
        return QStringLiteral("Malformed JSON: ") + detail;
    }
    // Reached only if `kind` holds a value outside the enumeration.
    return QStringLiteral("Decoding error: ") + detail;
}

} // namespace orv
