#pragma once
// The notice above a git tab's staging area when the repository names programs of its
// own for git to run: whether it shows and what it says. Pure; no widget.
#include "git/GitRepoPrograms.h"

#include <QString>

#include <optional>

namespace orv::GitProgramNoticeLogic {

struct Notice {
    QString title;
    QString text;
    // Every program, one a line: its name and its command (the tool tip).
    QString details;
    bool operator==(const Notice &) const = default;
};

inline constexpr qsizetype kListed = 6; // of each kind (hooks, keys), then "e mais N"

// None when the repository names nothing, or when the same set was acknowledged.
std::optional<Notice> notice(const std::optional<GitRepoProgramsReport> &report,
                             const std::optional<QString> &acknowledgedFingerprint);

} // namespace orv::GitProgramNoticeLogic
