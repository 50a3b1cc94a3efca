#pragma once
// The one live profile of this machine (hardware, system, shell, developer tools and
// package managers), kept in system_profile.json. It loads the stored profile when
// made; refresh() collects a new one in the background when the stored one is stale
// (no tools and no processor, or older than three days) or when forced, publishes it
// and writes it back. The personalisation pane shows it and the prompt blocks read it.
//
// Lives on the GUI thread, where refresh() is called and changed() is emitted;
// profile() and isRefreshing() may be read from any thread.
#include "memory/PersonalizationSources.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace orv {

class StoreWriter;

class SystemProfileService final : public SystemProfileSource {
    Q_OBJECT
public:
    // Three days.
    static constexpr qint64 kStaleAfterSeconds = 259200;

    using Collector = std::function<SystemProfile()>;
    using Clock = std::function<QDateTime()>;

    // Reads `baseDirectory`/system_profile.json (an unreadable one is moved aside when
    // the next profile is saved). `collect` defaults to collect(), `clock` (UTC) to the
    // system clock.
    SystemProfileService(const QString &baseDirectory, StoreWriter &writer, Collector collect = {}, Clock clock = {},
                         QObject *parent = nullptr);
    // Waits for a collection still running.
    ~SystemProfileService() override;

    SystemProfile profile() const override;
    bool isRefreshing() const override;
    // Starts a collection unless one runs, or the profile is fresh and `force` is false.
    void refresh(bool force) override;
    bool isStale() const;

    // Looks at this machine: /proc, os-release and uname, the application's environment
    // `application`, the tools on the login shell's PATH with their versions and the
    // package managers with their packages. The probes run with the minimal child
    // environment and the opt-outs of telemetry and update checks. Blocking, a few
    // seconds at most; any thread.
    static SystemProfile collect(const QProcessEnvironment &application);

    // ---- What collect() reads, as pure functions -----------------------------------
    struct CpuFacts {
        QString model;
        int physicalCores = 0;
        int logicalCores = 0;
    };
    // /proc/cpuinfo: the first "model name", the distinct (physical id, core id) pairs
    // (the logical count when the file names none) and the processors.
    static CpuFacts cpuFrom(const QByteArray &cpuinfo);
    // MemTotal of /proc/meminfo in gibibytes, rounded half away from zero.
    static int memoryGBFrom(const QByteArray &meminfo);
    // The first line a version command printed (standard output, else standard error),
    // trimmed; nothing when it is empty or 200 characters or longer.
    static std::optional<QString> versionLine(const QByteArray &standardOutput, const QByteArray &standardError);

private:
    void apply(const SystemProfile &collected);

    struct Private;
    std::unique_ptr<Private> d;
    // Declared last, so a running collection ends before the members above go.
    QThreadPool m_pool;
};

} // namespace orv
