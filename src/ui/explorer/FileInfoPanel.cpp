/*
 * Shows one item's facts in a fixed-size sheet whose middle part is thrown away and built again
 * when the facts change. The constructor lays out the frame with a spinner in it and starts
 * load(), which reads the facts on a worker thread and hands them to the GUI thread, where the
 * members are filled and rebuild() draws the groups that FileInfoPanelLogic names. For a folder a
 * second worker then sums the size, and its result leads to one more rebuild(). The workers get
 * copies of the path and of the cancellation token and leave the members to the GUI thread.
 */
#include "ui/explorer/FileInfoPanel.h"

#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/explorer/ExplorerOpener.h"
#include "ui/explorer/FileInfoPanelLogic.h"
#include "ui/explorer/MacOSTag.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

// What the first worker brings back in one piece, so that the panel's members are written on the
// GUI thread alone.
struct Loaded {
    FileInfo info;
    std::optional<QString> comment;
    QStringList applications;
};

// Takes the first "Name=" line inside the [Desktop Entry] section. A "Name=" under another
// section, such as an action's, is passed over because each "[" line sets inEntry afresh, and a
// translated "Name[pt_BR]=" does not match the prefix. A file that cannot be opened or has no such
// line falls back to its file name without the last suffix: "org.example.Editor.desktop" gives
// "org.example.Editor".
QString desktopName(const QString &desktopFile)
{
    QFile file(desktopFile);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool inEntry = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(u'['))
                inEntry = line == u"[Desktop Entry]";
            else if (inEntry && line.startsWith(QStringLiteral("Name=")))
                return line.mid(5);
        }
    }
    return QFileInfo(desktopFile).completeBaseName();
}

// Draws one coloured dot for each of the first four tags and a "+n" for the rest; the names
// themselves are written beside it by rebuild().
class TagDotsWidget final : public QWidget {
public:
    TagDotsWidget(const QStringList &tags, QWidget *parent) : QWidget(parent), m_tags(tags)
    {
        // Must agree with the steps in paintEvent: four slots of 10 px, then 20 px for the
        // counter. Six tags give a width of 60, with dots at x = 0, 10, 20 and 30 and "+2" drawn
        // from x = 40.
        setFixedSize(4 * 10 + (tags.size() > 4 ? 20 : 0), 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        for (const QString &tag : m_tags.mid(0, 4)) {
            p.setPen(Qt::NoPen);
            p.setBrush(MacOSTag::colorFor(tag));
            p.drawEllipse(QRectF(x, 2, 8, 8));
            x += 10;
        }
        if (m_tags.size() > 4) {
            p.setPen(OrvTheme::textSecondary());
            p.setFont(scaledFont(font(), 8));
            p.drawText(QRectF(x, 0, 20, 12), Qt::AlignVCenter, u'+' + QString::number(m_tags.size() - 4));
        }
    }

private:
    QStringList m_tags;
};

} // namespace

