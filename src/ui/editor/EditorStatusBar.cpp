/*
 * Builds a row of labels, menus and buttons once, then rewrites their contents whenever the
 * controller emits changed. Data flows one way, from controller and buffer through refresh() to
 * the widgets. User actions go back through the controller, as chooseLineEnding, revert and save,
 * and the widgets are not updated by the click itself. The file path is the exception: it is read
 * once at construction and the file menu keeps that copy.
 */
#include "ui/editor/EditorStatusBar.h"

#include "editor/EditorBuffer.h"
#include "files/FilePasteboard.h"
#include "platform/DesktopOpener.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/StatusDot.h"
#include "ui/base/SymbolIcons.h"
#include "ui/editor/TextEditorTabController.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

QLabel *statusText(const QString &name, bool monospaced, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // QLabel guesses the format by default, so text that looks like markup would be rendered as
    // such; plain text shows it as written.
    label->setTextFormat(Qt::PlainText);
    // The fixed-width font gives each digit the same width, which keeps the caret position from
    // jittering as it changes.
    const QFont base = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    label->setFont(scaledFont(base, 11));
    OrvTheme::setTextColor(label, OrvTheme::textSecondary());
    return label;
}

QFrame *statusSeparator(QWidget *parent)
{
    QFrame *line = dividerLine(Qt::Vertical, parent);
    line->setFixedHeight(12);
    return line;
}


void putOnClipboard(const QString &text)
{
    // This is the ordinary copy and paste clipboard; on X11 the separate mouse selection is left
    // alone.
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

QString EditorStatusBar::indexingText(double progress)
{
    // The cast drops the fraction: 0.625 gives 62.5 and reads "Indexando 62%". A value just under
    // 1 therefore reads 99%, not 100%.
    return u"Indexando "_s + QString::number(int(progress * 100)) + u'%';
}

EditorStatusBar::EditorStatusBar(TextEditorTabController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"editorStatusBar"_s);
    setFixedHeight(26);
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(12);

    // The dot, the check mark and the word sit in a nested row with 4 pixels between them, so they
    // read as one item against the outer spacing of 12. refresh() shows either the dot or the
    // check mark.
    auto *state = new QHBoxLayout;
    state->setSpacing(4);
    m_dirtyDot = new StatusDot(OrvTheme::orange(), 6, this);
    m_savedMark = new QLabel(this);
    m_savedMark->setPixmap(symbolPixmap(u"checkmark.circle.fill"_s, 12, OrvTheme::green(), devicePixelRatioF()));
    m_saveState = statusText(u"editorSaveState"_s, false, this);
    state->addWidget(m_dirtyDot);
    state->addWidget(m_savedMark);
    state->addWidget(m_saveState);
    row->addLayout(state);
    row->addWidget(statusSeparator(this));
    m_caret = statusText(u"editorCaret"_s, true, this);
    row->addWidget(m_caret);
    row->addWidget(statusSeparator(this));
    m_lines = statusText(u"editorLineCount"_s, false, this);
    row->addWidget(m_lines);
    row->addWidget(statusSeparator(this));
    m_size = statusText(u"editorSize"_s, false, this);
    row->addWidget(m_size);
    row->addWidget(statusSeparator(this));

    m_lineEnding = new QToolButton(this);
    m_lineEnding->setObjectName(u"editorLineEnding"_s);
    m_lineEnding->setAutoRaise(true);
    m_lineEnding->setPopupMode(QToolButton::InstantPopup);
    m_lineEnding->setFont(scaledFont(QFont(), 11));
    m_lineEnding->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // QToolButton::setMenu does not take ownership, so the menu is made a child of the button to
    // be deleted with it.
    auto *endings = new QMenu(m_lineEnding);
    for (const EditorLineEnding ending : EditorLineEndings::all) {
        QAction *action = endings->addAction(EditorLineEndings::label(ending));
        // The enum value travels in the action as an int, which aboutToShow casts back to compare
        // it with the controller's current ending.
        action->setData(int(ending));
        connect(action, &QAction::triggered, this, [this, ending] { m_controller.chooseLineEnding(ending); });
    }
    // The check mark is worked out each time the menu opens, so it is right even if the ending was
    // changed elsewhere. Entries that don't match get an empty icon, which clears an earlier mark.
    connect(endings, &QMenu::aboutToShow, this, [this, endings] {
        for (QAction *action : endings->actions())
            action->setIcon(EditorLineEnding(action->data().toInt()) == m_controller.lineEnding()
                                ? symbolIcon(u"checkmark"_s)
                                : QIcon());
    });
    m_lineEnding->setMenu(endings);
    row->addWidget(m_lineEnding);
    row->addWidget(statusSeparator(this));
    m_encoding = statusText(u"editorEncoding"_s, false, this);
    row->addWidget(m_encoding);
    row->addWidget(statusSeparator(this));
    m_language = statusText(u"editorLanguage"_s, false, this);
    row->addWidget(m_language);

    // The lambdas below capture this string by value. A path change in the buffer would not reach
    // the menu, its text or its tooltip, because refresh() does not touch them.
    const QString path = controller.buffer().filePath();
    m_fileSeparator = statusSeparator(this);
    row->addWidget(m_fileSeparator);
    m_fileMenu = new QToolButton(this);
    m_fileMenu->setObjectName(u"editorFileMenu"_s);
    m_fileMenu->setAutoRaise(true);
    m_fileMenu->setPopupMode(QToolButton::InstantPopup);
    m_fileMenu->setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11));
    m_fileMenu->setText(QFileInfo(path).fileName());
    m_fileMenu->setToolTip(path);
    auto *fileMenu = new QMenu(m_fileMenu);
    connect(fileMenu->addAction(u"Copiar path"_s), &QAction::triggered, this, [path] { putOnClipboard(path); });
    connect(fileMenu->addAction(u"Copiar como ~/…"_s), &QAction::triggered, this, [path] {
        putOnClipboard(PathPasteboard::string(path, PathPasteboard::Format::homeRelativePath, QDir::homePath()));
    });
    connect(fileMenu->addAction(u"Abrir no gerenciador de arquivos"_s), &QAction::triggered, this,
            [path] { DesktopOpener::reveal(path); });
    m_fileMenu->setMenu(fileMenu);
    row->addWidget(m_fileMenu);
    // The separator is hidden along with the menu when the buffer has no path, so that two
    // dividers don't stand side by side.
    m_fileSeparator->setVisible(!path.isEmpty());
    m_fileMenu->setVisible(!path.isEmpty());

    // The stretch takes the spare width, pushing indexing, reload and save to the right edge.
    row->addStretch(1);

    // The bar and its text share one container, so a single setVisible in refresh() shows or hides
    // both.
    m_indexing = new QWidget(this);
    auto *indexing = new QHBoxLayout(m_indexing);
    indexing->setContentsMargins(0, 0, 0, 0);
    indexing->setSpacing(6);
    m_progress = new QProgressBar(m_indexing);
    m_progress->setObjectName(u"editorIndexingBar"_s);
    m_progress->setFixedWidth(80);
    m_progress->setMaximumHeight(8);
    // A thousand steps move the bar more finely than whole percents: progress 0.625 sets 625 while
    // the text says 62%.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_indexingText = statusText(u"editorIndexing"_s, false, m_indexing);
    indexing->addWidget(m_progress);
    indexing->addWidget(m_indexingText);
    row->addWidget(m_indexing);

    m_reload = new QPushButton(symbolIcon(u"arrow.clockwise.circle"_s, OrvTheme::orange()),
                               u"Arquivo modificado fora do app · Recarregar"_s, this);
    m_reload->setObjectName(u"editorReload"_s);
    m_reload->setFlat(true);
    m_reload->setFont(scaledFont(QFont(), 11));
    OrvTheme::setTextColor(m_reload, OrvTheme::orange());
    connect(m_reload, &QPushButton::clicked, this, [this] { m_controller.revert(); });
    row->addWidget(m_reload);

    m_save = new QPushButton(symbolIcon(u"square.and.arrow.down"_s), u"Salvar"_s, this);
    m_save->setObjectName(u"editorSave"_s);
    m_save->setFont(scaledFont(QFont(), 11));
    connect(m_save, &QPushButton::clicked, this, [this] { m_controller.save(); });
    row->addWidget(m_save);

    // The connection covers later changes only; the direct call fills the widgets for the first
    // time. It must come last, since refresh() uses nearly all the widgets without null checks.
    connect(&m_controller, &TextEditorTabController::changed, this, &EditorStatusBar::refresh);
    refresh();
}

