#pragma once
// What a stretch of program output printed, read by the parser on its way to the
// screen, with the shell-integration marks it carried where they came: the block
// recorder's input, so that nothing above the parser reads escape sequences.
#include <QByteArray>
#include <QMetaType>

#include <utility>
#include <vector>

namespace orv {

// OSC 133: A a prompt is about to show, B the command line starts, C the command's
// output starts, D the command finished.
enum class ShellMarkKind : quint8 { PromptStart, CommandStart, OutputStart, CommandFinished, Other };

struct ShellMark {
    ShellMarkKind kind = ShellMarkKind::Other;
    // What followed the kind letter, as the program wrote it (";0;nonce=…"). Any
    // program can print a mark: nothing in it is trusted.
    QByteArray fields;
    qsizetype at = 0; // where in the transcript's text the mark came
};

struct TerminalTranscript {
    // UTF-8: the characters printed, and CR, LF, tab, backspace and BEL where they
    // came; escape sequences are left out.
    QByteArray text;
    std::vector<ShellMark> marks;

    bool isEmpty() const { return text.isEmpty() && marks.empty(); }
    // Joins what came after this, its marks' places moved along.
    void append(TerminalTranscript &&later)
    {
        const qsizetype shift = text.size();
        text += later.text;
        for (ShellMark &mark : later.marks) {
            mark.at += shift;
            marks.push_back(std::move(mark));
        }
    }
};

} // namespace orv

Q_DECLARE_METATYPE(orv::TerminalTranscript)
