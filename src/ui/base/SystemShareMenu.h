#pragma once
// The share submenu of any list of files: one entry per way this desktop can share
// them (ShareServices), "share.noServices" when there is none, and disabled without
// files or services. Choosing an entry shares the files, or only tells `onSelect`
// when the caller does the sharing itself (the shelf's "compress and share"). GUI thread.
#include "files/ShareServices.h"

#include <QMenu>
#include <QStringList>

#include <functional>

namespace orv {

class SystemShareMenu : public QMenu {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const ShareServices::Service &service)>;
    using OnError = std::function<void(const QString &message)>;

    SystemShareMenu(const QString &title, const QStringList &paths, OnSelect onSelect = {}, OnError onError = {},
                    QWidget *parent = nullptr);
};

} // namespace orv
