#pragma once
// The "Extensões" detail view: the extensions that take the most space below the
// displayed folder (its whole subtree), each with a bar against the largest total, the
// total and the number of files. Read-only; the walk runs once per node and refresh
// tick. GUI thread.
#include "disk/DiskNode.h"

#include <QColor>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace orv {

class DiskTopExtensionsView : public QWidget {
    Q_OBJECT
public:
    explicit DiskTopExtensionsView(int limit, QWidget *parent = nullptr);

    void setNode(const DiskNodePtr &node, int refreshTick);
    void setRefreshTick(int refreshTick);

    // The first `limit` aggregates, kept per node and refresh tick (the limit is not part
    // of the key).
    const std::vector<ExtensionAggregate> &aggregates();
    QString cacheKey() const { return m_key; }

    // Bar fill of each entry against the first (largest) one, capped at 1.
    static double fraction(qint64 total, qint64 largest);
    // "1 arquivo", "0 arquivos", "2 arquivos".
    static QString countText(qint64 count);
    // The bar colour of an extension: saturation 0.55, value 0.7, drawn at 65 %.
    static QColor barColor(const QString &ext);

private:
    void rebuild();

    int m_limit;
    DiskNodePtr m_node;
    int m_refreshTick = 0;
    QString m_key;
    std::vector<ExtensionAggregate> m_aggregates;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace orv
