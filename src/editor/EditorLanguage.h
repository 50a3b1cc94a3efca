#pragma once
// The kinds of text the editor colours, chosen by file extension.
#include <QString>

namespace orv {

enum class EditorLanguage {
    plainText, swift, javascript, typescript, json, markdown, python, shell, yaml,
    xml, html, css, sql, ruby, go, rust, kotlin, java
};

namespace EditorLanguages {
EditorLanguage from(const QString &extension);
QString displayName(EditorLanguage language);
} // namespace EditorLanguages

} // namespace orv
