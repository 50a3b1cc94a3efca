#pragma once
#include <QString>

#include <expected>

namespace orv {

// The error value of a failed call: `message` is the text a user may see, `detail`
// is for the log (never a secret).
struct Error {
    QString message;
    QString detail;
    int code = 0;

    static Error of(QString message, QString detail = {}, int code = 0)
    {
        return Error{std::move(message), std::move(detail), code};
    }
};

template <typename T>
using Result = std::expected<T, Error>;

} // namespace orv
