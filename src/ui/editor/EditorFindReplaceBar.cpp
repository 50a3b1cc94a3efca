/*
 * Builds the find and replace bar and ties it to the tab's controller, which holds the query,
 * flags, count and progress. User input goes one way, from the widgets' signals to the
 * controller's setters and actions; the state comes back through findBarChanged, on which
 * refresh() rewrites the widgets. The bar does no searching itself. Because refresh() writes to
 * the same widgets that report input, it must not set off their signals again. The controller is
 * used by reference and has to outlive the bar's use of it.
 */
#include "ui/editor/EditorFindReplaceBar.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/editor/TextEditorTabController.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// `said`: what a screen reader calls it; the tip adds the keys where there are some.
QToolButton *findBarButton(const QString &name, const QString &symbol, const QString &said, const QString &tip,
                           QWidget *parent)
{
    // The parent owns the button, so callers may keep the pointer in a local and never delete it.
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol));
    button->setAccessibleName(said);
    button->setToolTip(tip);
    return button;
}

// Its text ("Aa", ".*") is a sign, not a word: the reader says `said`.
QToolButton *findBarSwitch(const QString &name, const QString &text, const QString &said, const QString &tip,
                           QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setText(text);
    button->setAccessibleName(said);
    button->setToolTip(tip);
    button->setFont(scaledFont(QFont(), 11, QFont::DemiBold));
    return button;
}

// The pixmap is drawn once, with the colour and the parent's pixel ratio at the time of the call;
// refresh() does not redraw it.
QLabel *findBarIcon(const QString &symbol, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, 12, OrvTheme::textSecondary(), parent->devicePixelRatioF()));
    return label;
}

// Both fields share the fixed-width system font, which makes spaces and punctuation in a pattern
// easier to tell apart.
QLineEdit *findBarField(const QString &name, const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 12));
    field->setClearButtonEnabled(false);
    return field;
}

} // namespace

// Only exactly 1 takes the singular: 0 gives "0 ocorrências", 1 gives "1 ocorrência".
QString EditorFindReplaceBar::countText(int count)
{
    return QString::number(count) + u" ocorrência"_s + (count == 1 ? QString() : u"s"_s);
}

// Takes a fraction, not a percentage. The cast cuts the decimals off, so 0.999 reads 99% and 100%
// appears only once the fraction reaches 1.
QString EditorFindReplaceBar::progressText(double progress)
{
    return u"Buscando "_s + QString::number(int(progress * 100)) + u'%';
}

