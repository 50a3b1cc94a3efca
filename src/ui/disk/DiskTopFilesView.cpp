/*
 * Ranks the largest files below a node and lets the user open them, show them in the file manager
 * or call up the node menu. The setters store node and tick and call rebuild, which fetches the
 * files through largestFiles and replaces the rows when the cache key has changed. Each row keeps
 * its own pointer to its file and passes user actions back to the view, which holds the services
 * and callbacks they need. The hovered id also lives in the view: rows report enter and leave to
 * it and read it back when they paint. As in the extensions list, the layout's last item is a
 * stretch and not a row.
 */
#include "ui/disk/DiskTopFilesView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskNodeContextMenu.h"
#include "ui/disk/TreemapColorMapper.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace {

// One ranked file. A single click waits out the double-click interval, so a double
// click opens without also showing the file manager.
class TopFileRow : public QWidget {
public:
    // The file is moved into m_file, so the body must read m_file and not the parameter, which is
    // empty by then. The rank is only displayed, not stored.
    TopFileRow(DiskTopFilesView *view, DiskNodePtr file, int rank, QWidget *parent)
        : QWidget(parent), m_view(view), m_file(std::move(file))
    {
        setObjectName(QStringLiteral("topFileRow"));
        setAttribute(Qt::WA_Hover);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(12, 5, 12, 5);
        h->setSpacing(8);
        auto *rankLabel = new QLabel(QString::number(rank), this);
        QFont rankFont(QStringLiteral("monospace"));
        rankFont.setPointSizeF(10);
        rankFont.setWeight(QFont::Medium);
        rankLabel->setFont(rankFont);
        rankLabel->setFixedWidth(24);
        rankLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        OrvTheme::setTextColor(rankLabel, OrvTheme::textSecondary());
        h->addWidget(rankLabel);
        auto *icon = new QLabel(this);
        icon->setFixedWidth(16);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(symbolPixmap(DiskTopFilesView::iconFor(m_file->extensionKey()), 13,
                                     TreemapColorMapper::color(*m_file), devicePixelRatioF()));
        h->addWidget(icon);
        auto *names = new QWidget(this);
        auto *v = new QVBoxLayout(names);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(1);
        m_name = new QLabel(m_file->name(), names);
        // A file name may contain markup characters; plain text shows them as they are.
        m_name->setTextFormat(Qt::PlainText);
        QFont nameFont = m_name->font();
        nameFont.setPointSizeF(11);
        nameFont.setWeight(QFont::Medium);
        m_name->setFont(nameFont);
        m_name->setMinimumWidth(40);
        // With the Ignored policy the text's own width does not count in the layout. A long name
        // therefore cannot widen the row, and setting a shortened text in resizeEvent does not
        // change the width it was shortened for.
        m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *folder = new QLabel(DiskTopFilesView::folderName(m_file->path()), names);
        folder->setTextFormat(Qt::PlainText);
        QFont folderFont = folder->font();
        folderFont.setPointSizeF(9);
        folder->setFont(folderFont);
        folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        OrvTheme::setTextColor(folder, OrvTheme::textSecondary());
        v->addWidget(m_name);
        v->addWidget(folder);
        h->addWidget(names, 1);
        auto *size = new QLabel(DiskViewSupport::bytes(m_file->size), this);
        QFont sizeFont(QStringLiteral("monospace"));
        sizeFont.setPointSizeF(11);
        sizeFont.setWeight(QFont::DemiBold);
        size->setFont(sizeFont);
        h->addWidget(size);
        m_more = new QToolButton(this);
        m_more->setObjectName(QStringLiteral("topFileMenuButton"));
        m_more->setAutoRaise(true);
        m_more->setFixedSize(24, 24);
        m_more->setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), OrvTheme::textSecondary()));
        m_more->setPopupMode(QToolButton::InstantPopup);
        m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        // The button has no menu of its own. The view builds one at each press and opens it at the
        // button's lower left corner.
        QObject::connect(m_more, &QToolButton::pressed, this, [this] {
            m_view->showMenu(m_file, m_more->mapToGlobal(QPoint(0, m_more->height())));
        });
        h->addWidget(m_more);
        m_click.setSingleShot(true);
        m_click.setInterval(QApplication::doubleClickInterval());
        // The row raises the view's signal instead of calling the file manager itself; the view's
        // constructor connects that signal to the actual call.
        QObject::connect(&m_click, &QTimer::timeout, this, [this] { Q_EMIT m_view->revealRequested(m_file->path()); });
    }

    const DiskNodePtr &file() const { return m_file; }
    // The text as shown, which may be shortened in the middle; the full name is in file().
    QString nameText() const { return m_name->text(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Starts from the file's full name each time, not from the label's text: a name already
        // shortened could not grow back when the row gets wider. The lower bound of 0 keeps a
        // negative width out.
        m_name->setText(m_name->fontMetrics().elidedText(m_file->name(), Qt::ElideMiddle, std::max(0, m_name->width())));
    }
    void paintEvent(QPaintEvent *) override
    {
        // With nothing hovered the optional is empty and equals no id, so the row paints no
        // background.
        if (m_view->hoveredId() == m_file->id()) {
            QPainter painter(this);
            painter.fillRect(rect(), withAlpha(OrvTheme::accent(), 0.06));
        }
    }
    // Moving from one row to the next first clears the id in the old row's leave event and then
    // sets the new one, so at most one row is tinted.
    void enterEvent(QEnterEvent *) override { m_view->setHovered(m_file->id()); }
    void leaveEvent(QEvent *) override { m_view->setHovered(std::nullopt); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_click.start();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_click.stop();
        m_view->openFile(m_file);
    }
    void contextMenuEvent(QContextMenuEvent *event) override { m_view->showMenu(m_file, event->globalPos()); }

private:
    DiskTopFilesView *m_view;
    DiskNodePtr m_file;
    QLabel *m_name = nullptr;
    QToolButton *m_more = nullptr;
    QTimer m_click;
};

} // namespace

