/*
 * Makes each share service a row holding a title and a callback, then turns the rows into menu
 * actions. The constructor decides nothing about what is offered; it takes that from content().
 */
#include "ui/base/SystemShareMenu.h"

#include "platform/LocalizedStrings.h"

#include <QAction>

namespace orv {

SystemShareMenu::Content SystemShareMenu::content(const QStringList &paths, OnSelect onSelect, OnError onError)
{
    Content content;
    const QList<ShareServices::Service> services = ShareServices::available();
    if (services.isEmpty())
        content.rows << Row{localized("share.noServices"), {}};
    for (const ShareServices::Service &service : services) {
        // The callback keeps its own copies of the service, paths and handlers, since it runs long
        // after this call has returned.
        content.rows << Row{service.title, [service, paths, onSelect, onError] {
                                if (onSelect) {
                                    onSelect(service);
                                    return;
                                }
                                if (const auto shared = ShareServices::perform(service, paths); !shared && onError)
                                    onError(shared.error());
                            }};
    }
    // Two services and no paths still give two rows, but the menu as a whole is disabled.
    content.enabled = !paths.isEmpty() && !services.isEmpty();
    return content;
}

SystemShareMenu::SystemShareMenu(const QString &title, const QStringList &paths, OnSelect onSelect, OnError onError,
                                 QWidget *parent)
    : QMenu(title, parent)
{
    const Content content = SystemShareMenu::content(paths, std::move(onSelect), std::move(onError));
    for (const Row &row : content.rows) {
        QAction *action = addAction(row.title);
        // A row without a callback stays visible as text that cannot be chosen.
        if (row.choose)
            connect(action, &QAction::triggered, this, row.choose);
        else
            action->setEnabled(false);
    }
    setEnabled(content.enabled);
}

} // namespace orv

#include "moc_SystemShareMenu.cpp"
