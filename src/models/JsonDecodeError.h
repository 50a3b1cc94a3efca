#pragma once
// Why a JSON value did not decode into a record, with the chain of keys and list
// positions that led to it ("successCriteria.0.kind"). Records that a model writes
// report these so that the plan parser can say what was wrong.
#include <QString>

#include <expected>

namespace orv {

struct JsonDecodeError {
    enum class Kind {
        typeMismatch,  // present with another JSON type; `detail` is the expected type
        valueMissing,  // null where a value is required; `detail` is the expected type
        keyMissing,    // `detail` is the missing key
        dataCorrupted, // not JSON, or a word outside an enumeration; `detail` describes it
    };

    Kind kind = Kind::dataCorrupted;
    QString path;
    QString detail;

    static JsonDecodeError typeMismatch(QString path, QString expectedType);
    static JsonDecodeError valueMissing(QString path, QString expectedType);
    static JsonDecodeError keyMissing(QString path, QString key);
    static JsonDecodeError dataCorrupted(QString path, QString description);

    // One English line: "Wrong type for 'a.b': expected String", "Missing required
    // field: 'risks'", "Malformed JSON: ...".
    QString description() const;
};

template <typename T>
using Decoded = std::expected<T, JsonDecodeError>;

} // namespace orv
