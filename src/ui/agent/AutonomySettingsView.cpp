/*
 * Lays out two sections in a scrolling page: the writable folders with their buttons, and the
 * fixed list of rules. The view holds no folder list of its own. Each action changes
 * AutonomySettingsLogic first and then calls rebuildFolders(), which draws the list afresh from
 * it. Picking goes through a replaceable function, so the page does not depend on one particular
 * dialog.
 */
#include "ui/agent/AutonomySettingsView.h"

#include "ui/base/ScaledFont.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "files/FilePicking.h"
#include "ui/settings/SettingsSection.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace orv {

namespace {

// The symbol is as tall as a line of the parent's font and is drawn for its pixel ratio, so it
// stays sharp on scaled screens. A 16-pixel line gives a label 18 pixels wide.
QLabel *autonomySymbol(const QString &symbol, const QColor &tint, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const int size = QFontMetrics(parent->font()).height();
    label->setPixmap(symbolPixmap(symbol, size, tint, parent->devicePixelRatioF()));
    label->setFixedWidth(size + 2);
    return label;
}

QLabel *autonomyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

// The default picker keeps the bare `files` pointer, so that object must live as long as this
// picker can still be called. The section and its buttons have to exist before rebuildFolders()
// runs at the end, since it fills the one and shows or hides the other.
AutonomySettingsView::AutonomySettingsView(ConfigStore &config, FilePicking *files, QWidget *parent)
    : QWidget(parent), m_logic(config),
      m_picker([files](const AutonomySettingsLogic::PickerRequest &request, QWidget *owner) {
          // Without an application picker the answer is an empty list, which addFolders() treats
          // like a cancelled dialog.
          return files ? pickFolders(*files, request, owner) : QStringList();
      })
{
    using Logic = AutonomySettingsLogic;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new SettingsScroll(this);
    outer->addWidget(scroll);

    m_writable =
        new SettingsSection(Logic::text(Logic::Text::writableTitle), Logic::text(Logic::Text::writableIcon),
                            Logic::text(Logic::Text::writableCaption), this);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *add = new QPushButton(Logic::text(Logic::Text::addButton), m_writable);
    m_removeAll = new QPushButton(Logic::text(Logic::Text::removeAllButton), m_writable);
    buttons->addWidget(add);
    buttons->addWidget(m_removeAll);
    buttons->addStretch(1);
    // The only fixed item in the section's content. rebuildFolders() puts the list in at index 0,
    // which pushes this row below it.
    m_writable->content()->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &AutonomySettingsView::addFolders);
    // Takes effect at once, with no question to the user; the logic saves before the list is
    // redrawn.
    connect(m_removeAll, &QPushButton::clicked, this, [this] {
        m_logic.removeAll();
        rebuildFolders();
    });
    scroll->column()->addWidget(m_writable);

    auto *rules =
        new SettingsSection(Logic::text(Logic::Text::rulesTitle), Logic::text(Logic::Text::rulesIcon),
                            Logic::text(Logic::Text::rulesCaption), this);
    // The rules are constant, so their rows are made once here and rebuildFolders() leaves them
    // alone.
    for (const QString &rule : Logic::rules()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(autonomySymbol(QStringLiteral("lock.fill"), OrvTheme::textSecondary(), rules));
        auto *text = autonomyText(rule, rules);
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("autonomyRule"));
        // The stretch gives the text the width left beside the lock, within which a long rule
        // wraps.
        row->addWidget(text, 1);
        rules->content()->addLayout(row);
    }
    scroll->column()->addWidget(rules);

    // Fills the page before it is first shown, so logic() already reports the stored folders after
    // construction.
    m_logic.load();
    rebuildFolders();
}

AutonomySettingsView::~AutonomySettingsView() = default;

// Takes effect from the next click on the add button. An empty function is allowed and makes that
// button do nothing.
void AutonomySettingsView::setFolderPicker(FolderPicker picker)
{
    m_picker = std::move(picker);
}

// Runs also when the system shows the window again, for instance after it was minimised, as
// spontaneous events are not filtered out.
void AutonomySettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The list as stored now: another window may have changed it meanwhile.
    m_logic.load();
    rebuildFolders();
}

