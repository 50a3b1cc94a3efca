#pragma once
// Colouring by ordered regular-expression rules: later rules paint over earlier ones.
// The result is a list of role spans (non-overlapping, ascending); text outside every
// span keeps the base colour. A view maps roles to colours with colorFor().
#include "editor/EditorLanguage.h"

#include <QColor>
#include <QString>

#include <vector>

namespace orv {

enum class EditorColorRole : quint8 { base, comment, string, number, keyword, type };

struct EditorColorSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    EditorColorRole role = EditorColorRole::base;
    friend bool operator==(const EditorColorSpan &, const EditorColorSpan &) = default;
};

namespace EditorSyntaxHighlighter {
// Texts longer than this stay in the base colour.
inline constexpr qsizetype kMaxColouredLength = 0x200000;
std::vector<EditorColorSpan> spans(const QString &text, EditorLanguage language);
// The role's colour for a light or dark appearance (green, red, blue, purple, teal).
QColor colorFor(EditorColorRole role, bool dark);
} // namespace EditorSyntaxHighlighter

} // namespace orv