DiskTopFilesView::DiskTopFilesView(DiskNodeServices services, DiskViewCallbacks callbacks, int limit, QWidget *parent)
    : QWidget(parent), m_services(services), m_callbacks(std::move(callbacks)), m_limit(limit)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The list takes the width of the viewport, and names too long for it are elided rather than
    // scrolled to.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(0);
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    layout->addWidget(scroll);
    connect(this, &DiskTopFilesView::revealRequested, this, [](const QString &path) { DiskViewSupport::reveal(path); });
}

// Calls rebuild even for the same node and tick; the unchanged key ends that call early. A null
// node empties the list.
void DiskTopFilesView::setNode(const DiskNodePtr &node, int refreshTick)
{
    m_node = node;
    m_refreshTick = refreshTick;
    rebuild();
}

void DiskTopFilesView::setRefreshTick(int refreshTick)
{
    if (refreshTick == m_refreshTick)
        return;
    m_refreshTick = refreshTick;
    rebuild();
}

// The reference points at m_files, so it shows other files after a later call under a new key.
// Without a node, key and list are both emptied, and the next node is collected anew.
const std::vector<DiskNodePtr> &DiskTopFilesView::largestFiles()
{
    if (!m_node) {
        m_key.clear();
        m_files.clear();
        return m_files;
    }
    const QString key = m_node->id().toString(QUuid::WithoutBraces) + u'|' + QString::number(m_refreshTick);
    if (key == m_key)
        return m_files;
    // A negative limit is passed as 0. The key is set after the collection, so it names the list
    // that m_files really holds.
    m_files = m_node->collectLargestFiles(std::max(m_limit, 0));
    m_key = key;
    return m_files;
}

QList<QWidget *> DiskTopFilesView::rows() const
{
    QList<QWidget *> out;
    // Stops one short of the count, because the last item is the stretch and has no widget.
    for (int i = 0; i < m_rows->count() - 1; ++i)
        out << m_rows->itemAt(i)->widget();
    return out;
}

