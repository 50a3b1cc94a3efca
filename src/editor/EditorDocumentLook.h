#pragma once
// How the editor views show a document, given to the small-file engine so that the
// document is built that way (each change afterwards is a pass over every line on the
// GUI thread). The view library provides it; the composition root hands it to the
// editors. `font` is asked on the GUI thread at opening, `addLayout` runs where the
// document is built (a worker for a large file). Unset members: the engine's own
// monospaced font, and the view adds its layout when it shows the document.
class QFont;
class QTextDocument;

namespace orv {

struct EditorDocumentLook {
    QFont (*font)() = nullptr;
    void (*addLayout)(QTextDocument *) = nullptr;
};

} // namespace orv
