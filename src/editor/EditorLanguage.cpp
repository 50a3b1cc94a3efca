/*
 * Maps a file extension to a language and a language to the name shown for it. Both ways end in
 * plain text when nothing matches, so callers need no error case.
 */
#include "editor/EditorLanguage.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace orv {

// Expects the extension without its dot and ignores case: "TSX" becomes "tsx" and gives
// typescript, while ".tsx" or an empty string gives plainText.
EditorLanguage EditorLanguages::from(const QString &extension)
{
    using L = EditorLanguage;
    // Built once, at the first call, and only read afterwards. The keys must be lower case, since
    // the lookup lowers its argument first.
    static const QHash<QString, EditorLanguage> table{
        {u"swift"_s, L::swift},   {u"js"_s, L::javascript},  {u"mjs"_s, L::javascript}, {u"cjs"_s, L::javascript},
        {u"ts"_s, L::typescript}, {u"tsx"_s, L::typescript}, {u"json"_s, L::json},      {u"md"_s, L::markdown},
        {u"markdown"_s, L::markdown}, {u"py"_s, L::python},  {u"sh"_s, L::shell},       {u"bash"_s, L::shell},
        {u"zsh"_s, L::shell},     {u"command"_s, L::shell},  {u"yml"_s, L::yaml},       {u"yaml"_s, L::yaml},
        {u"xml"_s, L::xml},       {u"plist"_s, L::xml},      {u"html"_s, L::html},      {u"htm"_s, L::html},
        {u"css"_s, L::css},       {u"scss"_s, L::css},       {u"sass"_s, L::css},       {u"sql"_s, L::sql},
        {u"rb"_s, L::ruby},       {u"go"_s, L::go},          {u"rs"_s, L::rust},        {u"kt"_s, L::kotlin},
        {u"kts"_s, L::kotlin},    {u"java"_s, L::java}};
    return table.value(extension.toLower(), L::plainText);
}

QString EditorLanguages::displayName(EditorLanguage language)
{
    // There is no default branch, so a compiler can warn when a new language lacks a name here.
    switch (language) {
    case EditorLanguage::plainText: return u"Texto"_s;
    case EditorLanguage::swift: return u"Swift"_s;
    case EditorLanguage::javascript: return u"JavaScript"_s;
    case EditorLanguage::typescript: return u"TypeScript"_s;
    case EditorLanguage::json: return u"JSON"_s;
    case EditorLanguage::markdown: return u"Markdown"_s;
    case EditorLanguage::python: return u"Python"_s;
    case EditorLanguage::shell: return u"Shell"_s;
    case EditorLanguage::yaml: return u"YAML"_s;
    case EditorLanguage::xml: return u"XML"_s;
    case EditorLanguage::html: return u"HTML"_s;
    case EditorLanguage::css: return u"CSS"_s;
    case EditorLanguage::sql: return u"SQL"_s;
    case EditorLanguage::ruby: return u"Ruby"_s;
    case EditorLanguage::go: return u"Go"_s;
    case EditorLanguage::rust: return u"Rust"_s;
    case EditorLanguage::kotlin: return u"Kotlin"_s;
    case EditorLanguage::java: return u"Java"_s;
    }
    // Reached only by a value outside the listed enumerators, such as one cast from a number.
    return u"Texto"_s;
}

} // namespace orv
