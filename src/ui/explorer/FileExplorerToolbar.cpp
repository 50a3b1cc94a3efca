/*
 * Builds a row of buttons that send their clicks to the explorer pane or to the tab operations,
 * and redraws them from the pane's state. The pane's change signals all lead to refresh, which
 * reads everything again instead of tracking what changed. When the folder differs from the last
 * one seen, refresh also starts a background read of its package scripts and git marker, and the
 * result comes back to the GUI thread to update the git button and the scripts menu. The pane and
 * the tab operations are held by reference and must outlive the toolbar.
 */
#include "ui/explorer/FileExplorerToolbar.h"

#include "app/TabOperations.h"
#include "files/FileItemProvider.h"
#include "ui/base/KeyMapping.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "integration/ExternalEditorLauncher.h"
#include "ui/explorer/FileExplorerLogic.h"
#include "ui/explorer/FileExplorerToolbarLogic.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

// What the background read hands back, by value, so the worker shares no data with the widgets.
// Without scripts the optional stays empty, and that is what hides the scripts button.
struct FolderFacts {
    std::optional<PackageScriptsInfo> scripts;
    bool isGitRepository = false;
};

// Runs on a worker thread, so it must touch no widget and no toolbar member. Only the folder
// itself is tested for ".git": a sub-folder of a repository does not count as one.
FolderFacts readFacts(const QString &folder)
{
    // ".git" as a folder or as a file (a work tree or a submodule).
    return {PackageScriptsReader::read(folder), QFileInfo::exists(folder + QStringLiteral("/.git"))};
}

class Separator final : public QWidget {
public:
    // One pixel for the line plus the padding on both sides: a padding of 4 gives a width of 9,
    // and the line lands at x = 9 / 2 = 4 with four pixels left on each side.
    Separator(int padding, QWidget *parent) : QWidget(parent) { setFixedSize(1 + 2 * padding, 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(width() / 2, 0, 1, height()), OrvTheme::border());
    }
};

} // namespace

