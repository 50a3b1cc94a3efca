#pragma once
// The share submenu of any list of files: one entry per way this desktop can share
// them (ShareServices), "share.noServices" when there is none, and disabled without
// files or services. Choosing an entry shares the files, or only tells `onSelect`
// when the caller does the sharing itself (the shelf's "compress and share"). The rows
// are also given as values, so a menu built from its own model (the explorer's) offers
// the same list. GUI thread.
#include "files/ShareServices.h"

#include <QList>
#include <QMenu>
#include <QStringList>

#include <functional>

namespace orv {

class SystemShareMenu : public QMenu {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const ShareServices::Service &service)>;
    using OnError = std::function<void(const QString &message)>;

    struct Row {
        QString title;
        std::function<void()> choose; // empty: a line of text ("share.noServices")
    };
    struct Content {
        bool enabled = false;
        QList<Row> rows;
    };
    static Content content(const QStringList &paths, OnSelect onSelect = {}, OnError onError = {});

    SystemShareMenu(const QString &title, const QStringList &paths, OnSelect onSelect = {}, OnError onError = {},
                    QWidget *parent = nullptr);
};

} // namespace orv
