#pragma once
// What a change notice of the watcher means for a buffer. The buffer's own saves are
// known by the stamp taken from the written descriptor (size, mtime, inode), not by a
// time window, so another program's write right after a save is never hidden.
#include <QString>

namespace orv {

class EditorBuffer;

namespace EditorOutsideChange {

enum class Action {
    ignore,   // the file is as this buffer last wrote or read it
    fileGone, // "Arquivo removido ou movido no disco."
    conflict, // changed on disk while the buffer has unsaved edits: the user decides
    reload,   // changed on disk, buffer clean: read it again
};

Action classify(const EditorBuffer &buffer);
// "Arquivo removido ou movido no disco."
QString fileGoneText();

} // namespace EditorOutsideChange

} // namespace orv
