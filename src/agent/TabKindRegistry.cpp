#include "agent/TabKindRegistry.h"

#include "platform/OrvLog.h"

namespace orv {

TabKindRegistry::TabKindRegistry()
{
    for (const TabMode mode : allCases<TabMode>()) {
        TabKind standIn;
        standIn.mode = mode;
        standIn.title = toRaw(mode);
        standIn.icon = QStringLiteral("questionmark.circle");
        standIn.glyph = QStringLiteral("?");
        standIn.takesRequests = false;
        m_standIns.append(standIn);
    }
}

TabKindRegistry::~TabKindRegistry() = default;
TabKindRegistry::TabKindRegistry(const TabKindRegistry &) = default;
TabKindRegistry &TabKindRegistry::operator=(const TabKindRegistry &) = default;

bool TabKindRegistry::add(TabKind kind)
{
    if (find(kind.mode)) {
        qCWarning(OrvLog::general, "Tab kind %s registered twice; the first registration stays",
                  qUtf8Printable(toRaw(kind.mode)));
        return false;
    }
    // A taken address type costs the kind its address, not its place: the type is cleared, the
    // kind is still added and the result is true.
    if (!kind.urlType.isEmpty() && modeForUrlType(kind.urlType)) {
        qCWarning(OrvLog::general, "Address type %s of tab kind %s is taken; the kind opens from no address",
                  qUtf8Printable(kind.urlType), qUtf8Printable(toRaw(kind.mode)));
        kind.urlType.clear();
    }
    m_kinds.append(std::move(kind));
    return true;
}

// The pointer leads into m_kinds, and a later add may move the elements, so it must not be held
// while kinds are still being registered.
const TabKind *TabKindRegistry::find(TabMode mode) const
{
    for (const TabKind &kind : m_kinds) {
        if (kind.mode == mode)
            return &kind;
    }
    return nullptr;
}

const TabKind &TabKindRegistry::kind(TabMode mode) const
{
    if (const TabKind *registered = find(mode))
        return *registered;
    for (const TabKind &standIn : m_standIns) {
        if (standIn.mode == mode)
            return standIn;
    }
    return m_standIns.constFirst(); // every mode has its stand-in
}

std::optional<TabMode> TabKindRegistry::modeForUrlType(QStringView type) const
{
    if (type.isEmpty())
        return std::nullopt;
    for (const TabKind &kind : m_kinds) {
        if (kind.urlType == type)
            return kind.mode;
    }
    return std::nullopt;
}

} // namespace orv
