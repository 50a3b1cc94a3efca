#pragma once
// The native tools as the model router's tool-calling loop gets them: the schemas a
// model may be offered and a read-only executor per loop. Any thread.
#include "ai/ToolCallExecuting.h"
#include "tools/OrvToolExecutor.h"

namespace orv {

class OrvPlanningToolSource final : public PlanningToolSource {
public:
    explicit OrvPlanningToolSource(OrvToolEnvironment environment = {});

    QJsonArray openAITools(const QString &model) const override;
    std::unique_ptr<ToolCallExecuting> makeReadOnlyExecutor(const QString &workingDirectory,
                                                            int maxOutputChars) const override;

private:
    OrvToolEnvironment m_environment;
};

} // namespace orv