// Creates the buttons in their order from left to right, since each addButton and addSeparator
// call appends to the row. The signals are connected and refresh is called last, because refresh
// uses the button members without checking them for null.
FileExplorerToolbar::FileExplorerToolbar(TabOperations &tabs, FileExplorerLogic &pane, QWidget *parent)
    : QWidget(parent), m_tabs(tabs), m_pane(pane)
{
    setObjectName(QStringLiteral("fileExplorerToolbar"));
    setFixedHeight(36);
    // Constructing the layout with this as parent installs it on the widget. addButton,
    // addSeparator and editorButton reach it through layout(), so it has to exist before any of
    // them is called.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);

    m_back = addButton(QStringLiteral("back"), QStringLiteral("chevron.left"), QStringLiteral("Voltar"));
    connect(m_back, &QToolButton::clicked, &m_pane, &FileExplorerLogic::goBack);
    m_forward = addButton(QStringLiteral("forward"), QStringLiteral("chevron.right"), QStringLiteral("Avançar"));
    connect(m_forward, &QToolButton::clicked, &m_pane, &FileExplorerLogic::goForward);
    // Buttons whose look never changes afterwards, such as this one, are not kept in a member.
    connect(addButton(QStringLiteral("up"), QStringLiteral("arrow.up"), QStringLiteral("Pasta pai")),
            &QToolButton::clicked, &m_pane, &FileExplorerLogic::goUp);
    addSeparator(4);
    connect(addButton(QStringLiteral("newFolder"), QStringLiteral("folder.badge.plus"), QStringLiteral("Nova pasta")),
            &QToolButton::clicked, &m_pane, &FileExplorerLogic::requestNewFolder);
    connect(addButton(QStringLiteral("terminal"), QStringLiteral("terminal.fill"), QStringLiteral("Terminal aqui")),
            &QToolButton::clicked, &m_pane, &FileExplorerLogic::openTerminalHere);
    m_record = addButton(QStringLiteral("record"), QStringLiteral("record.circle"),
                         QStringLiteral("Gravar áudio/tela aqui"));
    // Asked once, here: refresh does not look at canRecord again.
    m_record->setVisible(m_pane.canRecord());
    connect(m_record, &QToolButton::clicked, this, [this] { m_pane.setShowRecorder(true); });
    // Starts with the help text for a folder that is no repository; the real state arrives when
    // the background read ends.
    m_git = addButton(QStringLiteral("git"), QStringLiteral("arrow.triangle.branch"), FileExplorerToolbarLogic::gitHelp(false));
    // The path is read at the time of the click, so the tab opens on the folder then on show and
    // not on the one present at construction.
    connect(m_git, &QToolButton::clicked, this,
            [this] { m_tabs.openTab(TabMode::git, m_pane.provider().currentPath(), false); });
    m_scriptsButton = addButton(QStringLiteral("scripts"), QStringLiteral("play.rectangle.fill"),
                                QStringLiteral("Rodar script do package.json"));
    m_scriptsButton->setIcon(symbolIcon(QStringLiteral("play.rectangle.fill"), OrvTheme::green()));
    m_scriptsButton->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it with
    // itself. The menu object stays the same from then on; only its entries are replaced.
    m_scriptsButton->setMenu(new QMenu(m_scriptsButton));
    m_scriptsButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // Stays hidden until a read finds scripts; rebuildScriptsMenu decides its visibility from then
    // on.
    m_scriptsButton->hide();
    addSeparator(2);

    // Makes a text button for one external editor. Whether the editor is installed is checked
    // once, here, so an editor installed later is noticed only by a new toolbar. The click handler
    // copies the editor value, because the parameter is gone by the time of a click.
    auto editorButton = [this](ExternalEditor editor, const QString &text, const QString &name) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setText(text);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The family comes from the fixed-width system font and the size from the scaled widget
        // font. The local variable hides the font() method, hence the explicit this.
        font.setPointSizeF(scaledFont(this->font(), 9).pointSizeF());
        font.setBold(true);
        button->setFont(font);
        button->setFixedSize(28, 28);
        button->setToolTip(QStringLiteral("Abrir em ") + ExternalEditorLauncher::displayName(editor));
        button->setAccessibleName(button->toolTip());
        const bool installed = ExternalEditorLauncher::isInstalled(editor);
        button->setEnabled(installed);
        // The text colour is set by hand, so the dimmed look of a missing editor has to be chosen
        // here too.
        OrvTheme::setTextColor(button, installed ? OrvTheme::textSecondary()
                                                 : withAlpha(OrvTheme::textSecondary(), 0.3));
        connect(button, &QToolButton::clicked, this,
                [this, editor] { ExternalEditorLauncher::open(m_pane.provider().currentPath(), editor); });
        layout()->addWidget(button);
        return button;
    };
    m_vscode = editorButton(ExternalEditor::vscode, QStringLiteral("VS"), QStringLiteral("vscode"));
    m_cursor = editorButton(ExternalEditor::cursor, QStringLiteral("{ }"), QStringLiteral("cursor"));

    m_attach = addButton(QStringLiteral("attach"), QStringLiteral("paperclip"), QStringLiteral("Anexar ao prompt"));
    connect(m_attach, &QToolButton::clicked, &m_pane, &FileExplorerLogic::attachSelected);
    m_selectedCount = new QLabel(this);
    m_selectedCount->setObjectName(QStringLiteral("selectedCount"));
    m_selectedCount->setFont(scaledFont(font(), 10));
    OrvTheme::setTextColor(m_selectedCount, OrvTheme::textSecondary());
    row->addWidget(m_selectedCount);
    addSeparator(2);
    m_search = addButton(QStringLiteral("search"), QStringLiteral("magnifyingglass"),
                         KeyMapping::nativeShortcutText(QStringLiteral("Buscar na pasta (⌘F)")));
    // Works as a switch: the state is asked from the pane at each click, and the icon follows in
    // refresh.
    connect(m_search, &QToolButton::clicked, this, [this] { m_pane.setSearching(!m_pane.isSearching()); });
    row->addStretch(1);
    connect(addButton(QStringLiteral("refresh"), QStringLiteral("arrow.clockwise"), KeyMapping::nativeShortcutText(QStringLiteral("Atualizar (⌘R)"))),
            &QToolButton::clicked, &m_pane, &FileExplorerLogic::refresh);
    m_hidden = addButton(QStringLiteral("hidden"), QStringLiteral("eye"), FileExplorerToolbarLogic::hiddenHelp(false));
    connect(m_hidden, &QToolButton::clicked, &m_pane, &FileExplorerLogic::toggleHidden);
    addSeparator(2);

    // The mode buttons sit in a widget of their own so that they touch each other, with spacing 0
    // against the 2 of the main row.
    auto *modes = new QWidget(this);
    modes->setObjectName(QStringLiteral("viewModes"));
    auto *modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    const std::array<std::tuple<ExplorerViewMode, QString, QString>, 3> modeRows{
        std::tuple{ExplorerViewMode::list, QStringLiteral("list.bullet"), QStringLiteral("Lista")},
        std::tuple{ExplorerViewMode::columns, QStringLiteral("rectangle.split.3x1"), QStringLiteral("Colunas")},
        std::tuple{ExplorerViewMode::gallery, QStringLiteral("square.grid.2x2"), QStringLiteral("Galeria")}};
    for (int i = 0; i < 3; ++i) {
        const auto &[mode, symbol, help] = modeRows[i];
        auto *button = new QToolButton(modes);
        // refresh finds the current mode by comparing this name with "mode." plus the raw value of
        // the pane's mode, so both places must build it in the same way.
        button->setObjectName(QStringLiteral("mode.") + toRaw(mode));
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setIconSize(QSize(12, 12));
        button->setFixedSize(28, 28);
        button->setToolTip(help);
        button->setAccessibleName(help);
        // Kept on the button because refresh draws the icon anew in another colour whenever the
        // mode changes, and needs the symbol's name for it.
        button->setProperty("symbol", symbol);
        // The mode is copied into the handler, since modeRows ends with the constructor.
        connect(button, &QToolButton::clicked, this, [this, mode = mode] { m_pane.setViewMode(mode); });
        modeRow->addWidget(button);
        m_modes[i] = button;
    }
    row->addWidget(modes);
    m_sort = addButton(QStringLiteral("sort"), QStringLiteral("arrow.up.arrow.down"), QStringLiteral("Ordenar"));
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_sort->setMenu(new QMenu(m_sort));
    m_sort->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // Filled just before each showing, so the entries reflect the sort field and order of that
    // moment and refresh need not care about them.
    connect(m_sort->menu(), &QMenu::aboutToShow, this, &FileExplorerToolbar::rebuildSortMenu);

    // refresh only copies the pane's state into the widgets, so running it more than once for a
    // single user action does no harm.
    connect(&m_pane, &FileExplorerLogic::changed, this, &FileExplorerToolbar::refresh);
    connect(&m_pane, &FileExplorerLogic::selectionChanged, this, &FileExplorerToolbar::refresh);
    connect(&m_pane, &FileExplorerLogic::viewSettingsChanged, this, &FileExplorerToolbar::refresh);
    refresh();
}

