#pragma once
// The "Top Arquivos" detail view: the largest files anywhere below the displayed folder,
// ranked, each with its folder's name, its size and a button with the node menu. A
// double click opens the file, a single click shows it in the file manager. The list is
// collected once per node and refresh tick. GUI thread.
#include "ui/disk/DiskViewSupport.h"

#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace orv {

class DiskTopFilesView : public QWidget {
    Q_OBJECT
public:
    DiskTopFilesView(DiskNodeServices services, DiskViewCallbacks callbacks, int limit, QWidget *parent = nullptr);

    void setNode(const DiskNodePtr &node, int refreshTick);
    void setRefreshTick(int refreshTick);
    void setLimit(int limit) { m_limit = limit; }

    // At most `limit` files, kept per node and refresh tick (not per limit).
    const std::vector<DiskNodePtr> &largestFiles();
    QString cacheKey() const { return m_key; }
    std::optional<QUuid> hoveredId() const { return m_hoveredId; }
    QList<QWidget *> rows() const;

    static QString iconFor(const QString &extensionKey);
    // The name of the folder that holds the file.
    static QString folderName(const QString &path);

    void openFile(const DiskNodePtr &file);
    void setHovered(const std::optional<QUuid> &id);
    void showMenu(const DiskNodePtr &file, const QPoint &globalPosition);

Q_SIGNALS:
    void revealRequested(const QString &path);

private:
    void rebuild();

    DiskNodeServices m_services;
    DiskViewCallbacks m_callbacks;
    int m_limit;
    DiskNodePtr m_node;
    int m_refreshTick = 0;
    QString m_key;
    std::vector<DiskNodePtr> m_files;
    std::optional<QUuid> m_hoveredId;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace orv
