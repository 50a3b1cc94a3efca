#pragma once
// Inside the native tool executor: the state one executor carries, its shared
// services, and the tool bodies grouped by what they reach. Not part of the
// library's interface.
#include "platform/Cancellation.h"
#include "tools/OrvToolExecutor.h"
#include "tools/ToolArguments.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace orv::NativeTools {

// A tool's answer. Most answers are ordinary texts, also those that report a problem
// ("Erro: ..."); `isError` marks a raised error, a refusal or an unavailable tool.
struct Answer {
    QString text;
    bool isError = false;

    static Answer ok(QString text) { return Answer{std::move(text), false}; }
    // A raised error: "Erro: " and its description.
    static Answer raised(const QString &description) { return Answer{QStringLiteral("Erro: ") + description, true}; }
    // A macOS-only tool (or one action of a tool) with no counterpart here, and why.
    static Answer unavailable(const QString &what, const QString &reason = {})
    {
        return Answer{QStringLiteral("Ferramenta indisponível no Linux: ") + what
                          + (reason.isEmpty() ? QString() : QStringLiteral(" — ") + reason),
                      true};
    }
    // A tool whose desktop service or program is missing on this machine, and why.
    static Answer missingService(const QString &tool, const QString &reason)
    {
        return Answer{QStringLiteral("Ferramenta indisponível: ") + tool + QStringLiteral(" — ") + reason + u'.', true};
    }
};

struct Context {
    QString workingDirectory;
    OrvToolExecutionMode mode = OrvToolExecutionMode::readOnlyPlanning;
    OrvToolEnvironment environment;
    int maxOutputChars = OrvToolExecutor::kDefaultMaxOutputChars;
    QMap<QString, RollbackOperation> rollbackOperations;
    CancellationToken cancel;

    QString shell(const QString &command) const;
    QString resolvePath(const QString &path) const;
    QString scratchDirectory() const;
    // After approval, why the path lies outside the plan's boundary; nothing before
    // approval and for paths inside.
    std::optional<QString> boundaryViolation(const QString &path) const;
    QString systemPath(const QString &absolute) const; // under environment.systemRoot
    RollbackStore *rollbackStore() const;          // none: no write can be undone
    RecursiveInventoryStore *inventoryStore() const; // none: inventories are not kept
};

// Runs `work` on the GUI thread and waits for it (directly when already there or
// when no application object exists). False when `cancel` came before the GUI thread
// took it: then it never runs.
bool runOnGuiThread(const std::function<void()> &work, const CancellationToken &cancel);

using Args = ToolArguments::Map;

// System information.
Answer getSystemInfo(Context &c, const std::optional<QString> &sections);
Answer getDiskUsage(Context &c, const std::optional<QString> &path);
Answer getProcessList(Context &c, const std::optional<QString> &sortBy, const std::optional<QString> &limit);
Answer getNetworkInfo(Context &c, bool checkConnectivity);
Answer getBatteryStatus(Context &c);

// Files.
Answer readFile(Context &c, const QString &path, qint64 maxLines);
Answer writeFile(Context &c, const QString &callId, const QString &path, const QString &content, bool append);
Answer listDirectory(Context &c, const std::optional<QString> &path, bool showHidden, const std::optional<QString> &sortBy);
Answer searchFiles(Context &c, const QString &pattern, const std::optional<QString> &path,
                   const std::optional<QString> &maxDepth);
Answer inventoryDirectory(Context &c, const Args &arguments);
Answer searchContent(Context &c, const QString &pattern, const std::optional<QString> &path,
                     const std::optional<QString> &filePattern, bool caseSensitive);

// Commands, processes, packages, clipboard, git and docker.
Answer executeCommand(Context &c, const QString &command, const std::optional<QString> &dir,
                      const std::optional<QString> &timeout);
Answer killProcess(Context &c, const QString &target, const std::optional<QString> &signal);
Answer managePackages(Context &c, const QString &action, const std::optional<QString> &packageName);
Answer getClipboard(Context &c);
Answer setClipboard(Context &c, const QString &content);
Answer gitInfo(Context &c, const QString &action, const std::optional<QString> &path, const std::optional<QString> &limit);
Answer dockerInfo(Context &c, const QString &action, bool all);

// Preferences: GSettings schemas, or dconf paths ("/org/...").
Answer manageDefaults(Context &c, const QString &action, const QString &domain, const std::optional<QString> &key,
                      const std::optional<QString> &value, const std::optional<QString> &valueType);

// Mail: a draft in the desktop's mail program (never sent from here).
Answer sendEmail(Context &c, const Args &arguments);

// The organiser: calendars, reminders and contacts of Evolution Data Server.
Answer calendarEvents(Context &c, const QString &action, const std::optional<QString> &title,
                      const std::optional<QString> &startDate, const std::optional<QString> &endDate,
                      const std::optional<QString> &calendarName, const std::optional<QString> &location,
                      const std::optional<QString> &notes);
Answer manageReminders(Context &c, const QString &action, const std::optional<QString> &title,
                       const std::optional<QString> &dueDate, const std::optional<QString> &listName,
                       const std::optional<QString> &reminderIndex, const std::optional<QString> &notes);
Answer searchContacts(Context &c, const QString &query, qint64 limit);

// The desktop: applications, notifications, music, the browser.
Answer openApplication(Context &c, const QString &name);
Answer sendNotification(Context &c, const QString &title, const QString &message, const std::optional<QString> &subtitle,
                        bool sound);
Answer controlMusic(Context &c, const QString &action, const std::optional<QString> &query, const QString &app);
Answer browserControl(Context &c, const QString &action, const std::optional<QString> &url,
                      const std::optional<QString> &query, const std::optional<QString> &tabIndex,
                      const QString &browser);

// RFC 3986 query encoding: letters, digits and -._~!$&'()*+,;=:@/? stay.
QString percentEncodedQuery(const QString &text);

} // namespace orv::NativeTools
