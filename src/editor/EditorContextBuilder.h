#pragma once
// How an open editor file is described to the model, and its whole text for sharing.
#include <QString>

#include <optional>

namespace orv {

class EditorBuffer;

namespace EditorContextBuilder {
QString formatForPrompt(const std::optional<QString> &filePath, const EditorBuffer *buffer, const QString &label,
                        int maxContentBytes);
std::optional<QString> fullTextForShare(const std::optional<QString> &filePath, const EditorBuffer *buffer);
} // namespace EditorContextBuilder

} // namespace orv