void AutonomySettingsView::addFolders()
{
    if (!m_picker)
        return;
    // Blocks until the user has chosen. An empty answer leaves before the logic is touched, so
    // cancelling neither saves nor redraws.
    const QStringList picked = m_picker(AutonomySettingsLogic::pickerRequest(), this);
    if (picked.isEmpty())
        return;
    m_logic.add(picked);
    rebuildFolders();
}

// Replaces the whole list widget instead of patching rows, so the empty state and the folder rows
// share one path. Call it after each change to the logic's list.
void AutonomySettingsView::rebuildFolders()
{
    // The call may come from the click of a remove button inside this very widget, so deleting it
    // directly would destroy the sender during its own signal. It is hidden at once because the
    // deferred deletion waits for the event loop, and the old list would otherwise show next to
    // the new one.
    if (m_folders) {
        m_folders->hide();
        m_folders->deleteLater();
    }
    m_folders = new QWidget(m_writable);
    auto *column = new QVBoxLayout(m_folders);
    column->setContentsMargins(0, 0, 0, 0);

    if (m_logic.showsEmptyState()) {
        column->setSpacing(4);
        auto *title =
            autonomyText(AutonomySettingsLogic::text(AutonomySettingsLogic::Text::emptyTitle), m_folders);
        title->setFont(scaledFont(font(), 13, QFont::Medium));
        title->setObjectName(QStringLiteral("autonomyEmptyTitle"));
        auto *detail =
            autonomyText(AutonomySettingsLogic::text(AutonomySettingsLogic::Text::emptyDetail), m_folders);
        detail->setWordWrap(true);
        detail->setFont(scaledFont(font(), 12));
        OrvTheme::setTextColor(detail, OrvTheme::textSecondary());
        column->addWidget(title);
        column->addWidget(detail);
    } else {
        column->setSpacing(6);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Only the size is taken from the scaled page font; the family stays that of the system's
        // fixed font.
        mono.setPointSizeF(scaledFont(font(), 12).pointSizeF());
        for (const QString &path : m_logic.paths()) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(autonomySymbol(QStringLiteral("folder"), OrvTheme::textSecondary(), m_folders));
            // Cutting in the middle keeps both the root and the last folder of a long path
            // readable. The tool tip has the full path.
            auto *label = new ElidedLabel(path, Qt::ElideMiddle, 1, m_folders);
            label->setFont(mono);
            label->setToolTip(path);
            label->setObjectName(QStringLiteral("autonomyFolder"));
            row->addWidget(label, 1);
            auto *remove = new QToolButton(m_folders);
            remove->setAutoRaise(true);
            remove->setIcon(symbolIcon(QStringLiteral("minus.circle")));
            remove->setToolTip(AutonomySettingsLogic::removeHelp(path));
            remove->setCursor(Qt::PointingHandCursor);
            // The path is captured by value: remove() edits the very list the loop variable refers
            // to, and the click comes long after the loop has ended.
            connect(remove, &QToolButton::clicked, this, [this, path] {
                m_logic.remove(path);
                rebuildFolders();
            });
            row->addWidget(remove);
            column->addLayout(row);
        }
    }
    // Above the row of buttons, which stays last.
    m_writable->content()->insertWidget(0, m_folders);
    m_folders->show(); // made after the page may be on screen
    // With no folders there is nothing to remove, so the button is hidden until one is added.
    m_removeAll->setVisible(m_logic.showsRemoveAll());
}

// Translates the page's request into the application's own and turns a missing answer into an
// empty list, so callers have one case to test for. No start folder is given.
QStringList AutonomySettingsView::pickFolders(FilePicking &files, const AutonomySettingsLogic::PickerRequest &request,
                                              QWidget *parent)
{
    using Purpose = OrvFilePickerRequest::Purpose;
    return files.run(OrvFilePickerRequest{.purpose = request.directories ? Purpose::openDirectories : Purpose::openFiles,
                                             .title = request.title,
                                             .message = request.message,
                                             .prompt = request.prompt,
                                             .initialDirectory = std::nullopt,
                                             .allowedContentTypes = {},
                                             .allowsMultipleSelection = request.allowsMultipleSelection,
                                             .canCreateDirectories = request.canCreateDirectories,
                                             .suggestedName = std::nullopt},
                           parent)
        .value_or(QStringList());
}

} // namespace orv

#include "moc_AutonomySettingsView.cpp"
