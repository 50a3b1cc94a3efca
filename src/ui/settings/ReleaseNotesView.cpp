/*
 * Shows the release catalogue as a list beside the notes of one package. Both halves are drawn
 * from m_selectedVersion: a click on a PackageRow goes to select, which stores the version and
 * then rebuilds the list, for the highlight, and the detail. The constructor picks the starting
 * version, builds the two empty columns and the optional dismiss bar, and has to run the two
 * rebuilds last, since they fill m_list and m_detail and set the button's text.
 */
#include "ui/settings/ReleaseNotesView.h"

#include "integration/ReleaseNotesCatalog.h"
#include "ui/base/LayoutTools.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// One package in the list; a filled rounded background when it is the selected one.
class PackageRow final : public QPushButton {
public:
    PackageRow(const ReleasePackage &package, bool selected, QWidget *parent) : QPushButton(parent), m_selected(selected)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setObjectName(u"releaseRow-"_s + package.version);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(2);
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(SettingsStyle::label(u"v"_s + package.version, 12, OrvTheme::textPrimary(), this, 600));
        if (package.version == ReleaseNotesCatalog::currentVersion()) {
            auto *badge = SettingsStyle::label(u"ATUAL"_s, 8, OrvTheme::accent(), this, 700);
            badge->setObjectName(u"currentBadge"_s);
            badge->setStyleSheet(u"QLabel { background: %1; border-radius: 7px; padding: 2px 5px; }"_s.arg(
                withAlpha(OrvTheme::accent(), 0.12).name(QColor::HexArgb)));
            line->addWidget(badge);
        }
        line->addStretch();
        column->addLayout(line);
        column->addWidget(SettingsStyle::label(package.displayDate(), 11, OrvTheme::textSecondary(), this));
        // A button's own size hint comes from its text and icon and takes no account of a layout
        // inside it, so the height is set from the column once all labels are in; without this the
        // row could be squeezed below its two lines.
        setMinimumHeight(column->sizeHint().height());
        // The row's texts are labels inside it; a reader hears them as the button's name.
        setAccessibleName(u"v"_s + package.version +
                          (package.version == ReleaseNotesCatalog::currentVersion() ? u", atual"_s : QString()) +
                          u", "_s + package.displayDate());
    }

protected:
    // The base class is not called, so the button draws no frame or pressed look; an unselected
    // row paints nothing itself and shows only its labels.
    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, withAlpha(OrvTheme::accent(), 0.12));
    }

private:
    bool m_selected = false;
};

} // namespace

ReleaseNotesView::ReleaseNotesView(std::optional<QString> initialVersion, bool showsDismissButton,
                                   std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_showsDismissButton(showsDismissButton), m_onDismiss(std::move(onDismiss))
{
    const QList<ReleasePackage> &packages = ReleaseNotesCatalog::packages();
    // The starting version is the caller's if given, else the running one if the catalogue has it,
    // else the first package; with an empty catalogue it stays an empty string. The caller's
    // version is not checked here, as rebuildDetail copes with an unknown one.
    if (initialVersion)
        m_selectedVersion = *initialVersion;
    else if (const auto current = ReleaseNotesCatalog::package(ReleaseNotesCatalog::currentVersion()))
        m_selectedVersion = current->version;
    else if (!packages.isEmpty())
        m_selectedVersion = packages.first().version;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *listScroll = new QScrollArea(this);
    listScroll->setFixedWidth(220);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    auto *listBody = new QWidget;
    listBody->setAutoFillBackground(true);
    QPalette tinted = listBody->palette();
    tinted.setColor(QPalette::Window, withAlpha(palette().color(QPalette::Base), 0.35));
    listBody->setPalette(tinted);
    m_list = new QVBoxLayout(listBody);
    m_list->setContentsMargins(10, 10, 10, 10);
    m_list->setSpacing(4);
    listScroll->setWidget(listBody);
    row->addWidget(listScroll);
    row->addWidget(dividerLine(Qt::Vertical, this));

    auto *detailColumn = new QVBoxLayout;
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    auto *detailScroll = new QScrollArea(this);
    detailScroll->setWidgetResizable(true);
    detailScroll->setFrameShape(QFrame::NoFrame);
    auto *detailBody = new QWidget;
    m_detail = new QVBoxLayout(detailBody);
    m_detail->setContentsMargins(22, 22, 22, 22);
    m_detail->setSpacing(16);
    detailScroll->setWidget(detailBody);
    detailColumn->addWidget(detailScroll, 1);
    // Without packages no bar is built and m_dismiss stays null, so the other methods test it
    // before use.
    if (m_showsDismissButton && !packages.isEmpty()) {
        detailColumn->addWidget(dividerLine(Qt::Horizontal, this));
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(14, 14, 14, 14);
        bar->addStretch();
        m_dismiss = SettingsStyle::prominentButton(QString(), this);
        m_dismiss->setObjectName(u"releaseNotesDismiss"_s);
        m_dismiss->setDefault(true);
        m_dismiss->setAutoDefault(true);
        connect(m_dismiss, &QPushButton::clicked, this, [this] {
            if (m_onDismiss)
                m_onDismiss();
        });
        bar->addWidget(m_dismiss);
        detailColumn->addLayout(bar);
        // Return dismisses wherever the keyboard is: the notes lie over everything else.
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto *shortcut = new QShortcut(QKeySequence(key), this);
            shortcut->setContext(Qt::WindowShortcut);
            // Going through click() gives mouse and keyboard one path, the clicked handler above.
            // The button has to exist by now, because it is the receiver.
            connect(shortcut, &QShortcut::activated, m_dismiss, &QPushButton::click);
        }
    }
    row->addLayout(detailColumn, 1);

    rebuildList();
    rebuildDetail();
}