// Lays out the two rows, connects them to the controller, binds the keys to `shortcutScope` and
// ends with a first refresh(), which sets the state the layout code leaves open.
EditorFindReplaceBar::EditorFindReplaceBar(TextEditorTabController &controller, QWidget *shortcutScope,
                                           QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"editorFindBar"_s);
    setAutoFillBackground(true);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(10, 6, 10, 6);
    rows->setSpacing(4);

    auto *findRow = new QHBoxLayout;
    findRow->setSpacing(6);
    findRow->addWidget(findBarIcon(u"magnifyingglass"_s, this));
    m_find = findBarField(u"editorFindField"_s, u"Buscar..."_s, this);
    // Starts from the controller's query, so a bar built anew shows the search already under way.
    m_find->setText(controller.findQuery());
    findRow->addWidget(m_find, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(u"editorFindCount"_s);
    m_count->setFont(scaledFont(QFont(), 10));
    OrvTheme::setTextColor(m_count, OrvTheme::textSecondary());
    // The minimum width keeps the neighbours in place while short counts change; the right
    // alignment holds the text against the controls that follow.
    m_count->setMinimumWidth(90);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    findRow->addWidget(m_count);
    m_progress = new QLabel(this);
    m_progress->setObjectName(u"editorFindProgress"_s);
    m_progress->setFont(scaledFont(QFont(), 10));
    OrvTheme::setTextColor(m_progress, OrvTheme::textSecondary());
    findRow->addWidget(m_progress);
    m_cancel = findBarButton(u"editorFindCancel"_s, u"xmark.circle"_s, u"Parar a busca"_s, u"Parar a busca"_s, this);
    findRow->addWidget(m_cancel);
    m_case = findBarSwitch(u"editorFindCase"_s, u"Aa"_s, u"Diferenciar maiúsculas/minúsculas"_s,
                           u"Diferenciar maiúsculas/minúsculas"_s, this);
    m_regex = findBarSwitch(u"editorFindRegex"_s, u".*"_s, u"Expressão regular"_s, u"Regex"_s, this);
    findRow->addWidget(m_case);
    findRow->addWidget(m_regex);
    // These two and the close button are locals because refresh() never changes them; the bar, as
    // their parent, keeps them alive.
    auto *previous = findBarButton(u"editorFindPrevious"_s, u"chevron.up"_s, u"Ocorrência anterior"_s,
                                   u"Ocorrência anterior (Ctrl+Shift+G)"_s, this);
    auto *next = findBarButton(u"editorFindNext"_s, u"chevron.down"_s, u"Próxima ocorrência"_s,
                               u"Próxima ocorrência (Ctrl+G)"_s, this);
    m_replaceToggle = findBarButton(u"editorReplaceToggle"_s, u"rectangle.expand.vertical"_s,
                                    u"Mostrar/ocultar campo de substituição"_s,
                                    u"Mostrar/ocultar campo de substituição"_s, this);
    auto *close = findBarButton(u"editorFindClose"_s, u"xmark"_s, u"Fechar busca"_s, u"Fechar busca (Ctrl+Esc)"_s, this);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    findRow->addWidget(m_replaceToggle);
    findRow->addWidget(close);
    rows->addLayout(findRow);

    // The replace controls sit in a widget of their own, so refresh() can show or hide the whole
    // row with one call.
    m_replaceRow = new QWidget(this);
    auto *replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->setSpacing(6);
    replaceRow->addWidget(findBarIcon(u"arrow.right.arrow.left"_s, m_replaceRow));
    m_replace = findBarField(u"editorReplaceField"_s, u"Substituir por..."_s, m_replaceRow);
    // Filled from the controller here only; refresh() does not write this field.
    m_replace->setText(controller.replaceText());
    replaceRow->addWidget(m_replace, 1);
    auto *replaceOne = new QPushButton(u"Substituir"_s, m_replaceRow);
    replaceOne->setObjectName(u"editorReplaceOne"_s);
    auto *replaceAll = new QPushButton(u"Substituir Todos"_s, m_replaceRow);
    replaceAll->setObjectName(u"editorReplaceAll"_s);
    replaceOne->setToolTip(u"Substituir a ocorrência atual"_s);
    replaceAll->setToolTip(u"Substituir todas as ocorrências"_s);
    for (QPushButton *b : {replaceOne, replaceAll}) {
        b->setFont(scaledFont(QFont(), 11));
        // Inside a dialog a push button is auto-default, and Enter in a field could then press a
        // replace button instead of only finding the next match.
        b->setAutoDefault(false);
    }
    replaceRow->addWidget(replaceOne);
    replaceRow->addWidget(replaceAll);
    rows->addWidget(m_replaceRow);

    // The count follows each typed change of the query; the switches write their flag only.
    connect(m_find, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_controller.setFindQuery(text);
        m_controller.scheduleFindCountUpdate();
    });
    // Enter takes the same path as the next button and Ctrl+G.
    connect(m_find, &QLineEdit::returnPressed, &m_controller, &TextEditorTabController::findNext);
    // textEdited reports the user's typing only, not setText(), so filling a field from code does
    // not come back to the controller as input.
    connect(m_replace, &QLineEdit::textEdited, &m_controller, &TextEditorTabController::setReplaceText);
    // Unlike textEdited, toggled also fires when code calls setChecked(), which is why refresh()
    // blocks these two buttons.
    connect(m_case, &QToolButton::toggled, &m_controller, &TextEditorTabController::setFindCaseSensitive);
    connect(m_regex, &QToolButton::toggled, &m_controller, &TextEditorTabController::setFindRegex);
    connect(previous, &QToolButton::clicked, &m_controller, &TextEditorTabController::findPrevious);
    connect(next, &QToolButton::clicked, &m_controller, &TextEditorTabController::findNext);
    // The click only flips the controller's flag. The row and the icon are left to refresh(), so
    // they follow the flag whoever changes it.
    connect(m_replaceToggle, &QToolButton::clicked, this,
            [this] { m_controller.setShowingReplaceBar(!m_controller.isShowingReplaceBar()); });
    connect(close, &QToolButton::clicked, &m_controller, &TextEditorTabController::closeFindBar);
    connect(m_cancel, &QToolButton::clicked, &m_controller, &TextEditorTabController::cancelFind);
    connect(replaceOne, &QPushButton::clicked, &m_controller, &TextEditorTabController::replaceCurrent);
    connect(replaceAll, &QPushButton::clicked, &m_controller, &TextEditorTabController::replaceAll);

    // A wider scope lets the keys work while the focus is elsewhere in that widget, outside the
    // bar; with none given they work only from within the bar.
    QWidget *scope = shortcutScope ? shortcutScope : this;
    // Plain callables, not member pointers: g++ 12 with the sanitizers reads a captured
    // member pointer as maybe uninitialised.
    const auto bind = [this, scope](const QKeySequence &keys, std::function<void()> action) {
        // The shortcut belongs to the scope and may outlive the bar. Passing `this` as the
        // connection's context drops the connection with the bar, so the lambda cannot run on a
        // destroyed one.
        auto *shortcut = new QShortcut(keys, scope);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
            // With a wider scope the shortcut still fires while the bar is hidden; this check
            // makes the keys do nothing then.
            if (isVisible())
                action();
        });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { m_controller.findNext(); });
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), [this] { m_controller.findPrevious(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Escape), [this] { m_controller.closeFindBar(); });

    connect(&m_controller, &TextEditorTabController::findBarChanged, this, &EditorFindReplaceBar::refresh);
    // Needed once by hand: until it runs, the count, progress and cancel widgets and the replace
    // row have not been matched to the controller's state.
    refresh();
}

