#pragma once
// The ways this desktop can share files, built once for the shelf and the explorer's
// "Compartilhar": a mail composer through `xdg-email --attach` (when it is installed)
// and copying the paths to the clipboard. Success means the files were handed over.
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace orv::ShareServices {

enum class Kind { email, copyPaths };

struct Service {
    Kind kind;
    QString title;
};

// In menu order, worked out once; empty when none is available (the menu then says
// "share.noServices").
QList<Service> available();
// Starts the service with `paths`; the error says why it could not.
std::expected<void, QString> perform(const Service &service, const QStringList &paths);

} // namespace orv::ShareServices
