#pragma once
// Outside text (a command a model or another program wants to run, a request, a path it
// names) as a person must see it before saying yes: nothing in it may hide, reorder or
// rewrite what is shown. Control characters, direction controls and the other invisible
// format characters become visible marks, line feeds and tabs show as marks, and padding
// runs show as marks with their length. For display only: what runs is the original.
// Pure, any thread.
#include <QString>
#include <QStringView>

namespace orv::VisibleText {

enum class Lines {
    kept,   // a line feed shows as "↵" and still ends the line
    joined, // a line feed shows as "↵" alone, for a one-line label
};

// Every character kept but these:
// - line feed "↵", tab "⇥", carriage return, escape and the other C0 controls and DEL
//   as their control pictures ("␍", "␛", "␡");
// - direction controls (U+202A–202E, U+2066–2069), zero-width and other format
//   characters, C1 controls, line and paragraph separators, spaces other than U+0020,
//   fillers and variation selectors as "⟨U+202E⟩";
// - two or three spaces in a row as "␣␣", "␣␣␣";
// - four or more of the same marked character in a row as one mark and its count:
//   "␣×40", "⇥×6", "⟨U+200B⟩×300", "↵×12".
QString shown(QStringView text, Lines lines = Lines::kept);

} // namespace orv::VisibleText