// An unknown version is accepted: no row is then highlighted, while the detail falls back to the
// first package. With packages 2.1 and 2.0, select("1.5") keeps "1.5" as selectedVersion() and
// shows the notes of 2.1.
void ReleaseNotesView::select(const QString &version)
{
    m_selectedVersion = version;
    rebuildList();
    rebuildDetail();
}

QString ReleaseNotesView::dismissText() const
{
    return m_dismiss ? m_dismiss->text() : QString();
}

void ReleaseNotesView::rebuildList()
{
    clearLayout(m_list);
    for (const ReleasePackage &package : ReleaseNotesCatalog::packages()) {
        auto *row = new PackageRow(package, package.version == m_selectedVersion, m_list->parentWidget());
        // The handler gets its own copy of the string, since the loop's reference ends before any
        // click.
        const QString version = package.version;
        connect(row, &QPushButton::clicked, this, [this, version] { select(version); });
        m_list->addWidget(row);
    }
    // Takes up the leftover height so that a short list stays at the top; it has to follow the
    // rows on each rebuild.
    m_list->addStretch();
}

void ReleaseNotesView::rebuildDetail()
{
    clearLayout(m_detail);
    QWidget *body = m_detail->parentWidget();
    const QList<ReleasePackage> &packages = ReleaseNotesCatalog::packages();
    std::optional<ReleasePackage> shown = ReleaseNotesCatalog::package(m_selectedVersion);
    if (!shown && !packages.isEmpty())
        shown = packages.first();
    // Reached only when the catalogue is empty, as the step above falls back to its first package.
    // No button text is needed here, because the constructor builds no button without packages.
    if (!shown) {
        m_detail->addWidget(
            SettingsStyle::label(u"Nenhum pacote publicado neste build."_s, 13, OrvTheme::textSecondary(), body));
        m_detail->addStretch();
        return;
    }
    auto *header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(SettingsStyle::label(u"Pacote v"_s + shown->version, 11, OrvTheme::textSecondary(), body, 600));
    auto *title = SettingsStyle::label(shown->title, 20, OrvTheme::textPrimary(), body, 700);
    title->setWordWrap(true);
    header->addWidget(title);
    header->addWidget(SettingsStyle::label(shown->displayDate(), 12, OrvTheme::textSecondary(), body));
    m_detail->addLayout(header);
    auto *items = new QVBoxLayout;
    items->setSpacing(8);
    for (const QString &text : std::as_const(shown->items)) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        auto *mark = new QLabel(body);
        mark->setPixmap(symbolIcon(u"checkmark.circle.fill"_s, OrvTheme::accent()).pixmap(13, 13));
        // The one pixel above lowers the check slightly, and the top alignment below keeps it
        // beside the first line when the text wraps.
        mark->setContentsMargins(0, 1, 0, 0);
        line->addWidget(mark, 0, Qt::AlignTop);
        auto *label = SettingsStyle::label(text, 13, withAlpha(OrvTheme::textPrimary(), 0.9), body);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(label, 1);
        items->addLayout(line);
    }
    m_detail->addLayout(items);
    m_detail->addStretch();
    // Uses the package shown and not m_selectedVersion, so after a fallback the text still fits
    // the notes on screen: "Continuar" for the running version, "Fechar" for another.
    if (m_dismiss)
        m_dismiss->setText(shown->version == ReleaseNotesCatalog::currentVersion() ? u"Continuar"_s : u"Fechar"_s);
}

} // namespace orv

#include "moc_ReleaseNotesView.cpp"
