#include "ui/palette/CommandPaletteSources.h"

namespace orv {

CommandPaletteSources CommandPaletteSources::standard(AppState &state)
{
    Q_UNUSED(state);
    CommandPaletteSources sources;
    sources.findSymbols = [](const QString &query, const QString &root, int limit) {
        CodebaseIndex &index = CodebaseIndex::shared();
        index.build(root);
        return index.search(query, root, limit);
    };
    return sources;
}

} // namespace orv
