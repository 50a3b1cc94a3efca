#pragma once
// The seven colour tags a file can carry (kept in user.xdg.tags under their English
// ids), with their Portuguese names and colours, in the order they are shown.
#include <QColor>
#include <QList>
#include <QString>

namespace orv {

struct MacOSTag {
    QString id;   // "Red", ... as stored on the file
    QString name; // "Vermelho", ...
    QColor color;

    static const QList<MacOSTag> &allTags();
    // The colour of the first tag whose id or name equals `tagName` exactly; grey for
    // any other name.
    static QColor colorFor(const QString &tagName);
};

} // namespace orv
