#pragma once
// A throw-away home for a bench program that builds the application's state and views:
// HOME and the XDG data, configuration and cache folders point into a temporary folder
// that goes with it, so a run never reads or writes the user's own files. Make it before
// the application object.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace orv::bench {

class BenchHome final : public QTemporaryDir {
public:
    BenchHome()
    {
        qputenv("HOME", path().toUtf8());
        qputenv("XDG_DATA_HOME", (path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (path() + QStringLiteral("/cache")).toUtf8());
    }
};

} // namespace orv::bench
