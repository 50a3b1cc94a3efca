#include "tools/ToolNotices.h"

#include <QMetaMethod>

namespace orv {

ToolNotices &ToolNotices::shared()
{
    static ToolNotices notices;
    return notices;
}

} // namespace orv

bool orv::ToolNotices::editorListens() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&ToolNotices::openFileInEditorRequested));
}
