#pragma once
// What the information panel shows for one item, without a window: the rows of its
// groups ("Geral", "Link simbólico", "Permissões", "Tags", "Comentário do Spotlight",
// "Abrir com") and their texts.
#include "files/FileInfo.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv::FileInfoPanelLogic {

struct Row {
    QString label;
    QString value;
    bool operator==(const Row &) const = default;
};

struct Group {
    QString title;
    QList<Row> rows; // empty for the groups drawn otherwise (tags, comment, applications)
};

// "—" without a date; else the user's abbreviated date and short time.
QString formatDate(const std::optional<QDateTime> &date);
// "rw-r--r--  (644)", or "—  (—)" when the mode could not be read.
QString posixText(const std::optional<qint16> &mode);
QString sizeText(const std::optional<qint64> &bytes);
QList<Group> groups(const FileInfo &info, const std::optional<QString> &comment);

} // namespace orv::FileInfoPanelLogic
