/*
 * Implements a captioned note editor that sizes itself to its text, and the group of three such
 * notes. Each change in the document's laid-out size leads to fitHeight(), which recomputes the
 * line count and fixes the editor's height.
 */
#include "ui/workspaces/WorkspaceNoteField.h"

#include "ui/base/OrvTheme.h"
#include "ui/workspaces/WorkspaceStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orv {

WorkspaceNoteField::WorkspaceNoteField(const QString &caption, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    m_caption = WorkspaceStyle::label(caption, 10, QFont::Normal, OrvTheme::textSecondary(), this);
    column->addWidget(m_caption);

    m_editor = new QPlainTextEdit(this);
    // Tab moves on to the next field instead of being typed into the note.
    m_editor->setTabChangesFocus(true);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With no horizontal scroll bar, a long path or word without spaces must break inside itself
    // to remain readable.
    m_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setPlainText(text);
    column->addWidget(m_editor);

    // A plain-text layout measures its document in lines.
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    // The text was set before the signal was connected, so the first height has to be computed by
    // hand.
    fitHeight();
}

QString WorkspaceNoteField::text() const
{
    return m_editor->toPlainText();
}

// The height follows through documentSizeChanged when the line count changes. Setting the text
// this way also clears the editor's undo history.
void WorkspaceNoteField::setText(const QString &text)
{
    m_editor->setPlainText(text);
}

QString WorkspaceNoteField::caption() const
{
    return m_caption->text();
}

int WorkspaceNoteField::visibleLines() const
{
    return m_visibleLines;
}

// The document height is a count of wrapped lines, held between the two limits: 0 gives 1, 2 stays
// 2 and 7 gives 3, with the rest reached by scrolling. The pixel height adds what surrounds the
// text. With 3 lines of 14 pixels, a frame of 1, a document margin of 4 and no contents margins,
// it is 42 + 2 + 8 = 52.
void WorkspaceNoteField::fitHeight()
{
    const qreal lines = m_editor->document()->documentLayout()->documentSize().height();
    m_visibleLines = std::clamp(int(std::ceil(lines)), kMinimumLines, kMaximumLines);
    const QFontMetrics metrics(m_editor->font());
    const int frame = 2 * m_editor->frameWidth();
    const int margins = int(std::ceil(2 * m_editor->document()->documentMargin()));
    const QMargins contents = m_editor->contentsMargins();
    m_editor->setFixedHeight(m_visibleLines * metrics.lineSpacing() + frame + margins + contents.top() +
                             contents.bottom());
}

// The returned struct only points to the fields; as child widgets they belong to Qt's parent and
// must not be deleted through it.
ContinuityNoteFields ContinuityNoteFields::add(QBoxLayout *column, const ContinuityTexts &stored, QWidget *parent)
{
    ContinuityNoteFields fields;
    fields.objective = new WorkspaceNoteField(QStringLiteral("Objetivo"), stored.objective, parent);
    fields.lastResult = new WorkspaceNoteField(QStringLiteral("Último resultado"), stored.lastResult, parent);
    fields.nextStep = new WorkspaceNoteField(QStringLiteral("Próximo passo"), stored.nextStep, parent);
    column->addWidget(fields.objective);
    column->addWidget(fields.lastResult);
    column->addWidget(fields.nextStep);
    return fields;
}

ContinuityTexts ContinuityNoteFields::texts() const
{
    return ContinuityTexts{objective->text(), lastResult->text(), nextStep->text()};
}

} // namespace orv

#include "moc_WorkspaceNoteField.cpp"
