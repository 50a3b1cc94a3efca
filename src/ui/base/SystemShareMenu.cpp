#include "ui/base/SystemShareMenu.h"

#include "platform/LocalizedStrings.h"

namespace orv {

SystemShareMenu::SystemShareMenu(const QString &title, const QStringList &paths, OnSelect onSelect, OnError onError,
                                 QWidget *parent)
    : QMenu(title, parent)
{
    const QList<ShareServices::Service> services = ShareServices::available();
    if (services.isEmpty())
        addAction(localized("share.noServices"))->setEnabled(false);
    for (const ShareServices::Service &service : services) {
        addAction(service.title, this, [service, paths, onSelect, onError] {
            if (onSelect) {
                onSelect(service);
                return;
            }
            if (const auto shared = ShareServices::perform(service, paths); !shared && onError)
                onError(shared.error());
        });
    }
    setEnabled(!paths.isEmpty() && !services.isEmpty());
}

} // namespace orv
