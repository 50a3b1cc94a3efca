/*
 * Builds the whole panel once, in the constructor, as a column with one row widget per verdict;
 * the names, colours and spoken text come from AgentPlanChecklistLogic, and the rows belong to
 * their Qt parents.
 */
#include "ui/agent/VerificationLevelsView.h"

#include "ui/agent/AgentPlanChecklistLogic.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/base/OrvTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;
namespace L = orv::AgentPlanChecklistLogic;

namespace orv {

VerificationLevelsView::VerificationLevelsView(const QList<LeveledVerdict> &levels, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"verificationLevels"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    for (const LeveledVerdict &level : levels) {
        auto *row = new QWidget(this);
        row->setObjectName(u"verificationLevel"_s);
        row->setAccessibleName(L::levelAccessibilityLabel(level));
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(5);
        const Look look = L::outcomeLook(level.outcome);
        auto *mark = symbolLabel(look.symbol, namedColor(look.color), 9, row);
        // The fixed width starts the level names at the same x, whichever symbol the outcome
        // gives.
        mark->setFixedWidth(11);
        r->addWidget(mark, 0, Qt::AlignTop);
        auto *name = plainLabel(L::levelName(level.level), row);
        setFontSize(name, 9, QFont::Medium);
        r->addWidget(name, 0, Qt::AlignTop);
        // An empty detail leaves the mark and the name alone on the line.
        if (!level.detail.isEmpty()) {
            auto *detail = plainLabel(level.detail, row);
            detail->setWordWrap(true);
            setFontSize(detail, 9);
            OrvTheme::setTextColor(detail, OrvTheme::textSecondary());
            // Stretch 1 hands the detail the width left by the mark and the name, so its further
            // lines wrap inside its own column.
            r->addWidget(detail, 1, Qt::AlignTop);
        } else {
            // Takes the spare width the detail would have had, which keeps the mark and the name
            // together at the start of the row.
            r->addStretch(1);
        }
        column->addWidget(row);
    }
}

} // namespace orv

#include "moc_VerificationLevelsView.cpp"
