/*
 * Lets the user settle on one start folder in a modal dialog. Quick places, recent rows and the
 * picker's answer all go through select(), which stores the path, hides the notice and has
 * rebuild() redraw the label and check marks from effectivePath(). openSelected() and useDefault()
 * set m_chosen and then accept; cancelling leaves it empty, and that is what ask() returns as
 * none. The recents are read from the config once, in the constructor, and written back in
 * openSelected() just before the dialog closes.
 */
#include "ui/picker/DirectoryPickerView.h"

#include "config/ConfigStore.h"
#include "files/FilesSettings.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "files/FilePicking.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {
// Dynamic property holding the folder of a quick-place button. The constructor sets it and
// rebuild() compares it with the effective path to decide which button is checked.
constexpr char kPathProperty[] = "orvPath";
} // namespace

// "/a||/b" gives /a and /b, and an empty string gives an empty list. Whether a folder still exists
// is not tested here; openSelected() does that when the user tries to open it.
QStringList DirectoryPickerView::parseRecents(const QString &stored)
{
    QStringList pieces = stored.split(u'|', Qt::SkipEmptyParts);
    if (pieces.size() > kMaxRecents)
        pieces.resize(kMaxRecents);
    return pieces;
}

// An empty path is refused too, because parseRecents() skips empty pieces and would lose it.
std::optional<QStringList> DirectoryPickerView::recordedRecents(const QStringList &recents, const QString &path)
{
    if (path.contains(u'|') || path.isEmpty())
        return std::nullopt; // it would split into two entries on the next read
    QStringList list = recents;
    // Removing before prepending keeps the list free of duplicates and moves a reopened folder to
    // the front: /a, /b, /c with /c opened becomes /c, /a, /b. A sixth distinct folder pushes out
    // the last one.
    list.removeAll(path);
    list.prepend(path);
    if (list.size() > kMaxRecents)
        list.resize(kMaxRecents);
    return list;
}

QString DirectoryPickerView::abbreviated(const QString &path, const QString &home)
{
    if (path == home)
        return u"~"_s;
    // The slash is part of the test so that a sibling with the same beginning is not shortened:
    // with home /home/ana, /home/ana/src becomes ~/src but /home/anabel stays whole. The slash
    // itself survives because mid() starts right after the home part.
    if (path.startsWith(home + u'/'))
        return u"~"_s + path.mid(home.size());
    return path;
}

DirectoryPickerView::DirectoryPickerView(ConfigStore &config, FilePicking &files, QString defaultPath, QWidget *parent)
    : QDialog(parent), m_config(config), m_files(files), m_defaultPath(std::move(defaultPath))
{
    setWindowTitle(u"Escolha a pasta do terminal"_s);
    setFixedWidth(480);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(symbolPixmap(u"folder.fill"_s, 22, OrvTheme::accent(), devicePixelRatioF()));
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(u"Escolha a pasta do terminal"_s);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    titles->addWidget(title);
    auto *subtitle = new QLabel(u"Selecione onde o novo terminal deve iniciar"_s);
    OrvTheme::setTextColor(subtitle, OrvTheme::textSecondary());
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    root->addLayout(header);

    auto *box = new QHBoxLayout;
    auto *folderIcon = new QLabel;
    folderIcon->setPixmap(symbolPixmap(u"folder"_s, 14, OrvTheme::textSecondary(), devicePixelRatioF()));
    box->addWidget(folderIcon);
    m_pathLabel = new QLabel;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    m_pathLabel->setFont(mono);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_pathLabel, 1);
    auto *choose = new QPushButton(u"Escolher..."_s);
    connect(choose, &QPushButton::clicked, this, &DirectoryPickerView::chooseWithPicker);
    box->addWidget(choose);
    root->addLayout(box);

    m_notice = new QLabel;
    m_notice->setWordWrap(true);
    OrvTheme::setTextColor(m_notice, OrvTheme::orange());
    m_notice->hide();
    root->addWidget(m_notice);

    m_recentBox = new QWidget;
    m_recentRows = new QVBoxLayout(m_recentBox);
    m_recentRows->setContentsMargins(0, 0, 0, 0);
    m_recentRows->setSpacing(4);
    root->addWidget(m_recentBox);

    auto *placesCaption = new QLabel(u"Atalhos"_s);
    placesCaption->setFont(bold);
    OrvTheme::setTextColor(placesCaption, OrvTheme::textSecondary());
    root->addWidget(placesCaption);
    auto *places = new QHBoxLayout;
    places->setSpacing(6);
    const QString home = QDir::homePath();
    const std::pair<QString, QString> quick[] = {{u"Home"_s, u"house"_s},
                                                 {u"Desktop"_s, u"desktopcomputer"_s},
                                                 {u"Documents"_s, u"doc"_s},
                                                 {u"Downloads"_s, u"arrow.down.circle"_s},
                                                 {u"/"_s, u"internaldrive"_s}};
    for (const auto &[label, symbol] : quick) {
        // Apart from Home and "/", the label doubles as the folder name under home, so "Downloads"
        // leads to the Downloads folder there. Changing such a label also changes where its button
        // goes.
        const QString path = label == u"Home" ? home : label == u"/" ? u"/"_s : QDir(home).filePath(label);
        auto *button = new QToolButton;
        button->setText(label);
        button->setIcon(symbolIcon(symbol));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setProperty(kPathProperty, path);
        connect(button, &QToolButton::clicked, this, [this, path] { select(path); });
        places->addWidget(button);
        m_placeButtons.append(button);
    }
    root->addLayout(places);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    auto *cancel = new QPushButton(u"Cancelar"_s);
    // Push buttons in a dialog are auto-default and take over the default role when focused. With
    // that off here and on "Usar padrão", focusing either one leaves "Abrir Terminal" as the
    // button that Return presses.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    actions->addStretch();
    auto *useDefaultButton = new QPushButton(u"Usar padrão"_s);
    useDefaultButton->setAutoDefault(false);
    connect(useDefaultButton, &QPushButton::clicked, this, &DirectoryPickerView::useDefault);
    actions->addWidget(useDefaultButton);
    auto *open = new QPushButton(symbolIcon(u"terminal"_s), u"Abrir Terminal"_s);
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, &DirectoryPickerView::openSelected);
    actions->addWidget(open);
    root->addLayout(actions);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated, this,
            &DirectoryPickerView::openSelected);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this), &QShortcut::activated, this,
            &QDialog::reject);

    // The state is filled in last because rebuild() writes to the path label, the place buttons
    // and the recent rows, which must all exist by then.
    m_selectedPath = m_defaultPath;
    m_recents = parseRecents(m_config.get(Settings::recentDirectories).value_or(QString()));
    rebuild();
}

