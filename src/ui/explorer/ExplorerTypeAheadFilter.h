#pragma once
// The text typed into an item view that narrows what it shows: an item stays when its
// name contains the query anywhere, ignoring case (locale-aware folding), in the
// listing's own order. An empty query shows everything.
#include "files/FileItem.h"

#include <QList>
#include <QString>

namespace orv {

struct ExplorerTypeAheadFilter {
    QString query;

    bool isActive() const { return !query.isEmpty(); }
    bool matches(const QString &name) const;
    QList<FileItem> apply(const QList<FileItem> &items) const;

    bool operator==(const ExplorerTypeAheadFilter &) const = default;
};

} // namespace orv
