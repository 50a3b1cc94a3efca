#pragma once
// One typed, checkable statement about the end state of a run.
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct SuccessCriterion {
    // How the criterion is verified; each kind has its own probe.
    enum class Kind {
        exitCode,
        pathExists,
        pathAbsent,
        fileMoved,
        fileContentMatches,
        packageInstalled,
        appLaunchable,
        processState,
        serviceState,
        portListening,
        httpStatus,
        defaultsValue,
        gitState,
        mcpResult,
        semanticQuality,
        manualConfirmation,
    };

    QString id; // unique within its plan; results refer to it
    QString description;
    Kind kind = Kind::exitCode;
    std::optional<QString> expected;
    QStringList sourceStepIds; // filled by the application; the model sends an empty list
    bool required = true;      // optional criteria only downgrade success to partial

    // No local probe can prove these; without a result they wait for the user.
    bool isSubjective() const { return kind == Kind::semanticQuality || kind == Kind::manualConfirmation; }

    bool operator==(const SuccessCriterion &) const = default;
    // Every key, "expected" only when it has a value.
    QJsonObject toJson() const;
    // "id", "description" and a known "kind" are required; "sourceStepIds" defaults to
    // the empty list and "required" to true.
    static Decoded<SuccessCriterion> fromJson(const QJsonValue &value, const QString &path = {});
};

template <>
struct RawEnum<SuccessCriterion::Kind> {
    using K = SuccessCriterion::Kind;
    static constexpr std::pair<K, std::string_view> table[] = {
        {K::exitCode, "exitCode"},
        {K::pathExists, "pathExists"},
        {K::pathAbsent, "pathAbsent"},
        {K::fileMoved, "fileMoved"},
        {K::fileContentMatches, "fileContentMatches"},
        {K::packageInstalled, "packageInstalled"},
        {K::appLaunchable, "appLaunchable"},
        {K::processState, "processState"},
        {K::serviceState, "serviceState"},
        {K::portListening, "portListening"},
        {K::httpStatus, "httpStatus"},
        {K::defaultsValue, "defaultsValue"},
        {K::gitState, "gitState"},
        {K::mcpResult, "mcpResult"},
        {K::semanticQuality, "semanticQuality"},
        {K::manualConfirmation, "manualConfirmation"}};
};

} // namespace orv