FileExplorerToolbar::~FileExplorerToolbar() = default;

// Creates an icon button and appends it to the row. The object name is the key by which button()
// finds it again, so it has to be unique within the toolbar.
QToolButton *FileExplorerToolbar::addButton(const QString &objectName, const QString &symbol, const QString &help)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, OrvTheme::textSecondary()));
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(28, 28);
    button->setToolTip(help);
    // Icon-only buttons have no text for a screen reader to read otherwise.
    button->setAccessibleName(help);
    layout()->addWidget(button);
    return button;
}

void FileExplorerToolbar::addSeparator(int padding)
{
    layout()->addWidget(new Separator(padding, this));
}

// The search goes through nested children as well, so the mode buttons inside their own widget are
// found too, for example by "mode." plus a raw value. An unknown name gives null.
QToolButton *FileExplorerToolbar::button(const QString &objectName) const
{
    return findChild<QToolButton *>(objectName);
}

// Brings the buttons in line with the pane. It runs on each selection change too, so it must stay
// cheap: disk access is left to readFolder, and only for a new folder.
void FileExplorerToolbar::refresh()
{
    m_back->setEnabled(!m_pane.navigationHistory().isEmpty());
    m_forward->setEnabled(!m_pane.forwardHistory().isEmpty());
    const qsizetype selected = m_pane.selectedItems().size();
    m_attach->setVisible(selected > 0);
    // The count and the attach button appear and vanish together; with nothing selected neither
    // takes up room in the row.
    m_selectedCount->setVisible(selected > 0);
    m_selectedCount->setText(FileExplorerToolbarLogic::selectedCountText(selected));
    m_search->setIcon(symbolIcon(FileExplorerToolbarLogic::searchSymbol(m_pane.isSearching()),
                                 m_pane.isSearching() ? OrvTheme::accent() : OrvTheme::textSecondary()));
    const bool hidden = m_pane.provider().showHidden;
    m_hidden->setIcon(symbolIcon(FileExplorerToolbarLogic::hiddenSymbol(hidden), OrvTheme::textSecondary()));
    m_hidden->setToolTip(FileExplorerToolbarLogic::hiddenHelp(hidden));
    m_hidden->setAccessibleName(m_hidden->toolTip());
    for (QToolButton *mode : m_modes) {
        const bool current = mode->objectName() == QStringLiteral("mode.") + toRaw(m_pane.viewMode());
        // A checkable button flips itself when clicked, so the check mark is set from the pane's
        // mode here. setChecked does not emit clicked, and therefore cannot call setViewMode
        // again.
        mode->setChecked(current);
        mode->setIcon(symbolIcon(mode->property("symbol").toString(),
                                 current ? OrvTheme::accent() : OrvTheme::textSecondary()));
    }
    const QString folder = m_pane.provider().currentPath();
    // Without this test each click on a file would start another background read. The folder is
    // stored before the read begins, so a refresh that comes while it is still running does not
    // start a second one.
    if (folder != m_folder) {
        m_folder = folder;
        readFolder(folder);
    }
}

