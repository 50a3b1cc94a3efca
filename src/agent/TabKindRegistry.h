#pragma once
// The kinds of tab the application knows, each registered once by its area at start-up
// (the application's composition), before any view, request or run reads it. Reading
// is const and safe from any thread once registration is over; the application hands
// the registry down as a shared, read-only value.
#include "agent/TabKind.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace orv {

class TabKindRegistry {
public:
    TabKindRegistry();
    ~TabKindRegistry();
    TabKindRegistry(const TabKindRegistry &);
    TabKindRegistry &operator=(const TabKindRegistry &);

    // Registers a kind. A kind registers once: a second registration of the same mode,
    // or of a taken address type, is refused (logged) and the first one stays.
    bool add(TabKind kind);

    // The registered kind; none for a kind nobody registered.
    const TabKind *find(TabMode mode) const;
    // The registered kind, else the stand-in of an unregistered one: its stored name as
    // title, a question-mark symbol, no requests, no address, the plain prompt.
    const TabKind &kind(TabMode mode) const;
    // The kind whose address type is `type` (exact, as written in the address).
    std::optional<TabMode> modeForUrlType(QStringView type) const;
    // In registration order.
    const QList<TabKind> &kinds() const { return m_kinds; }

private:
    QList<TabKind> m_kinds;
    QList<TabKind> m_standIns; // one per mode, made with the registry and never changed
};

} // namespace orv
