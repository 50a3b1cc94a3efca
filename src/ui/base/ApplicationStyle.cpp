#include "ui/base/ApplicationStyle.h"

#include "ui/base/SymbolIcons.h"

namespace orv {

ApplicationStyle::ApplicationStyle(const QString &baseStyleName) : QProxyStyle(baseStyleName) {}

QIcon ApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    // The style's own icons may come from the theme, whose loader a thread may still use.
    awaitSymbolIcons();
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton: return symbolIcon(QStringLiteral("chevron.right"));
    case SP_ToolBarVerticalExtensionButton: return symbolIcon(QStringLiteral("chevron.down"));
    default: return QProxyStyle::standardIcon(icon, option, widget);
    }
}

} // namespace orv