// Rereads everything from the controller on each call and keeps no earlier value to compare with,
// so calling it again without a change is harmless.
void EditorStatusBar::refresh()
{
    const TextEditorTabController &c = m_controller;
    m_dirtyDot->setVisible(c.isDirty());
    m_savedMark->setVisible(!c.isDirty());
    m_saveState->setText(c.isDirty() ? u"Modificado"_s : u"Salvo"_s);
    m_caret->setText(u"Linha %1, Col %2"_s.arg(c.caretLine()).arg(c.caretColumn()));
    // Only a count of exactly 1 takes the singular; 0 reads "0 linhas".
    m_lines->setText(c.lineCount() == 1 ? u"1 linha"_s : u"%1 linhas"_s.arg(c.lineCount()));
    m_size->setText(c.buffer().byteSizeFormatted());
    m_lineEnding->setText(EditorLineEndings::label(c.lineEnding()));
    m_encoding->setText(TextEncodings::label(c.encoding()));
    m_language->setText(EditorLanguages::displayName(c.buffer().inferredLanguage()));
    m_indexing->setVisible(c.isIndexing());
    // Set even while the container is hidden, so the bar already has the current value when it
    // appears.
    m_progress->setValue(int(c.indexingProgress() * 1000));
    m_indexingText->setText(indexingText(c.indexingProgress()));
    m_reload->setVisible(c.externalChangeDetected());
    m_save->setEnabled(c.isDirty());
}

} // namespace orv

#include "moc_EditorStatusBar.cpp"