FileInfoPanel::FileInfoPanel(const QString &path, QWidget *parent) : QDialog(parent), m_path(path)
{
    setObjectName(QStringLiteral("fileInfoPanel"));
    setWindowTitle(QFileInfo(path).fileName());
    // The window never grows with its content; long groups scroll in the area between header and
    // footer.
    setFixedSize(380, 520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(10);
    auto *icon = new QLabel(header);
    icon->setPixmap(QFileIconProvider().icon(QFileInfo(path)).pixmap(44, 44));
    headerRow->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *name = new QLabel(QFileInfo(path).fileName(), header);
    name->setObjectName(QStringLiteral("infoName"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setFont(scaledFont(font(), 14, QFont::DemiBold));
    // Room for two lines of the wrapped name and 2 px to spare, so a very long file name cannot
    // push the groups down.
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
    titles->addWidget(name);
    // Holds an ellipsis until load() delivers the kind. It sits in the header, outside m_groups,
    // so rebuild() leaves it alone.
    m_kind = new QLabel(QStringLiteral("…"), header);
    m_kind->setTextFormat(Qt::PlainText);
    m_kind->setFont(scaledFont(font(), 11));
    OrvTheme::setTextColor(m_kind, OrvTheme::textSecondary());
    titles->addWidget(m_kind);
    headerRow->addLayout(titles, 1);
    column->addWidget(header);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_groups = new QVBoxLayout(content);
    m_groups->setContentsMargins(16, 16, 16, 16);
    m_groups->setSpacing(14);
    // The spinner is an ordinary item of m_groups, so the first rebuild() removes it along with
    // everything else there.
    m_groups->addWidget(new MiniSpinner(content), 0, Qt::AlignHCenter);
    m_groups->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 12, 12, 12);
    auto *reveal = new QPushButton(QStringLiteral("Mostrar no Gerenciador de Arquivos"), footer);
    connect(reveal, &QPushButton::clicked, this, [this] { ExplorerOpener::reveal(m_path); });
    footerRow->addWidget(reveal);
    footerRow->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Fechar"), footer);
    close->setObjectName(QStringLiteral("infoClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    footerRow->addWidget(close);
    column->addWidget(footer);
    // Comes last because its finished handler writes to m_kind and m_groups, which must exist by
    // then.
    load();
}

FileInfoPanel::~FileInfoPanel()
{
    // The folder walk stops at its next entry and its result is dropped.
    if (m_sizeWalk)
        m_sizeWalk->cancel();
}

// Works in two stages, so that the quick facts appear without waiting for a folder's size. Both
// watchers are children of the panel: if it is destroyed first, they go with it and their handlers
// do not run.
void FileInfoPanel::load()
{
    auto *watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Deferred because this slot runs from the watcher's own signal and still needs it for
        // result().
        watcher->deleteLater();
        const Loaded facts = watcher->result();
        m_info = facts.info;
        m_comment = facts.comment;
        m_applications = facts.applications;
        m_kind->setText(m_info->kind);
        rebuild();
        // Sent once the groups are drawn but before a folder's walk begins, so a listener may
        // still find the size row at its "Calculando…" text. The final size is announced by
        // sizeComputed().
        Q_EMIT loaded();
        if (!m_info->isDirectory)
            return;
        // One copy of the token stays in m_sizeWalk for the destructor to cancel; the others go to
        // the walk, which polls it, and to the handler, which drops a cancelled result.
        CancellationToken token;
        m_sizeWalk = token;
        auto *sizeWatcher = new QFutureWatcher<qint64>(this);
        connect(sizeWatcher, &QFutureWatcherBase::finished, this, [this, sizeWatcher, token] {
            sizeWatcher->deleteLater();
            if (token.isCancelled() || !m_info)
                return;
            // Fills the value whose absence sizeText() shows as "Calculando…"; the rebuild then
            // replaces that text with the byte count.
            m_info->byteSize = sizeWatcher->result();
            rebuild();
            Q_EMIT sizeComputed();
        });
        sizeWatcher->setFuture(QtConcurrent::run([path = m_path, token] {
            return FileInfo::directorySize(path, [token] { return token.isCancelled(); });
        }));
    });
    // The path is captured by value, so this read does not depend on the panel staying alive.
    watcher->setFuture(QtConcurrent::run([path = m_path] {
        Loaded loaded;
        loaded.info = FileInfo::read(path);
        loaded.comment = FileInfo::comment(path);
        if (!loaded.info.isDirectory)
            loaded.applications = FileInfo::applications(path);
        return loaded;
    }));
}

// Reads the titles back from the widgets, not from the logic, so it reports what is really drawn.
// Labels of an earlier rebuild() are not found, since that method detaches them at once.
QStringList FileInfoPanel::groupTitles() const
{
    QStringList titles;
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("groupTitle")))
        titles << label->text();
    return titles;
}

// Looks up the label and reads the text that rebuild() stored in its "value" property, which
// spares pairing it with the neighbouring widget. If two groups used the same label, the first one
// found would answer. Tags, comment and applications have no such rows and give an empty string.
QString FileInfoPanel::rowValue(const QString &label) const
{
    for (QLabel *row : findChildren<QLabel *>(QStringLiteral("rowLabel"))) {
        if (row->text() == label)
            return row->property("value").toString();
    }
    return {};
}

