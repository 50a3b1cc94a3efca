#pragma once
// Runs the shelf's export, ZIP save and ZIP share one at a time and publishes the
// phase the panel's status bar shows. Blocking work (the package folder, the ZIP, its
// copy) runs on the thread pool; results come back to the GUI thread. Every road out
// removes the temporary ZIP, also when the panel and its coordinator go away mid-way,
// except a shared ZIP: the receiving program may read it later, so it stays until
// the application quits.
#include "files/ShareServices.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class FileOperationCenter;

class ShelfOperationCoordinator : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { idle, preparing, choosingDestination, saving, sharing, completed, failed };
        Kind kind = Kind::idle;
        QString message; // completed and failed

        bool isBusy() const;
        // The status line; empty for idle.
        QString label() const;
        bool operator==(const Phase &) const = default;
    };

    explicit ShelfOperationCoordinator(FileOperationCenter &center, QObject *parent = nullptr);
    ~ShelfOperationCoordinator() override;

    Phase phase() const { return m_phase; }
    void setPhase(const Phase &phase);

    // A new package folder in `destination`, and a queued copy of `paths` into it.
    void exportFiles(const QStringList &paths, const QString &packageName, const QString &destination,
                     std::function<void(const QString &folder)> onQueued = {});
    // `chooseDestination` runs on the GUI thread once the ZIP is built; none cancels.
    void compressAndSave(const QStringList &paths, const QString &baseName,
                         std::function<std::optional<QString>()> chooseDestination,
                         std::function<void(const QString &savedZip)> onSaved = {});
    void compressAndShare(const QStringList &paths, const QString &baseName, const ShareServices::Service &service);
    void cancel();

    // The first free of `name`, `name 2` ... `name 100` in `destination`, made.
    static std::expected<QString, QString> createPackageDirectory(const QString &name, const QString &destination);

Q_SIGNALS:
    void phaseChanged();

private:
    struct Running;
    void startArchive(const QStringList &paths, const QString &baseName,
                      std::function<void(const QString &zip, const QString &workspace)> completion);
    void cleanupArchive();

    FileOperationCenter &m_center;
    Phase m_phase;
    std::shared_ptr<Running> m_running;
    std::optional<std::pair<QString, QString>> m_archive; // zip, work folder
};

} // namespace orv
