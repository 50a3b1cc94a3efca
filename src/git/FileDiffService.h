#pragma once
// Two files or two texts compared with `diff -u -N`, read back as the multi-file diff
// model: one file named after the right label, or none when the sides are equal.
// Files over 8 MiB are refused. Blocking (the pipes are drained while diff runs); any
// thread, never the GUI thread.
#include "models/UnifiedDiff.h"

#include <QList>
#include <QString>

#include <expected>
#include <variant>

namespace orv {

struct FileCompareRequest {
    struct Files {
        QString left;
        QString right;
        bool operator==(const Files &) const = default;
    };
    struct Texts {
        QString left;
        QString right;
        bool operator==(const Texts &) const = default;
    };
    std::variant<Files, Texts> source;
    QString leftLabel;
    QString rightLabel;

    static FileCompareRequest files(const QString &left, const QString &right);
    bool operator==(const FileCompareRequest &) const = default;
};

namespace FileDiffService {

constexpr qint64 kMaxFileBytes = 8'388'608;

// The error is the text to show.
std::expected<QList<DiffFile>, QString> diff(const FileCompareRequest &request);
std::expected<QList<DiffFile>, QString> diffFiles(const QString &left, const QString &right, const QString &leftLabel,
                                                  const QString &rightLabel);
std::expected<QList<DiffFile>, QString> diffTexts(const QString &left, const QString &right, const QString &leftLabel,
                                                  const QString &rightLabel);
// "Arquivo grande demais para comparar aqui (9.1 MB)."
QString tooLargeText(qint64 bytes);
// diff's output rewritten with a git header naming the two labels; empty when equal.
QString gitStyle(const QString &output, const QString &leftLabel, const QString &rightLabel);

} // namespace FileDiffService

} // namespace orv
