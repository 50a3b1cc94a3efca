#pragma once
// The two questions by which an agent run can wait for the user, as the application
// receives them: the sudo password request, which suspends the run until it is
// answered, and the missing-tool request with its resolver. The run resumes exactly
// once, by the first answer; later answers change nothing.
#include "terminal/SudoManager.h"
#include "tools/ToolAvailabilityChecker.h"
#include "tools/ToolInstallCard.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

// Something a run asks the application to do, typed: never read out of command output.
struct AgentActionRequest {
    enum class Kind { openTerminal };
    Kind kind = Kind::openTerminal;
    QString folder;
    bool operator==(const AgentActionRequest &) const = default;
};

// The one-shot continuation of a sudo request, shared by the waiting run and the
// application. Resuming may happen from any thread; only the first call counts.
class SudoContinuation {
public:
    SudoContinuation();
    // The first answer wins; returns whether this call was that first one.
    bool resume(const SudoPasswordResponse &response) const;
    // Blocks the calling thread until an answer arrives.
    SudoPasswordResponse wait() const;
    bool isResumed() const;
    // Tells one question from another: copies of one continuation share it.
    const void *identity() const { return d.get(); }

private:
    struct State;
    std::shared_ptr<State> d;
};

// A run waits on `continuation` for the user's answer; the application resumes it
// with the answer, or with a refusal (no password) when the tab's run is cancelled.
struct SudoPasswordRequest {
    QString command; // as shown to the user: secrets masked
    SudoContinuation continuation;
};

// Shared by the code that waits for the answer and the application that shows the
// question. Thread-safe.
class ToolInstallResolver {
public:
    ToolInstallResolver();
    ~ToolInstallResolver();
    ToolInstallResolver(const ToolInstallResolver &) = delete;
    ToolInstallResolver &operator=(const ToolInstallResolver &) = delete;

    // Set by the waiting code before the question is shown.
    void setContinuation(std::function<void(ToolInstallResponse)> continuation);
    // Set by the application when it shows the question; called once after the
    // waiting code was resumed.
    void setOnResolved(std::function<void()> onResolved);
    // Only the first call after the continuation was set has an effect; the
    // continuation and the callback run outside the lock.
    void resolve(ToolInstallResponse response);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

struct ToolInstallRequest {
    MissingToolInfo missingTool;
    std::shared_ptr<ToolInstallResolver> resolver;
};

} // namespace orv
