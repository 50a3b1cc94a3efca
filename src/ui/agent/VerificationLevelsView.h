#pragma once
// The three-level verdict of a run, one line per level in the order given: the outcome's
// mark, the level's name and the verdict's detail, which wraps under itself. Each line
// is read aloud as one element. Keeps no state; GUI thread.
#include "models/LeveledVerdict.h"

#include <QList>
#include <QWidget>

namespace orv {

class VerificationLevelsView : public QWidget {
    Q_OBJECT
public:
    explicit VerificationLevelsView(const QList<LeveledVerdict> &levels, QWidget *parent = nullptr);
};

} // namespace orv
