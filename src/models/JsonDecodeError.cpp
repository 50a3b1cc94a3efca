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

} // namespace orv
