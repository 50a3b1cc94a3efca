#pragma once
// A cancellation token shared by copies: whoever holds a copy may cancel, and work
// that runs under it registers callbacks to stop early. Thread-safe throughout.
#include <cstdint>
#include <functional>
#include <memory>

namespace orv {

class CancellationToken {
public:
    // A fresh token that is not cancelled.
    CancellationToken();

    // Marks the token cancelled and runs the registered callbacks once, on the calling
    // thread. Later calls do nothing.
    void cancel();
    bool isCancelled() const;

    // Keeps a callback registered while it lives. Its destruction removes the callback;
    // when the callback is running on another thread at that moment, it waits for it to
    // return, so that whatever the callback captured may be destroyed right after.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();

    private:
        friend class CancellationToken;
        struct State;
        Registration(std::shared_ptr<State> state, std::uint64_t id) : m_state(std::move(state)), m_id(id) {}
        void reset();
        std::shared_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    // Registers `callback` to run once on cancellation. When the token is already
    // cancelled it runs at once, on this thread, before the call returns.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    std::shared_ptr<Registration::State> d;
};

} // namespace orv