// Picks a symbol name by exact match on the key, which has to be lower case and without a dot:
// "png" gives photo.fill, while "PNG" or ".png" falls through to doc.fill. The sets are static, so
// they are built at the first call only.
QString DiskTopFilesView::iconFor(const QString &key)
{
    static const QSet<QString> code{QStringLiteral("swift"), QStringLiteral("py"), QStringLiteral("js"),
                                    QStringLiteral("ts"),    QStringLiteral("go"), QStringLiteral("rs"),
                                    QStringLiteral("java"),  QStringLiteral("c"),  QStringLiteral("cpp")};
    static const QSet<QString> data{QStringLiteral("json"), QStringLiteral("yaml"), QStringLiteral("yml"),
                                    QStringLiteral("xml"), QStringLiteral("plist")};
    static const QSet<QString> pictures{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("gif"), QStringLiteral("svg"), QStringLiteral("webp")};
    static const QSet<QString> films{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                     QStringLiteral("mkv")};
    static const QSet<QString> sounds{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("aac"),
                                      QStringLiteral("flac")};
    static const QSet<QString> archives{QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("gz"),
                                        QStringLiteral("rar")};
    if (code.contains(key))
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    if (data.contains(key))
        return QStringLiteral("doc.text.fill");
    if (pictures.contains(key))
        return QStringLiteral("photo.fill");
    if (films.contains(key))
        return QStringLiteral("film.fill");
    if (sounds.contains(key))
        return QStringLiteral("waveform");
    if (archives.contains(key))
        return QStringLiteral("doc.zipper");
    if (key == u"pdf")
        return QStringLiteral("doc.richtext.fill");
    if (key == u"dmg" || key == u"iso")
        return QStringLiteral("opticaldisc.fill");
    return QStringLiteral("doc.fill");
}

QString DiskTopFilesView::folderName(const QString &path)
{
    // For "/home/docs/a.txt" the last slash is at 10, the folder is "/home/docs" and the result
    // "docs". "/a.txt" has it at 0 and a bare "a.txt" has none (-1); both give "/".
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return QStringLiteral("/");
    const QString folder = path.left(slash);
    return folder.mid(folder.lastIndexOf(u'/') + 1);
}

void DiskTopFilesView::openFile(const DiskNodePtr &file)
{
    // A null file is ignored.
    if (file)
        DiskViewSupport::openFile(m_services.tabs, file->path(), m_callbacks.onMessage);
}

void DiskTopFilesView::setHovered(const std::optional<QUuid> &id)
{
    if (id == m_hoveredId)
        return;
    m_hoveredId = id;
    // Both the row that loses the tint and the one that gains it need a repaint; updating all of
    // them saves looking the two up.
    for (QWidget *row : rows())
        row->update();
}

void DiskTopFilesView::showMenu(const DiskNodePtr &file, const QPoint &globalPosition)
{
    DiskNodeContextMenu::Context context;
    context.services = m_services;
    context.node = file;
    context.onMutated = m_callbacks.onMutated;
    context.onMessage = m_callbacks.onMessage;
    // The view itself stands in when the callbacks bring no guard.
    context.guard = m_callbacks.guard ? m_callbacks.guard.data() : this;
    context.dialogParent = this;
    DiskNodeContextMenu::popup(context, this, globalPosition);
}

void DiskTopFilesView::rebuild()
{
    const QString before = m_key;
    const auto &files = largestFiles();
    // Unlike a filled key, an empty one does not end the call here: without a node the rows still
    // have to go.
    if (m_key == before && !m_key.isEmpty())
        return;
    // Removes from the front until only the stretch is left.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater(); // a button of it may be the sender of what rebuilds
        }
        delete item;
    }
    // The row it named is gone; a new row sets it again when the pointer enters.
    m_hoveredId.reset();
    int rank = 0;
    for (const DiskNodePtr &file : files) {
        // Positions count from 0 and shown ranks from 1, so the first file goes to index 0 with
        // rank 1, ahead of the stretch.
        m_rows->insertWidget(rank, new TopFileRow(this, file, rank + 1, m_list));
        ++rank;
    }
}

} // namespace orv

#include "moc_DiskTopFilesView.cpp"
