/*
 * Compares the file's present stamp with the one the buffer remembers and turns the result into an
 * action.
 */
#include "editor/EditorOutsideChange.h"

#include "editor/EditorBuffer.h"

using namespace Qt::StringLiterals;

namespace orv {

QString EditorOutsideChange::fileGoneText()
{
    return u"Arquivo removido ou movido no disco."_s;
}

EditorOutsideChange::Action EditorOutsideChange::classify(const EditorBuffer &buffer)
{
    if (buffer.filePath().isEmpty())
        return Action::ignore;
    const std::optional<FileStamp> now = FileStamp::of(buffer.filePath());
    if (!now)
        return Action::fileGone;
    // A buffer without a remembered stamp counts as changed and goes on to the dirty check.
    if (buffer.lastKnownStamp() && *buffer.lastKnownStamp() == *now)
        return Action::ignore;
    return buffer.isDirty() ? Action::conflict : Action::reload;
}

} // namespace orv
