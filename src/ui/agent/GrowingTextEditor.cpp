/*
 * A plain-text input that hands certain keys to its owner's callbacks and leaves the rest to
 * QPlainTextEdit. Tab is caught in event(), the others in keyPressEvent(). Read-only mode blocks
 * the edits made here but not the callbacks, so Enter still submits.
 */
#include "ui/agent/GrowingTextEditor.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QFontDatabase>
#include <QKeyEvent>

namespace orv {

GrowingTextEditor::GrowingTextEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("inputEditor"));
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(false);
    setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 13));
    document()->setDocumentMargin(2);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, OrvTheme::textPrimary());
    setPalette(p);
    viewport()->setAutoFillBackground(false);
}

void GrowingTextEditor::setTextIfDifferent(const QString &text)
{
    // setPlainText() resets the cursor and undo history, so text the editor already holds must not
    // reach it.
    if (toPlainText() == text)
        return;
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void GrowingTextEditor::setDisabledEditing(bool disabled)
{
    setReadOnly(disabled);
}

bool GrowingTextEditor::event(QEvent *event)
{
    // Tab would otherwise move the focus before keyPressEvent sees it.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            // onTab returns true when it used the key; otherwise a tab character goes in, unless
            // read-only. The key is consumed either way.
            if (!(onTab && onTab()) && !isReadOnly())
                insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void GrowingTextEditor::keyPressEvent(QKeyEvent *event)
{
    // Counts newlines, not wrapped rows: one long line shown on three rows still sends Up and Down
    // to the callbacks, while "a\nb" lets them move the cursor.
    const bool singleLine = !toPlainText().contains(QLatin1Char('\n'));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier) {
            if (!isReadOnly())
                insertPlainText(QStringLiteral("\n"));
        } else if (onSubmit) {
            onSubmit();
        }
        return;
    case Qt::Key_Up:
        // macOS sets KeypadModifier on arrow keys, so it is ignored here; Shift+Up still reaches
        // the base class and selects.
        if (singleLine && !(event->modifiers() & ~Qt::KeypadModifier)) {
            if (onUpArrow)
                onUpArrow();
            return;
        }
        break;
    case Qt::Key_Down:
        if (singleLine && !(event->modifiers() & ~Qt::KeypadModifier)) {
            if (onDownArrow)
                onDownArrow();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (onEscape)
            onEscape();
        return;
    default: break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void GrowingTextEditor::focusInEvent(QFocusEvent *event)
{
    // The base class goes first, so listeners are told once the editor has handled the change.
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void GrowingTextEditor::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

} // namespace orv

#include "moc_GrowingTextEditor.cpp"