// Starts the read and returns at once. The watcher is a child of the toolbar, so if the toolbar
// goes first the handler is never called, and the worker can still finish because it uses only its
// own copy of the folder.
void FileExplorerToolbar::readFolder(const QString &folder)
{
    // Going from A to B quickly gives the reads numbers 1 and 2. If A's read ends last, its 1 no
    // longer matches the counter at 2 and its facts are dropped, so they cannot overwrite those of
    // B.
    const quint64 generation = ++m_folderGeneration;
    auto *watcher = new QFutureWatcher<FolderFacts>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Comes before the generation test so that the watcher of an outdated read is freed as
        // well.
        watcher->deleteLater();
        if (generation != m_folderGeneration)
            return;
        const FolderFacts facts = watcher->result();
        m_scripts = facts.scripts;
        m_isGitRepository = facts.isGitRepository;
        m_git->setIcon(symbolIcon(QStringLiteral("arrow.triangle.branch"),
                                  m_isGitRepository ? OrvTheme::green() : OrvTheme::textSecondary()));
        m_git->setToolTip(FileExplorerToolbarLogic::gitHelp(m_isGitRepository));
        m_git->setAccessibleName(m_git->toolTip());
        // Has to follow the assignment of m_scripts above, from which it builds the menu.
        rebuildScriptsMenu();
    });
    // The future is set after the connection, so that a read that ends at once still reaches the
    // handler.
    watcher->setFuture(QtConcurrent::run(&readFacts, folder));
}

// Rebuilds the menu from m_scripts. The old entries are cleared before the early return, so a
// folder without scripts leaves none of the previous folder's behind the hidden button.
void FileExplorerToolbar::rebuildScriptsMenu()
{
    QMenu *menu = m_scriptsButton->menu();
    menu->clear();
    m_scriptsButton->setVisible(m_scripts.has_value());
    if (!m_scripts)
        return;
    m_scriptsButton->setToolTip(FileExplorerToolbarLogic::scriptsHelp(m_scripts->manager));
    m_scriptsButton->setAccessibleName(m_scriptsButton->toolTip());
    menu->addSection(toRaw(m_scripts->manager) + QStringLiteral(" · scripts"));
    for (const PackageScript &script : std::as_const(m_scripts->scripts)) {
        QMenu *sub = menu->addMenu(symbolIcon(QStringLiteral("play.fill")), script.name);
        // Both handlers hold a copy of the script, so they do not point into m_scripts, which the
        // next read replaces.
        sub->addAction(symbolIcon(QStringLiteral("play.fill")), QStringLiteral("Abrir no terminal"), this,
                       [this, script] { runScript(script, false); });
        sub->addAction(symbolIcon(QStringLiteral("bolt.horizontal.circle")), QStringLiteral("Rodar em background"),
                       this, [this, script] { runScript(script, true); });
    }
}

// Turns a script into a command line for the user's shell and hands it to the tab operations,
// which receive the folder, the line, a title and the background flag. It does nothing when
// m_scripts is empty, since the package manager needed for the line is stored there.
void FileExplorerToolbar::runScript(const PackageScript &script, bool background)
{
    if (!m_scripts)
        return;
    const QString folder = m_pane.provider().currentPath();
    const QString line = FileExplorerToolbarLogic::scriptCommandLine(m_scripts->manager, script.name,
                                                                     ShellWords::userShellFlavor());
    m_tabs.createTabAndRun(folder, line, FileExplorerToolbarLogic::scriptTitle(script.name, background), background);
}

void FileExplorerToolbar::rebuildSortMenu()
{
    QMenu *menu = m_sort->menu();
    menu->clear();
    FileItemProvider &provider = m_pane.provider();
    for (const auto &entry : FileExplorerToolbarLogic::sortEntries(provider.sortField, provider.sortOrder)) {
        // The field is copied into the handler because the entry lives only as long as this loop,
        // while the action is triggered later.
        QAction *action = menu->addAction(entry.title, this, [this, field = entry.field] { m_pane.chooseSortField(field); });
        // An empty chevron means the entry gets no icon.
        if (!entry.chevron.isEmpty())
            action->setIcon(symbolIcon(entry.chevron, OrvTheme::accent()));
    }
}

// Fills the background at 60 percent opacity, so what lies behind the toolbar shows through. Qt
// paints child widgets after their parent, which keeps the buttons on top of the fill.
void FileExplorerToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(OrvTheme::surface(), 0.6));
}

} // namespace orv

#include "moc_FileExplorerToolbar.cpp"
