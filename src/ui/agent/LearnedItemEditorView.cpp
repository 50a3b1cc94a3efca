/*
 * Lets the user rewrite the text of one learned item in a small fixed-size dialog. The buttons
 * neither store the text nor close the sheet: they call onSave and onCancel, and the owner writes
 * the text and ends the dialog. Closing by other means, such as Escape, arrives through rejected
 * and also calls onCancel, so onCancel can run twice for one cancel and must tolerate that.
 */
#include "ui/agent/LearnedItemEditorView.h"

#include "ui/base/OrvTheme.h"
#include "ui/agent/LearnedContextLogic.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace orv {

LearnedItemEditorView::LearnedItemEditorView(const LearnedItem &item, std::function<void(const QString &)> onSave,
                                             std::function<void()> onCancel, QWidget *parent)
    : QDialog(parent)
{
    const QString title = QStringLiteral("Editar ") + LearnedContextLogic::originLabel(item.origin);
    setWindowTitle(title);
    setFixedSize(460, 320);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->addWidget(SettingsStyle::label(title, 16, OrvTheme::textPrimary(), this, QFont::Bold));
    header->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_save = new QPushButton(QStringLiteral("Salvar"), this);
    header->addWidget(cancel);
    header->addWidget(m_save);
    column->addLayout(header);
    m_text = new QPlainTextEdit(this);
    m_text->setPlainText(item.title);
    m_text->setMinimumHeight(100);
    m_text->setMaximumHeight(220);
    column->addWidget(m_text);

    // Salvar is enabled while the text holds something other than white space. The direct call
    // below is needed because the initial text was set before the connection existed.
    const auto update = [this] { m_save->setEnabled(!m_text->toPlainText().trimmed().isEmpty()); };
    connect(m_text, &QPlainTextEdit::textChanged, this, update);
    update();
    m_text->setFocus();
    m_text->moveCursor(QTextCursor::End);
    connect(cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
    connect(m_save, &QPushButton::clicked, this, [this, onSave] { onSave(m_text->toPlainText()); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this), &QShortcut::activated, this,
            [onCancel] { onCancel(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated, this, [this, onSave] {
        // The shortcut bypasses the button, so it has to check the same condition itself.
        if (m_save->isEnabled())
            onSave(m_text->toPlainText());
    });
    // Closing by the window's own means cancels too.
    connect(this, &QDialog::rejected, this, [onCancel] { onCancel(); });
}

} // namespace orv

#include "moc_LearnedItemEditorView.cpp"
