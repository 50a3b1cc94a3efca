#pragma once
// The one place where the explorer's and the media work's child programs (unzip, zip,
// tar, 7z, unar, lsar, qpdf, udisksctl, ffmpeg, python, pip) are started: resolved
// from PATH, an argument list (no shell), the minimal child environment (no key or
// token of the application's reaches them) with LC_ALL=C.UTF-8 so that their output is
// parsed in one form, standard input from /dev/null, their own process group, a
// time-out, and the whole group killed on time-out or cancellation. Blocking: call it
// from a worker thread.
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace orv {

struct ToolRun {
    QString program;                 // absolute path
    QStringList arguments;
    QString workingDirectory;        // empty: the application's
    QString standardOutputFile;      // empty: captured; else written there (truncated first)
    std::chrono::milliseconds timeout{std::chrono::minutes(10)};
    std::optional<CancellationToken> cancel;
    // Where the minimal environment is taken from; unset: this process's own.
    std::optional<QProcessEnvironment> applicationEnvironment;
    // Variables of the application's environment handed on besides the minimal ones
    // (ChildEnvironment: the display, the sound server, proxies; "PIP_*" for a prefix).
    QStringList inheritedNames;
    // Set on top of that (after LC_ALL).
    QList<std::pair<QString, QString>> environment;
    // When set, each piece of that stream goes here as it arrives, on the calling
    // thread, instead of into the result.
    std::function<void(const QByteArray &)> onStandardOutput;
    std::function<void(const QByteArray &)> onStandardError;
};

struct ToolResult {
    bool started = false;
    QString startError;
    int exitCode = -1;      // -1 when it did not end normally
    bool timedOut = false;
    bool cancelled = false;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return started && !timedOut && !cancelled && exitCode == 0; }
};

namespace ToolRunner {

// The executable of `name` on PATH (then /usr/bin, /bin), or nothing.
std::optional<QString> resolve(const QString &name);

ToolResult run(const ToolRun &run);

} // namespace ToolRunner

} // namespace orv