// Copies the controller's state into the widgets. It can run at any time, also in the middle of
// typing, so it must neither disturb the caret nor send changes back.
void EditorFindReplaceBar::refresh()
{
    const TextEditorTabController &c = m_controller;
    // setText() moves the caret to the end and drops the selection and undo history. When the
    // change came from typing here the texts are already equal, and skipping the call keeps the
    // caret where it is.
    if (m_find->text() != c.findQuery())
        m_find->setText(c.findQuery());
    // No value means there is no count to show and hides the label; a count of 0 is a value and is
    // shown.
    m_count->setVisible(c.findMatchCount().has_value());
    if (c.findMatchCount())
        m_count->setText(countText(*c.findMatchCount()));
    // One optional drives both widgets, so the cancel button is offered exactly while there is
    // progress to show.
    const std::optional<double> progress = c.findProgress();
    m_progress->setVisible(progress.has_value());
    m_cancel->setVisible(progress.has_value());
    if (progress)
        m_progress->setText(progressText(*progress));
    // Without the blockers setChecked() would emit toggled and call the controller's setters from
    // within its own change notice. They hold until the function returns.
    const QSignalBlocker caseBlock(m_case);
    const QSignalBlocker regexBlock(m_regex);
    m_case->setChecked(c.findCaseSensitive());
    m_regex->setChecked(c.findRegex());
    m_replaceRow->setVisible(c.isShowingReplaceBar());
    // The icon shows what a click will do: compress while the replace row is open, expand while it
    // is closed.
    m_replaceToggle->setIcon(symbolIcon(c.isShowingReplaceBar() ? u"rectangle.compress.vertical"_s
                                                                : u"rectangle.expand.vertical"_s));
}

// Selecting the old query along with taking the focus lets the next typed character replace it,
// while Enter still searches for it again.
void EditorFindReplaceBar::focusFindField()
{
    m_find->setFocus(Qt::ShortcutFocusReason);
    m_find->selectAll();
}

} // namespace orv

#include "moc_EditorFindReplaceBar.cpp"
