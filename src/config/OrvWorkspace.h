#pragma once
// A saved workspace: a named set of saved tabs with pinned resources and continuity
// notes, and the JSON form of orv-workspaces.json. Reading fills in missing (or null)
// keys with defaults; a present key of the wrong type, an unknown kind, a bad UUID or
// date, or a saved tab that does not decode makes the record fail.
#include "config/SavedSession.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace orv {

struct OrvWorkspaceResource {
    enum class Kind { folder, repository, file, url };

    QUuid id;
    Kind kind = Kind::folder;
    QString label;
    QString target; // an absolute path, or the address text of a url

    // url: the address's host; other kinds: the last path component; else the target.
    static QString defaultLabel(Kind kind, const QString &target);

    QJsonObject toJson() const;
    // "target" is the one required key.
    static std::optional<OrvWorkspaceResource> fromJson(const QJsonValue &value);

    bool operator==(const OrvWorkspaceResource &) const = default;
};

template <> struct RawEnum<OrvWorkspaceResource::Kind> {
    using Kind = OrvWorkspaceResource::Kind;
    static constexpr std::pair<Kind, std::string_view> table[] = {
        {Kind::folder, "folder"}, {Kind::repository, "repository"}, {Kind::file, "file"}, {Kind::url, "url"}};
};

struct OrvWorkspaceContinuity {
    QString objective;
    QString lastResult;
    QString nextStep;
    QDateTime updatedAt;

    // Blank text counts as content; updatedAt does not take part.
    bool isEmpty() const { return objective.isEmpty() && lastResult.isEmpty() && nextStep.isEmpty(); }

    QJsonObject toJson() const;
    static std::optional<OrvWorkspaceContinuity> fromJson(const QJsonValue &value);

    bool operator==(const OrvWorkspaceContinuity &) const = default;
};

struct OrvWorkspace {
    static constexpr char kDefaultIcon[] = "square.stack.3d.up";

    QUuid id;
    QString name;
    QString icon;
    QList<OrvWorkspaceResource> resources; // in pinning order
    QList<SavedTab> tabs;                  // in tab-strip order
    std::optional<QUuid> activeTabId;
    OrvWorkspaceContinuity continuity;
    QDateTime updatedAt; // the store keeps its list newest first by this

    // "3 aba(s) · 1 fixado(s) · próximo: publicar versão"
    QString subtitle() const;

    // "activeTabId" is left out when there is none.
    QJsonObject toJson() const;
    static std::optional<OrvWorkspace> fromJson(const QJsonValue &value);

    // A workspace changes only when the store stamps it, so id and updatedAt tell
    // whether a view must redraw it.
    bool operator==(const OrvWorkspace &o) const { return id == o.id && updatedAt == o.updatedAt; }
};

} // namespace orv