std::optional<QString> DirectoryPickerView::ask(ConfigStore &config, FilePicking &files, const QString &defaultPath,
                                                QWidget *parent)
{
    // exec() blocks until the dialog closes, so chosen() is read after the decision. Rejecting
    // does not touch m_chosen, hence none for a cancel by button or by key.
    DirectoryPickerView sheet(config, files, defaultPath, parent);
    sheet.exec();
    return sheet.chosen();
}

// An empty selection stands for the default folder. The label, the check marks, the picker's
// starting folder and openSelected() all ask here, so they agree on what is selected.
QString DirectoryPickerView::effectivePath() const
{
    return m_selectedPath.isEmpty() ? m_defaultPath : m_selectedPath;
}

QString DirectoryPickerView::notice() const
{
    // isHidden() reports the label's own hide() or show() state, whereas isVisible() would also be
    // false while the dialog itself is not on screen.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

// Takes the path as it is, without looking at the disk. The notice goes away because it spoke of
// an earlier choice.
void DirectoryPickerView::select(const QString &path)
{
    m_selectedPath = path;
    m_notice->hide();
    rebuild();
}

void DirectoryPickerView::rebuild()
{
    m_pathLabel->setText(effectivePath());
    m_pathLabel->setToolTip(effectivePath());
    // A click toggles a checkable button by itself; setting the state from the path here keeps a
    // second click on the selected place from unchecking it. The cast holds because the
    // constructor puts nothing but QToolButtons in this list.
    for (QWidget *button : std::as_const(m_placeButtons))
        static_cast<QToolButton *>(button)->setChecked(button->property(kPathProperty).toString() == effectivePath());
    while (QLayoutItem *item = m_recentRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_recentBox->setVisible(!m_recents.isEmpty());
    if (m_recents.isEmpty())
        return;
    auto *caption = new QLabel(u"Recentes"_s);
    QFont bold = caption->font();
    bold.setWeight(QFont::DemiBold);
    caption->setFont(bold);
    OrvTheme::setTextColor(caption, OrvTheme::textSecondary());
    m_recentRows->addWidget(caption);
    const QString home = QDir::homePath();
    for (const QString &path : std::as_const(m_recents)) {
        auto *row = new QToolButton;
        row->setText(abbreviated(path, home));
        row->setToolTip(path);
        row->setIcon(symbolIcon(u"clock"_s));
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->setAutoRaise(true);
        row->setCheckable(true);
        // The same comparison as for the places, so a folder that is both a quick place and a
        // recent one is marked in both.
        row->setChecked(path == effectivePath());
        connect(row, &QToolButton::clicked, this, [this, path] { select(path); });
        m_recentRows->addWidget(row);
    }
}

void DirectoryPickerView::openSelected()
{
    const QString path = effectivePath();
    // The default folder is exempt from the check. After a fallback, pressing the button again
    // therefore opens it instead of showing the notice once more. A path that is now a plain file
    // counts as vanished too.
    if (path != m_defaultPath && !QFileInfo(path).isDir()) {
        m_selectedPath = m_defaultPath;
        rebuild();
        // The notice is set after the redraw and without select(), which would hide it.
        m_notice->setText(u"“%1” não existe mais. A pasta padrão foi selecionada."_s.arg(path));
        m_notice->show();
        return;
    }
    // When the path cannot be recorded, the setting is left untouched and the folder is still
    // opened. m_recents is not updated, as the dialog closes right after.
    if (const auto list = recordedRecents(m_recents, path))
        m_config.set(Settings::recentDirectories, list->join(u'|'));
    m_chosen = path;
    accept();
}

// Ignores the current selection, skips the existence check and leaves the recents as they were.
void DirectoryPickerView::useDefault()
{
    m_chosen = m_defaultPath;
    accept();
}

void DirectoryPickerView::chooseWithPicker()
{
    // The picker starts in the folder now selected. Its answer only becomes the new selection, so
    // the user still has to confirm it here; a cancelled picker changes nothing.
    const std::optional<QString> picked =
        m_files.runForOne(OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openDirectories,
                                                .title = localized("picker.context.terminalStart.title"),
                                                .message = localized("picker.context.terminalStart.message"),
                                                .prompt = localized("picker.action.choose"),
                                                .initialDirectory = effectivePath(),
                                                .allowedContentTypes = {},
                                                .allowsMultipleSelection = false,
                                                .canCreateDirectories = true,
                                                .suggestedName = std::nullopt},
                              this);
    if (picked)
        select(*picked);
}

} // namespace orv

#include "moc_DirectoryPickerView.cpp"
