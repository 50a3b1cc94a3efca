/*
 * Takes the tool schemas for a model straight from the registry and builds a separate executor on
 * each request, with the stored environment copied into it.
 */
#include "tools/OrvPlanningToolSource.h"

#include "tools/OrvToolRegistry.h"

namespace orv {

OrvPlanningToolSource::OrvPlanningToolSource(OrvToolEnvironment environment) : m_environment(std::move(environment)) {}

QJsonArray OrvPlanningToolSource::openAITools(const QString &model) const
{
    return OrvToolRegistry::openAITools(model);
}

std::unique_ptr<ToolCallExecuting> OrvPlanningToolSource::makeReadOnlyExecutor(const QString &workingDirectory,
                                                                                int maxOutputChars) const
{
    // The mode is fixed here, so a caller cannot ask for a wider one.
    return std::make_unique<OrvToolExecutor>(workingDirectory, OrvToolExecutionMode::readOnlyPlanning, m_environment,
                                             maxOutputChars);
}

} // namespace orv
