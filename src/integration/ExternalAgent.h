#pragma once
// Outside command-line coding agents run by the user in a terminal block: which tool a
// command line starts, and what state its recent output shows. Pure functions; any
// thread.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace orv {

struct ExternalAgent {
    enum class Kind { claudeCode, codex, geminiCLI, openCode };
    enum class Status { working, needsInput, awaitingApproval, done, failed, unknown };

    QUuid id;
    Kind kind = Kind::claudeCode;
    QUuid tabId;
    Status status = Status::unknown;
    std::optional<QString> branch;
    std::optional<QString> worktreePath;
    QStringList changedFiles;
    QDateTime startedAt;

    static QString toRaw(Kind kind);
    static QString toRaw(Status status);
    // needsInput, awaitingApproval and failed.
    static bool demandsAttention(Status status);
    bool operator==(const ExternalAgent &) const = default;
};

namespace ExternalAgentDetector {

// The tool that a command line starts: the first simple command (nested ones included)
// whose program name is one of the tools' words, compared exactly. A wrapper in front
// (env, npx, sudo) hides the tool; a path in front does not.
[[nodiscard]] std::optional<ExternalAgent::Kind> detect(QStringView command);

// While the process lives, the last 500 characters decide: approval before input before
// failure, else working. Once it ended, a failure phrase anywhere means failed, else done.
// Phrases match with case and accents folded the same way whatever the user's locale.
[[nodiscard]] ExternalAgent::Status status(const QString &recentOutput, bool processIsAlive);

// Whether the text holds one of the failure phrases anywhere.
[[nodiscard]] bool holdsFailure(const QString &text);

} // namespace ExternalAgentDetector
} // namespace orv
