/*
 * Turns the recorded changes of a plan into short Portuguese text, one line per change or a count
 * by kind for the whole amendment.
 */
#include "models/PlanAmendment.h"

#include <QStringList>

namespace orv {

QString PlanAmendment::Change::description() const
{
    // Only the fields that belong to the kind are read: a rename leaves step empty and uses before
    // and after. The risk is not part of the text.
    switch (kind) {
    case Kind::added:
        return QStringLiteral("+ ") + step;
    case Kind::removed:
        return QStringLiteral("\u2212 ") + step;
    case Kind::modified:
        return QStringLiteral("~ ") + before + QStringLiteral(" \u2192 ") + after;
    }
    return {};
}

QString PlanAmendment::summary() const
{
    qsizetype added = 0;
    qsizetype removed = 0;
    qsizetype modified = 0;
    for (const Change &c : changes) {
        switch (c.kind) {
        case Change::Kind::added: ++added; break;
        case Change::Kind::removed: ++removed; break;
        case Change::Kind::modified: ++modified; break;
        }
    }
    // Kinds with a zero count are left out, so three renames alone give "3 alterado(s)".
    QStringList parts;
    if (added > 0)
        parts.append(QString::number(added) + QStringLiteral(" passo(s) novo(s)"));
    if (removed > 0)
        parts.append(QString::number(removed) + QStringLiteral(" removido(s)"));
    if (modified > 0)
        parts.append(QString::number(modified) + QStringLiteral(" alterado(s)"));
    return parts.isEmpty() ? QStringLiteral("sem mudança") : parts.join(QStringLiteral(", "));
}

} // namespace orv