// Redraws every group from m_info, m_comment and m_applications. Nothing is updated in place, so
// new facts go into those members first.
void FileInfoPanel::rebuild()
{
    QWidget *content = m_groups->parentWidget();
    while (QLayoutItem *item = m_groups->takeAt(0)) {
        // Out of the tree at once (a rebuild can run inside one of its buttons' slots),
        // deleted once control is back in the event loop.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // The layout item is separate from its widget and belongs to the caller after takeAt(), so
        // it can be deleted right away.
        delete item;
    }
    if (!m_info)
        return;
    const QFont labelFont = scaledFont(font(), 11);
    for (const auto &group : FileInfoPanelLogic::groups(*m_info, m_comment)) {
        auto *box = new QWidget(content);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *title = new QLabel(group.title, box);
        title->setObjectName(QStringLiteral("groupTitle"));
        title->setFont(scaledFont(font(), 11, QFont::DemiBold));
        OrvTheme::setTextColor(title, OrvTheme::textSecondary());
        column->addWidget(title);
        auto *rows = new QVBoxLayout;
        rows->setSpacing(4);
        for (const auto &row : group.rows) {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            auto *label = new QLabel(row.label, box);
            label->setObjectName(QStringLiteral("rowLabel"));
            // Read by rowValue(), which sees only this label.
            label->setProperty("value", row.value);
            label->setFont(labelFont);
            // A common fixed width makes the values line up in one column across all groups.
            label->setFixedWidth(90);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            OrvTheme::setTextColor(label, OrvTheme::textSecondary());
            auto *value = new QLabel(row.value, box);
            value->setTextFormat(Qt::PlainText);
            value->setWordWrap(true);
            value->setFont(labelFont);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            OrvTheme::setTextColor(value, OrvTheme::textPrimary());
            line->addWidget(label, 0, Qt::AlignTop);
            line->addWidget(value, 1);
            rows->addLayout(line);
        }
        // The groups without rows are recognised by title, so these three literals must stay
        // identical to the ones FileInfoPanelLogic::groups() uses. A title changed on one side
        // only would leave a heading with nothing under it.
        if (group.title == u"Tags") {
            auto *line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(new TagDotsWidget(m_info->tags, box));
            auto *names = new QLabel(m_info->tags.join(QStringLiteral(", ")), box);
            names->setTextFormat(Qt::PlainText);
            names->setFont(labelFont);
            line->addWidget(names, 1);
            rows->addLayout(line);
        } else if (group.title == u"Comentário") {
            // m_comment is set here: the group is listed only when the same optional holds a
            // non-empty text.
            auto *text = new QLabel(*m_comment, box);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setFont(labelFont);
            rows->addWidget(text);
        } else if (group.title == u"Abrir com") {
            if (m_applications.isEmpty()) {
                auto *none = new QLabel(QStringLiteral("Nenhum aplicativo associado"), box);
                none->setFont(labelFont);
                OrvTheme::setTextColor(none, OrvTheme::textSecondary());
                rows->addWidget(none);
            }
            // The const view keeps the loop from detaching the shared list.
            for (const QString &application : std::as_const(m_applications)) {
                auto *button = new QPushButton(desktopName(application), box);
                button->setFlat(true);
                button->setFont(labelFont);
                button->setStyleSheet(QStringLiteral("text-align: left;"));
                // The application is captured by value, since the loop's reference does not
                // outlive this call.
                connect(button, &QPushButton::clicked, this,
                        [this, application] { ExplorerOpener::openWithApplication(application, m_path); });
                rows->addWidget(button);
            }
        }
        column->addLayout(rows);
        m_groups->addWidget(box);
    }
    // Takes the spare height, so that few groups stay at the top; the earlier stretch was removed
    // with the other items.
    m_groups->addStretch(1);
}

} // namespace orv

#include "moc_FileInfoPanel.cpp"
