/*
 * Reports whether anything is currently connected to the open-file-in-editor signal.
 */
#include "tools/ToolNotices.h"

#include <QMetaMethod>

bool orv::ToolNotices::editorListens() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&ToolNotices::openFileInEditorRequested));
}

#include "moc_ToolNotices.cpp"
