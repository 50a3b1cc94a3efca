#pragma once
// The commit graph's lanes: every loaded commit gets a column and every link to a
// loaded parent an edge. Pure and synchronous; any thread.
#include "git/GitRecords.h"

namespace orv {

class GitGraphLayoutEngine {
public:
    struct Result {
        QList<GitCommit> commits; // same order, `lane` set
        QList<GitGraphLine> lines;
        int maxLaneCount = 0;
    };

    explicit GitGraphLayoutEngine(int maxLanes = 10) : m_maxLanes(maxLanes < 1 ? 1 : maxLanes) {}
    int maxLanes() const { return m_maxLanes; }

    Result layout(const QList<GitCommit> &commits) const;

private:
    int m_maxLanes;
};

} // namespace orv
