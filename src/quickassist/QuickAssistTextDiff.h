#pragma once
// Which runs of words a proposal removed and added, for the panel's change view and
// change count. Up to 1,200 tokens a side; beyond, one replacement. Pure; any thread.
#include <QList>
#include <QString>

namespace orv::QuickAssistTextDiff {

inline constexpr qsizetype kMaxTokens = 1200;

struct Segment {
    enum class Kind { unchanged, removed, added };
    int id = 0;
    Kind kind = Kind::unchanged;
    QString text;
    bool operator==(const Segment &) const = default;
};

QList<Segment> segments(const QString &oldText, const QString &newText);
int changeCount(const QString &oldText, const QString &newText);
// Runs of white space and of everything else; joined they give back the text.
QStringList tokenize(const QString &text);

} // namespace orv::QuickAssistTextDiff
