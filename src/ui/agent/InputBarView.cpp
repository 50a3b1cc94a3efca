/*
 * Draws the input bar and turns what the user does in it into calls on an InputBarLogic, one per
 * selected tab and at most one bound at a time. A change of selection goes through bindActiveTab()
 * to rebind(), which swaps the editor's text and the signal connections to the other logic.
 * Changes of the logic, the tab record, the agent or the providers end in refresh(), which throws
 * rows away and builds them again instead of patching them. Typing reaches the logic at once but
 * delays that redraw. Since rows vanish at any refresh, slow work (searches, file reads, drags)
 * keeps copies and guarded pointers, and finds out on return whether its target still counts.
 */
#include "ui/agent/InputBarView.h"

#include "app/ContentStores.h"
#include "ui/agent/QueuedMessagesBar.h"

#include "agent/PinDirectiveParser.h"
#include "agent/TabKindRegistry.h"
#include "ai/ProviderAvailability.h"
#include "config/ShelfStore.h"
#include "platform/DelayTimer.h"
#include "app/PanelState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "app/TabOperations.h"
#include "config/ConfigStore.h"
#include "config/RoutineStore.h"
#include "config/SettingsOpener.h"
#include "config/SkillStore.h"
#include "models/FileAttachmentExtractor.h"
#include "files/FileReferenceSearch.h"
#include "mcp/MCPManager.h"
#include "platform/VisibleText.h"
#include "safety/CommandGuard.h"
#include "ui/agent/AgentRequestSink.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/agent/GrowingTextEditor.h"
#include "ui/agent/InputToolbarLogic.h"
#include "ui/agent/SkillAutocompleteView.h"
#include "ui/base/PaintBands.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "files/FilePicking.h"
#include "ui/terminal/CommandCompletionBar.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;

namespace orv {

namespace {

QString attachmentSymbol(FileAttachment::AttachmentType type)
{
    using T = FileAttachment::AttachmentType;
    // There is no default case, so a compiler that warns about enums points here when a type is
    // added. The return after the switch only serves a value outside the enumerators.
    switch (type) {
    case T::pdf: return u"doc.richtext"_s;
    case T::text:
    case T::markdown: return u"doc.text"_s;
    case T::json: return u"curlybraces"_s;
    case T::yaml: return u"list.bullet.indent"_s;
    case T::code: return u"chevron.left.forwardslash.chevron.right"_s;
    case T::image: return u"photo"_s;
    case T::unknown: return u"doc"_s;
    }
    return u"doc"_s;
}

// The status an @-popup row shows for a server: its tool count, "erro", "..." or "off",
// nothing when the manager never recorded one.
struct ServerStatusTag {
    // Empty means no status: entry() then adds no trailing label and the colour is not used, so it
    // may stay an invalid QColor.
    QString text;
    QColor color;
};
ServerStatusTag serverStatusTag(const MCPManager *mcp, const QString &name)
{
    // A bar without an MCP manager still lists the servers, just without a status.
    if (!mcp)
        return {};
    // The iterator is compared with the end taken from a second call, which holds only as long as
    // serverStatuses() hands out the same container both times.
    const auto it = mcp->serverStatuses().constFind(name);
    if (it == mcp->serverStatuses().cend())
        return {};
    using K = MCPManager::ServerStatus::Kind;
    switch (it->kind) {
    // A connected server with 3 tools reads "3 tools"; the other states show no number.
    case K::connected: return {QString::number(it->toolCount) + u" tools"_s, namedColor(u"green"_s)};
    case K::error: return {u"erro"_s, namedColor(u"red"_s)};
    case K::connecting: return {u"..."_s, namedColor(u"yellow"_s)};
    case K::disconnected: return {u"off"_s, OrvTheme::textSecondary()};
    }
    return {};
}

// Starts a chip's drag once the pointer, pressed on it, has moved the drag distance; the
// drag runs from the event loop, so a chip rebuilt meanwhile is never on its stack.
class ChipDragFilter final : public QObject {
public:
    using Start = std::function<void(QWidget *chip)>;
    // The chip is the filter's parent, so the filter dies with its chip and nobody else has to
    // keep or delete it.
    ChipDragFilter(QWidget *chip, Start start) : QObject(chip), m_chip(chip), m_start(std::move(start))
    {
        chip->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_chip)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Other buttons pass through untouched, so they cannot arm a drag.
            if (mouse->button() != Qt::LeftButton)
                return false;
            // Kept in the chip's own coordinates, the same ones the move events below report, so
            // the two points can be subtracted.
            m_pressedAt = mouse->position().toPoint();
            m_pressed = true;
            // Consuming the press stops it here instead of letting it travel on to the chip and
            // its parents.
            return true;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Covers moves without a press on this chip, moves after the drag was already queued,
            // and a release that never arrived here.
            if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
                return false;
            // The distance is the sum of both axes: with a drag distance of 10, a move of 6 right
            // and 3 down (9) still waits, while 6 and 4 (10) starts the drag.
            if ((mouse->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
                return true;
            // Disarmed before the call is queued, so further moves of the same press cannot queue
            // a second drag.
            m_pressed = false;
            // Copies: a drag that rebuilds the chips deletes this filter while it runs.
            QMetaObject::invokeMethod(
                this,
                [start = m_start, chip = QPointer<QWidget>(m_chip)] {
                    // The chip may be rebuilt between queueing and running; the guarded pointer is
                    // null then and the drag is dropped.
                    if (chip)
                        start(chip);
                },
                Qt::QueuedConnection);
            return true;
        }
        // The release is only observed, not consumed, so the chip still gets it.
        case QEvent::MouseButtonRelease: m_pressed = false; return false;
        default: return false;
        }
    }

private:
    // Not owned: the chip owns this filter, so the pointer stays valid for as long as the filter
    // receives events.
    QWidget *m_chip;
    Start m_start;
    QPoint m_pressedAt;
    bool m_pressed = false;
};

// A row of widgets, left aligned, with the given spacing and margins.
QHBoxLayout *row(QWidget *owner, int spacing, const QMargins &margins)
{
    // Passing the owner installs the layout on it, so the owner must not have a layout yet. The
    // rebuild methods later fetch this layout back with a cast to QHBoxLayout.
    auto *layout = new QHBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

// A band painted in one colour.
class Band final : public QWidget {
public:
    Band(const QColor &fill, QWidget *parent) : QWidget(parent), m_fill(fill) {}
    void setFill(const QColor &fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The fill may be translucent, as the bar's two orange bands are at 0.06, and then
        // whatever lies behind the band shows through.
        p.fillRect(rect(), m_fill);
    }

private:
    QColor m_fill;
};

} // namespace

// ---- The resize grip above the editor --------------------------------------------------------

class InputBarView::ResizeGrip final : public QWidget {
public:
    explicit ResizeGrip(InputBarView &bar) : QWidget(&bar), m_bar(bar)
    {
        setFixedHeight(8);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(OrvTheme::textSecondary(), 0.25));
        // A bar 32 wide and 2 high, centred: in a grip 400 wide it runs from x 184 to x 216.
        p.drawRoundedRect(QRectF(width() / 2.0 - 16, 3, 32, 2), 1, 1);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Global coordinates, because the grip itself moves while the editor grows; a position
        // relative to the grip would shift under the pointer during the drag.
        m_startY = event->globalPosition().y();
        m_startHeight = m_bar.logic().inputAreaHeight();
    }
    // The height is worked out from the press and not from the previous move, so rounding and
    // clamping do not add up. Pressed at y 500 with height 34 and moved to y 460, the result is 34
    // - (460 - 500) = 74; the logic applies the limits.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Up makes the editor taller.
        m_bar.logic().setInputAreaHeight(m_startHeight - (event->globalPosition().y() - m_startY));
    }

private:
    InputBarView &m_bar;
    double m_startY = 0;
    double m_startHeight = 0;
};

// ---- The @-reference popup ----------------------------------------------------------------------

class InputBarView::AtReferencePopup final : public QFrame {
public:
    explicit AtReferencePopup(InputBarView &bar) : QFrame(&bar), m_bar(bar)
    {
        setObjectName(u"atReferencePopup"_s);
        setFrameShape(QFrame::StyledPanel);
        setMaximumWidth(420);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 4);
        m_layout->setSpacing(0);
        // Single shot, and restarted by each runSearch(), so a burst of keys leads to one search
        // after the last of them.
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { startSearch(); });
        // A server that connects, fails or stops while the popup is open shows it at once.
        if (MCPManager *mcp = bar.m_services.mcp)
            QObject::connect(mcp, &MCPManager::serverStatusesChanged, this, [this] {
                // A closed popup skips the work, because sync() rebuilds the rows anyway when it
                // opens.
                if (m_open)
                    rebuild();
            });
    }

    // The bar's query and folder; a new opening starts at the bar's folder.
    void sync(bool open, const QString &query, const QString &directory)
    {
        // Only the flag and the visibility change here; the old rows and results are cleared at
        // the next opening.
        if (!open) {
            m_open = false;
            hide();
            return;
        }
        // The folder is taken over only on opening. While the popup stays open the directory
        // argument is ignored, so a refresh of the bar does not throw the user out of a folder
        // entered by clicking.
        if (!m_open) {
            m_open = true;
            m_browsing = directory;
            m_results.clear();
            m_query = query;
            runSearch();
        } else if (query != m_query) {
            // The old results stay on screen until the new search delivers, which avoids an empty
            // list between two keys.
            m_query = query;
            runSearch();
        }
        // Also needed when the query is unchanged, because the server rows are read from the logic
        // at each rebuild.
        rebuild();
        show();
    }

    QString browsingDirectory() const { return m_browsing; }
    const QStringList &results() const { return m_results; }

private:
    void runSearch()
    {
        // Raised here and not when the search starts, so a search still running is outdated from
        // the first new key on, even while the timer is waiting.
        ++m_token;
        // An empty query searches on the next pass of the event loop, so a fresh popup fills
        // quickly. A typed one waits 180 ms, and each further key starts that wait again.
        m_timer.start(m_query.isEmpty() ? 0 : 180);
    }
    void startSearch()
    {
        // Copies for the worker thread, which must not read the popup's members while the GUI
        // thread may change them.
        const quint64 token = m_token;
        const QString directory = m_browsing;
        const QString query = m_query.toLower();
        // A child of the popup: if the popup is destroyed first, the watcher goes with it and its
        // handler no longer runs.
        auto *watcher = new QFutureWatcher<QStringList>(this);
        QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token] {
            // Deleted later because this handler is running inside the watcher's own signal; the
            // result is still read from it below.
            watcher->deleteLater();
            // If a search started with token 4 ends after another key raised the token to 5, its
            // files belong to the old query or folder and are dropped.
            if (token != m_token)
                return; // a newer search started
            m_results = watcher->result();
            rebuild();
        });
        watcher->setFuture(QtConcurrent::run([directory, query] { return FileReferenceSearch::search(query, directory, 20); }));
    }
    QWidget *header(const QString &title, const QString &trailing)
    {
        auto *w = new QWidget(this);
        auto *r = row(w, 4, {10, 6, 10, 2});
        auto *t = plainLabel(title.toUpper(), w);
        setFontSize(t, 9, QFont::DemiBold);
        OrvTheme::setTextColor(t, withAlpha(OrvTheme::textSecondary(), 0.6));
        r->addWidget(t);
        r->addStretch();
        // Without trailing text no second label is made; this is the case of the MCP heading, and
        // of a folder path that ends in a slash, whose file name is empty.
        if (!trailing.isEmpty()) {
            auto *tr = plainLabel(trailing, w);
            setFontSize(tr, 9);
            OrvTheme::setTextColor(tr, withAlpha(OrvTheme::textSecondary(), 0.4));
            r->addWidget(tr);
        }
        return w;
    }
    // Under the row's style sheet a label's own palette is replaced when it is polished:
    // its colour goes in a style sheet of its own.
    static void tintLabel(QLabel *label, const QColor &color)
    {
        // The four numbers are integers from 0 to 255, alpha included, so opaque black becomes
        // rgba(0, 0, 0, 255).
        label->setStyleSheet(u"color: rgba(%1, %2, %3, %4);"_s.arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue())
                                 .arg(color.alpha()));
    }
    // Builds one row for files, the browse entry and servers alike. An empty sub or trailing text
    // leaves its label out, and the colour that goes with it is then unused; the caller connects
    // the click.
    QPushButton *entry(const QString &symbol, const QColor &tint, const QString &text, const QString &sub,
                       const QString &trailing, const QColor &trailingColor)
    {
        auto *button = new QPushButton(this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(u"QPushButton { text-align: left; border: none; padding: 0; }"_s);
        auto *r = row(button, 8, {10, 6, 10, 6});
        r->addWidget(symbolLabel(symbol, tint, 11, button));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = plainLabel(text, button);
        // The name is set heavier only when a second line stands below it, to tell the two apart.
        setFontSize(name, 12, sub.isEmpty() ? QFont::Normal : QFont::DemiBold, true);
        texts->addWidget(name);
        if (!sub.isEmpty()) {
            auto *s = plainLabel(sub, button);
            setFontSize(s, 10);
            tintLabel(s, OrvTheme::textSecondary());
            texts->addWidget(s);
        }
        // The stretch gives the texts all spare width, which pushes the trailing label to the
        // right edge.
        r->addLayout(texts, 1);
        if (!trailing.isEmpty()) {
            auto *t = plainLabel(trailing, button);
            t->setObjectName(u"atEntryTrailing"_s);
            setFontSize(t, 9, QFont::Medium);
            tintLabel(t, trailingColor);
            r->addWidget(t);
        }
        // A push button takes its size hint from its own text and icon, both empty here, and not
        // from the layout inside it; without a minimum the row would be too low for its labels.
        button->setMinimumHeight(34);
        return button;
    }
    void rebuild()
    {
        clearLayout(m_layout);
        // The heading shows the last part of the folder being browsed: "/home/u/proj" gives
        // "proj".
        m_layout->addWidget(header(u"Arquivos"_s, QFileInfo(m_browsing).fileName()));
        static const QStringList images{u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"bmp"_s, u"tiff"_s,
                                        u"tif"_s, u"heic"_s, u"heif"_s, u"webp"_s, u"ico"_s};
        for (const QString &path : std::as_const(m_results)) {
            const QFileInfo info(path);
            const bool folder = info.isDir();
            // The suffix is what follows the last dot, compared in lower case: "Foto.JPG" counts
            // as an image, "a.tar.gz" is looked up as "gz" and gets the plain document symbol.
            const QString symbol = folder ? u"folder.fill"_s
                                          : (images.contains(info.suffix().toLower()) ? u"photo"_s : u"doc"_s);
            auto *button = entry(symbol, folder ? OrvTheme::accent() : OrvTheme::textSecondary(), info.fileName(), {},
                                 folder ? u"›"_s : QString(), withAlpha(OrvTheme::textSecondary(), 0.5));
            // Path and kind are captured by value, because m_results may be replaced before the
            // click comes.
            QObject::connect(button, &QPushButton::clicked, this, [this, path, folder] {
                if (folder) {
                    // Entering a folder keeps the query and changes only where it is searched. The
                    // rebuild right after shows the new heading at once, with the old rows until
                    // the search is done.
                    m_browsing = path;
                    runSearch();
                    rebuild();
                } else {
                    m_bar.logic().pickFileReference(path);
                }
            });
            m_layout->addWidget(button);
        }
        auto *browse = entry(u"ellipsis.circle"_s, OrvTheme::textSecondary(), u"Escolher do sistema…"_s, {}, {}, {});
        // The flag makes the picker report back through browseSystemFinished() and not through
        // attachPaths().
        QObject::connect(browse, &QPushButton::clicked, this, [this] { m_bar.openFilePicker(true); });
        m_layout->addWidget(browse);
        const QList<MCPServerConfig> servers = m_bar.logic().serverMatches();
        // With no matching server the divider and the heading are left out too, so the popup does
        // not end in an empty section.
        if (!servers.isEmpty()) {
            m_layout->addWidget(dividerLine(Qt::Horizontal, this));
            m_layout->addWidget(header(u"MCP"_s, {}));
            for (const MCPServerConfig &server : servers) {
                // The second line is the command with at most two arguments: "npx" with "-y",
                // "pkg" and "x" shows as "npx -y pkg". A shorter list is no problem for mid().
                const QString sub = (server.command + u' ' + server.args.mid(0, 2).join(u' '));
                const ServerStatusTag status = serverStatusTag(m_bar.m_services.mcp, server.name);
                auto *button =
                    entry(u"server.rack"_s, OrvTheme::accent(), u"@"_s + server.name, sub, status.text, status.color);
                button->setObjectName(u"mcpServerRow"_s);
                QObject::connect(button, &QPushButton::clicked, this,
                                 [this, server] { m_bar.logic().pickServer(server); });
                m_layout->addWidget(button);
            }
        }
    }

    InputBarView &m_bar;
    QVBoxLayout *m_layout;
    QTimer m_timer;
    // Starts as the bar's folder and departs from it once the user enters a folder in the popup.
    QString m_browsing;
    QString m_query;
    QStringList m_results;
    // Counts the requested searches; a result is accepted only if its number is still the current
    // one.
    quint64 m_token = 0;
    // Kept apart from isVisible(), which is also false while a parent is hidden and would then
    // make a refresh look like a new opening.
    bool m_open = false;
};

// ---- The bar ---------------------------------------------------------------------------------------

InputBarView::InputBarView(Services services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"inputBar"_s);
    setAcceptDrops(true);
    // The rows are created once, here, and keep their place in the column; refresh() later only
    // fills them and shows or hides them.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 8);
    column->setSpacing(0);

    m_status = plainLabel({}, this);
    m_status->setObjectName(u"inputStatusLine"_s);
    setFontSize(m_status, 11);
    OrvTheme::setTextColor(m_status, OrvTheme::textSecondary());
    m_status->setContentsMargins(4, 2, 4, 2);
    column->addWidget(m_status);

    // The active tab's queued requests; made anew for each tab (bindActiveTab).
    m_queueSlot = new QVBoxLayout;
    m_queueSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_queueSlot);

    // The popup's constructor already reads the MCP manager from m_services, which is set in the
    // initialiser list and therefore ready.
    m_atPopup = new AtReferencePopup(*this);
    m_atPopup->hide();
    column->addWidget(m_atPopup);

    // Stores passed in by the caller win over those of the contents. Both pointers have to be
    // settled before the skill list below and before makeLogic(), which use them without a check.
    if (!m_services.skills)
        m_services.skills = &m_services.contents.skills();
    if (!m_services.routines)
        m_services.routines = &m_services.contents.routines();
    m_skillPopup = new SkillAutocompleteView(*m_services.skills, this);
    m_skillPopup->hide();
    connect(m_skillPopup, &SkillAutocompleteView::skillSelected, this,
            [this](const Skill &skill) { m_logic->applySkill(skill); });
    // A skill saved while the list is open shows in it at once.
    connect(m_services.skills, &SkillStore::skillsChanged, this, [this] {
        // The same condition as in rebuildPopups(): asked for by the logic, and with something to
        // list.
        m_skillPopup->setVisible(m_logic->showSkillAutocomplete() && !m_skillPopup->results().isEmpty());
    });
    column->addWidget(m_skillPopup, 0, Qt::AlignLeft);

    m_completionBar = new CommandCompletionBar(this);
    connect(m_completionBar, &CommandCompletionBar::completionPicked, this,
            [this](const CommandCompletion &c) { m_logic->applyCompletion(c); });
    column->addWidget(m_completionBar);

    m_quickActions = new QScrollArea(this);
    m_quickActions->setObjectName(u"quickActions"_s);
    column->addWidget(m_quickActions);

    m_hint = new Band(withAlpha(OrvTheme::orange(), 0.06), this);
    m_hint->setObjectName(u"noProviderHint"_s);
    {
        auto *r = row(m_hint, 6, {10, 6, 10, 6});
        r->addWidget(symbolLabel(u"sparkles.slash"_s, OrvTheme::orange(), 12, m_hint));
        auto *text = plainLabel(u"Nenhum provedor de IA configurado — seu texto continua no campo."_s, m_hint);
        setFontSize(text, 11);
        OrvTheme::setTextColor(text, OrvTheme::textSecondary());
        r->addWidget(text, 1);
        auto *configure = textButton({}, u"Configurar provedor"_s, OrvTheme::accent(), m_hint);
        // The hint is dismissed before the settings open, so it does not remain above the text
        // while the user sets up a provider.
        connect(configure, &QToolButton::clicked, this, [this] {
            m_logic->dismissNoProviderHint();
            m_services.settingsOpener.open(SettingsPane::providers);
        });
        r->addWidget(configure);
        auto *close = symbolButton(u"xmark.circle.fill"_s, u"Dispensar aviso"_s, m_hint);
        connect(close, &QToolButton::clicked, this, [this] { m_logic->dismissNoProviderHint(); });
        r->addWidget(close);
    }
    column->addWidget(m_hint);

    m_errorBand = new Band(withAlpha(OrvTheme::orange(), 0.06), this);
    m_errorBand->setObjectName(u"inputErrorBanner"_s);
    // Left empty on purpose: rebuildError() fetches this layout and fills it whenever there is an
    // error.
    new QVBoxLayout(m_errorBand);
    column->addWidget(m_errorBand);

    // The input container: attachments, grip, editor row, toolbar.
    m_container = new QWidget(this);
    // The container draws no frame of its own; paintEvent() of the bar paints the rounded box
    // behind it, following its geometry.
    m_container->setObjectName(u"inputContainer"_s);
    auto *inner = new QVBoxLayout(m_container);
    inner->setContentsMargins(8, 0, 8, 6);
    inner->setSpacing(0);
    m_attachmentsRow = new QWidget(m_container);
    m_attachmentsRow->setObjectName(u"attachmentsRow"_s);
    row(m_attachmentsRow, 6, {4, 6, 4, 6});
    inner->addWidget(m_attachmentsRow);
    inner->addWidget(new ResizeGrip(*this));
    auto *editorRow = new QHBoxLayout;
    editorRow->setSpacing(8);
    // The holder lets the placeholder float over the editor: the editor sits in the holder's
    // layout while the label is only a child, placed by hand. Being created after the editor, the
    // label is stacked above it.
    auto *editorHolder = new QWidget(m_container);
    auto *holderLayout = new QVBoxLayout(editorHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_editor = new GrowingTextEditor(editorHolder);
    holderLayout->addWidget(m_editor);
    m_placeholder = plainLabel({}, editorHolder);
    m_placeholder->setObjectName(u"inputPlaceholder"_s);
    OrvTheme::setTextColor(m_placeholder, withAlpha(OrvTheme::textSecondary(), 0.7));
    // Without this the label would swallow clicks meant for the editor beneath it.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(6, 4);
    editorRow->addWidget(editorHolder, 1);
    m_actions = new QWidget(m_container);
    m_actions->setObjectName(u"inputActions"_s);
    row(m_actions, 8, {});
    editorRow->addWidget(m_actions, 0, Qt::AlignVCenter);
    inner->addLayout(editorRow);
    m_toolbar = new QWidget(m_container);
    // The chips draw their own chevron; the platform's menu arrow would be a second one.
    m_toolbar->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    m_toolbar->setObjectName(u"inputToolbar"_s);
    row(m_toolbar, 4, {0, 4, 0, 0});
    inner->addWidget(m_toolbar);
    column->addWidget(m_container);

    // These callbacks read m_logic when they run, so they follow the selected tab without being
    // set again in rebind().
    m_editor->onSubmit = [this] { m_logic->submit(); };
    m_editor->onUpArrow = [this] { m_logic->navigateHistory(InputBarLogic::HistoryDirection::up); };
    m_editor->onDownArrow = [this] { m_logic->navigateHistory(InputBarLogic::HistoryDirection::down); };
    m_editor->onEscape = [this] { m_logic->escape(); };
    // The result goes back to the editor and tells it whether a completion was applied.
    m_editor->onTab = [this] { return m_logic->tab(); };
    // A keystroke redraws the bar once the keys pause, once for a burst: a full redraw
    // per key keeps the event loop from the keyboard's own events, and letters typed
    // through a keymap that changes between keys (composed, remapped) came out wrong.
    m_typingRefresh = std::make_unique<DelayTimer>(this, [this] { refresh(); }, m_services.logicHooks.timers);
    // refresh() stops this timer, so a full redraw for another reason in the meantime replaces the
    // waiting one.
    m_typingRefresh->setInterval(std::chrono::milliseconds(kTypingRefreshMs));
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_logic)
            return;
        // Marks the changed() signals emitted during the call below as caused by a keystroke, so
        // their handler takes the short road. A change that arrives later, such as completions
        // found in the background, finds the flag down and redraws in full.
        m_typing = true;
        m_logic->setInputText(m_editor->toPlainText());
        m_typing = false;
    });
    connect(m_editor, &GrowingTextEditor::focusChanged, this, [this](bool focused) {
        // Focus only changes the colour of the outline, so a repaint is enough and no row has to
        // be rebuilt.
        m_focused = focused;
        update();
    });

    // The bar shows the selected tab's state: it follows the selection and that tab's
    // record (kind, provider, model, mode, folder); the gauge also the focused pane.
    TabListState &tabList = m_services.tabList;
    connect(&tabList, &TabListState::activeTabIdChanged, this, &InputBarView::bindActiveTab);
    connect(&tabList, &TabListState::tabsReset, this, &InputBarView::bindActiveTab);
    // Also drops the state of tabs in the background, which bindActiveTab() would otherwise keep
    // until its next run.
    connect(&tabList, &TabListState::tabRemoved, this, &InputBarView::dropLogic);
    // Records of other tabs change as well; redrawing for them would be wasted, since the bar
    // shows only the active one.
    connect(&tabList, &TabListState::tabChanged, this, [this](const QUuid &id) {
        if (m_services.models.tabs.activeTabId() == id)
            refresh();
    });
    connect(&tabList, &TabListState::focusedMosaicPaneIdsChanged, this, &InputBarView::refresh);
    // The provider and model menus follow what the providers offer now.
    if (ProviderAvailability *availability = m_services.models.availability)
        connect(availability, &ProviderAvailability::changed, this, &InputBarView::refresh);
    // What the bar shows of the agent: busy or not, the error and suggestion, the page.
    AgentSessions &agents = m_services.models.agents;
    connect(&agents, &AgentSessions::activeSessionChanged, this, &InputBarView::refresh);
    connect(&agents, &AgentSessions::activePhaseChanged, this, &InputBarView::refresh);
    connect(&agents, &AgentSessions::activeStatusChanged, this, &InputBarView::refresh);
    connect(&agents, &AgentSessions::activeBrowserChanged, this, &InputBarView::refresh);
    // Status messages come and go independently of the rest, so only their line is redone.
    connect(&m_services.models.panels, &PanelState::transientStatusChanged, this, &InputBarView::rebuildStatus);
    // The shelf belongs to no tab: its files go to whichever logic is bound when the request
    // arrives.
    connect(&m_services.contents.shelf(), &ShelfStore::attachRequested, this, [this](const QStringList &paths) {
        if (m_logic)
            m_logic->attachFromShelf(paths);
    });
    // Has to come last, because it binds the first logic and ends in refresh(), which touches the
    // widgets made above.
    bindActiveTab();
}

void InputBarView::focusEditor()
{
    // While the bar is hidden the request is dropped, not remembered for later.
    if (isVisible())
        m_editor->setFocus(Qt::OtherFocusReason);
}

InputBarView::~InputBarView()
{
    // The logics go with the view; their signals must not reach a half-destroyed view.
    unbindLogic();
}

void InputBarView::unbindLogic()
{
    // Disconnecting an empty or already cut connection does nothing, so this may be called with no
    // logic bound, as the first rebind() does.
    disconnect(m_logicChanged);
    disconnect(m_logicText);
    disconnect(m_logicFocus);
    disconnect(m_logicConfirm);
    // The logic itself is not deleted; it stays with its tab and keeps its text. Null is what the
    // editor's handler and refresh() test for to stay quiet in between.
    m_logic = nullptr;
}

InputBarLogic *InputBarView::makeLogic()
{
    // Works on a copy of the hooks: one set by the caller is kept, an empty one gets its default
    // below, and each logic has its own set.
    InputBarServices services = m_services.logicHooks;
    // The lambdas capture the store's pointer rather than the view, so they depend only on the
    // store being alive.
    SkillStore *skills = m_services.skills;
    if (!services.findSkill)
        services.findSkill = [skills](const QString &name) { return skills->find(name); };
    if (!services.searchSkills)
        services.searchSkills = [skills](const QString &query) { return skills->search(query); };
    if (!services.routines)
        services.routines = [routines = m_services.routines] { return routines->routines(); };
    if (!services.startRoutine) {
        // Through the tab's queue, like any other request.
        services.startRoutine = [agents = &m_services.models.agents](const Routine &routine) {
            agents->startRoutine(routine);
        };
    }
    // Constructed in place because a struct with reference members cannot be assigned.
    services.models.emplace(m_services.models);
    // From here on sink, settings and completion engine are set without a test, so values for them
    // in logicHooks have no effect.
    services.sink = &m_services.sink;
    services.defaults = &m_services.defaults;
    services.completionEngine = m_services.completionEngine;
    if (!services.pinDirective) {
        // "/fixar" and "lembre que": the agent remembers it through the run orchestration.
        services.pinDirective = [agents = &m_services.models.agents](const QString &line) {
            // Three results: a directive without text becomes a usage error with no confirmation,
            // a complete one is applied at once and its returned text becomes the confirmation,
            // and any other line yields Kind::none, meaning it was no directive.
            const PinDirectiveParser::Result parsed = PinDirectiveParser::parse(line);
            switch (parsed.kind) {
            case PinDirectiveParser::Result::Kind::missingText: return PinOutcome{PinOutcome::Kind::usageError, {}};
            case PinDirectiveParser::Result::Kind::pin:
                return PinOutcome{PinOutcome::Kind::stored, agents->applyPinDirective(parsed.directive)};
            case PinDirectiveParser::Result::Kind::none: break;
            }
            return PinOutcome{};
        };
    }
    // The view is the parent and owns the logic; m_logics holds plain pointers, so a logic that is
    // dropped early must leave the map first.
    return new InputBarLogic(std::move(services), this);
}

void InputBarView::dropLogic(const QUuid &tabId)
{
    // take() removes the entry and returns null for an unknown id, which is normal: a tab that was
    // never selected has no logic.
    InputBarLogic *logic = m_logics.take(tabId);
    if (!logic)
        return;
    // If the bound logic goes, the bar has none until bindActiveTab() or rebind() runs again, so
    // code reached in between has to allow for a null m_logic.
    if (logic == m_logic)
        unbindLogic();
    // Deleted later, in case the removal was set off from inside one of this logic's own signals.
    logic->deleteLater();
}

void InputBarView::bindActiveTab()
{
    // Tabs that closed take their bar state with them (a whole new list drops them here).
    QSet<QUuid> open;
    for (const TerminalTab &tab : m_services.models.tabs.tabs())
        open.insert(tab.id);
    // keys() returns a copy of the ids, so dropLogic() may remove entries from the map inside the
    // loop.
    for (const QUuid &id : m_logics.keys()) {
        if (!open.contains(id))
            dropLogic(id);
    }
    const std::optional<QUuid> id = m_services.models.tabs.activeTabId();
    InputBarLogic *logic = nullptr;
    if (!id) {
        // Made once and kept outside m_logics, so the clean-up above, which looks for closed tabs,
        // never finds it.
        if (!m_noTabLogic)
            m_noTabLogic = makeLogic();
        logic = m_noTabLogic;
    } else {
        // A logic is created when its tab is first selected; coming back later finds the same one
        // with its text, history and attachments.
        logic = m_logics.value(*id);
        if (!logic) {
            logic = makeLogic();
            m_logics.insert(*id, logic);
        }
    }
    // Two empty optionals compare equal, so with no tab before and after nothing happens. The same
    // tab keeps its queue bar, even when this runs again for a reset of the list.
    if (id != m_queueTab) {
        m_queueTab = id;
        // Deleting the widget also takes it out of the slot's layout; on the first call the
        // pointer is null and nothing is deleted.
        delete m_queueBar;
        m_queueBar = id ? new QueuedMessagesBar(m_services.models.agents, *id, this) : nullptr;
        if (m_queueBar)
            m_queueSlot->addWidget(m_queueBar);
    }
    if (logic != m_logic)
        rebind(logic);
    else
        refresh();
}

void InputBarView::rebind(InputBarLogic *logic)
{
    unbindLogic(); // no echo of the editor's text into the old state
    // This can fire textChanged while m_logic is still null, and the handler then returns at once.
    // If m_logic were set before this line, merely switching tabs would count as typing.
    m_editor->setTextIfDifferent(logic->inputText());
    m_logic = logic;
    m_logicChanged = connect(logic, &InputBarLogic::changed, this, [this] {
        // Changes from anywhere but the keyboard redraw at once; a keystroke takes the short road
        // below.
        if (!m_typing) {
            refresh();
            return;
        }
        // The placeholder follows at once; the rest with the next redraw.
        m_placeholder->setVisible(m_logic->inputText().isEmpty() && m_logic->attachments().isEmpty());
        m_typingRefresh->start();
    });
    m_logicText = connect(logic, &InputBarLogic::textReplaced, this,
                          [this] { m_editor->setTextIfDifferent(m_logic->inputText()); });
    m_logicFocus = connect(logic, &InputBarLogic::focusRequested, this,
                           [this] { m_editor->setFocus(Qt::OtherFocusReason); });
    // Queued, because the confirmation opens a modal box with its own event loop; the logic's
    // method that emitted the signal returns first. Another logic may be bound by the time it
    // runs, which confirmClearContext() checks.
    m_logicConfirm = connect(logic, &InputBarLogic::clearContextConfirmRequested, this,
                             &InputBarView::confirmClearContext, Qt::QueuedConnection);
    refresh();
}

bool InputBarView::isShownForActiveTab() const
{
    // With no tab the bar stays shown; otherwise the tab's kind decides whether it takes requests
    // at all.
    const auto tab = m_services.models.tabs.activeTab();
    return !tab || m_services.models.tabKinds.kind(tab->tabMode).takesRequests;
}

bool InputBarView::showsStatusLine() const
{
    // isVisibleTo() asks whether the bar would show if its parent did, so a window that is hidden
    // for the moment does not change the answer.
    return isShownForActiveTab() && isVisibleTo(parentWidget());
}

void InputBarView::refresh()
{
    // Many signals lead here, and some can arrive between dropLogic() and the next binding.
    if (!m_logic)
        return;
    // This redraw covers what a waiting typing redraw would do, so that one is cancelled.
    m_typingRefresh->stop();
    const bool shown = isShownForActiveTab();
    // The last state is remembered so that presenceChanged() is sent only on a real change and not
    // at each refresh.
    if (shown != m_shown) {
        m_shown = shown;
        setVisible(shown);
        Q_EMIT presenceChanged();
    }
    // A hidden bar keeps its outdated rows. The refresh that shows it again gets past this line
    // and brings them up to date.
    if (!shown)
        return;
    // The logic keeps a fraction while the grip is dragged; the widget gets whole pixels, cut and
    // not rounded, so 74.8 becomes 74.
    m_editor->setFixedHeight(int(m_logic->inputAreaHeight()));
    const bool empty = m_logic->inputText().isEmpty() && m_logic->attachments().isEmpty();
    m_placeholder->setText(m_logic->placeholderText());
    // The label is in no layout, so nothing else fits its size to the new text.
    m_placeholder->adjustSize();
    m_placeholder->setVisible(empty);
    rebuildStatus();
    rebuildPopups();
    rebuildQuickActions();
    rebuildHint();
    rebuildError();
    rebuildAttachments();
    rebuildActions();
    rebuildToolbar();
    update();
}

void InputBarView::rebuildStatus()
{
    // Uses nothing of the logic, since the panel's signal calls this directly and may do so while
    // no logic is bound.
    const std::optional<QString> status = m_services.models.panels.transientStatus();
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
}

void InputBarView::rebuildPopups()
{
    m_atPopup->sync(m_logic->showMCPAutocomplete(), m_logic->mcpQuery(), m_logic->browseDirectory());

    // The query is passed on only while the list is wanted, which saves a search in the skills at
    // each ordinary refresh.
    if (m_logic->showSkillAutocomplete())
        m_skillPopup->setQuery(m_logic->skillQuery());
    // With no match the list draws nothing.
    m_skillPopup->setVisible(m_logic->showSkillAutocomplete() && !m_skillPopup->results().isEmpty());

    m_completionBar->setLine(m_logic->inputText());
    // While a popup is open the bar gets an empty list, although the logic may still hold
    // completions.
    m_completionBar->setCompletions(m_logic->completionsVisible() ? m_logic->completions()
                                                                  : QList<CommandCompletion>{});
}

void InputBarView::rebuildQuickActions()
{
    auto *scroll = static_cast<QScrollArea *>(m_quickActions);
    const bool visible = m_logic->quickActionsVisible();
    // The old buttons stay in the hidden panel; they are replaced only when it is next shown.
    if (!visible) {
        scroll->hide();
        return;
    }
    const auto tab = m_services.models.tabs.activeTab();
    auto *content = new QWidget;
    auto *r = row(content, 8, {12, 8, 12, 8});
    // Without a tab there is no kind: the tint falls back to the accent colour and the loop below
    // runs over an empty list.
    const TabKind *kind = tab ? &m_services.models.tabKinds.kind(tab->tabMode) : nullptr;
    const QColor tint = namedColor(kind ? kind->badge.color : u"accent"_s);
    for (const TabQuickAction &action : kind ? kind->quickActions : QList<TabQuickAction>{}) {
        auto *button = textButton(action.icon, action.label, OrvTheme::textPrimary(), content);
        button->setIcon(symbolIcon(action.icon, tint));
        button->setToolTip(action.prompt);
        // Copied for the handler, because the action belongs to the registry's list and is only
        // borrowed during the loop.
        const QString prompt = action.prompt;
        connect(button, &QToolButton::clicked, this, [this, prompt] { m_logic->quickAction(prompt); });
        r->addWidget(button);
    }
    r->addStretch();
    // setWidget() takes ownership of the new content and deletes the previous one with its
    // buttons.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured after the buttons were added: the panel is as high as its single row, and its
    // scroll bars are switched off.
    scroll->setFixedHeight(content->sizeHint().height());
    scroll->show();
}

void InputBarView::rebuildHint()
{
    m_hint->setVisible(m_logic->showNoProviderHint());
}

void InputBarView::rebuildError()
{
    auto *layout = static_cast<QVBoxLayout *>(m_errorBand->layout());
    clearLayout(layout);
    const bool hasTab = m_services.models.tabs.activeTabId().has_value();
    // Without a tab the band stays hidden, even if the sessions still hold a message.
    const std::optional<QString> error = hasTab ? m_services.models.agents.errorMessage() : std::nullopt;
    m_errorBand->setVisible(error.has_value());
    if (!error)
        return;
    layout->setContentsMargins(10, 6, 10, 6);
    auto *bannerRow = new QWidget(m_errorBand);
    auto *r = row(bannerRow, 6, {});
    r->addWidget(symbolLabel(u"exclamationmark.triangle.fill"_s, OrvTheme::orange(), 12, bannerRow), 0, Qt::AlignTop);
    auto *text = plainLabel(*error, bannerRow);
    text->setObjectName(u"inputErrorText"_s);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OrvTheme::setTextColor(text, OrvTheme::textSecondary());
    // At most three lines: with a line spacing of 15 the cap is 15 * 3 + 2 = 47 pixels, and longer
    // text is cut off. It keeps a long provider message from pushing the editor away.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 3 + 2);
    r->addWidget(text, 1);
    auto *copy = symbolButton(u"doc.on.doc"_s,
                              u"Copiar relatório (pedido + contexto da aba + erro) para colar no Cursor"_s, bannerRow);
    // The report is put together at the click, so it describes the state at that moment and not
    // when the band was built.
    connect(copy, &QToolButton::clicked, this, [this] { copyPlainText(m_services.sink.runReportMarkdown()); });
    r->addWidget(copy);
    auto *dismiss = symbolButton(u"xmark.circle.fill"_s, {}, bannerRow);
    dismiss->setObjectName(u"inputErrorDismiss"_s);
    // Both are cleared together, because the suggestion is only ever shown below an error and
    // would otherwise reappear under the next one.
    connect(dismiss, &QToolButton::clicked, this, [this] {
        m_services.models.agents.setErrorMessage(std::nullopt);
        m_services.models.agents.setSuggestedCommand(std::nullopt);
    });
    r->addWidget(dismiss);
    layout->addWidget(bannerRow);

    // Reached only when there is an error: a suggestion on its own does not open the band.
    if (const auto suggestion = m_services.models.agents.suggestedCommand()) {
        auto *suggestionRow = new QWidget(m_errorBand);
        suggestionRow->setObjectName(u"suggestionRow"_s);
        auto *s = row(suggestionRow, 6, {18, 2, 0, 0});
        s->addWidget(symbolLabel(u"terminal"_s, OrvTheme::textSecondary(), 10, suggestionRow), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // The label shows the command as VisibleText renders it, while the copy button below takes
        // the unchanged text.
        auto *command = plainLabel(VisibleText::shown(suggestion->command), suggestionRow);
        command->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setFontSize(command, 11, QFont::Normal, true);
        texts->addWidget(command);
        auto *caption = plainLabel(u"o modelo escreveu este comando, mas não o executou"_s, suggestionRow);
        setFontSize(caption, 9);
        OrvTheme::setTextColor(caption, OrvTheme::textSecondary());
        texts->addWidget(caption);
        s->addLayout(texts, 1);
        auto *run = new QPushButton(u"Executar"_s, suggestionRow);
        run->setObjectName(u"runSuggestion"_s);
        run->setToolTip(u"Roda no terminal desta aba, com as mesmas guardas de sempre"_s);
        connect(run, &QPushButton::clicked, this, &InputBarView::runSuggestedCommand);
        s->addWidget(run);
        auto *copyCommand = symbolButton(u"doc.on.doc"_s, u"Copiar comando"_s, suggestionRow);
        const QString text = suggestion->command;
        connect(copyCommand, &QToolButton::clicked, this, [text] { copyPlainText(text); });
        s->addWidget(copyCommand);
        layout->addWidget(suggestionRow);
    }
}

void InputBarView::runSuggestedCommand()
{
    // The same guard as every command of the agent: a blocked line is not typed.
    const auto suggestion = m_services.models.agents.suggestedCommand();
    // Suggestion and tab are read afresh at the click, since either may have gone since the row
    // was built.
    const auto tab = m_services.models.tabs.activeTab();
    if (!suggestion || !tab)
        return;
    // Judged with the active tab's own approval mode. Only a blocked answer stops here; the click
    // itself stands for the user's consent to anything else the guard reports.
    const CommandGuard::GuardResult answer = CommandGuard().evaluate(suggestion->command, tab->approvalMode);
    if (answer.isBlocked) {
        // A block without a reason of its own shows the guard's general text, so the click is
        // never left without an answer.
        m_services.models.panels.showTransientStatus(answer.blockReason.value_or(CommandGuard::blockedReason));
        return;
    }
    m_services.models.tabs.runSuggestedCommand();
}

void InputBarView::rebuildAttachments()
{
    auto *layout = static_cast<QHBoxLayout *>(m_attachmentsRow->layout());
    clearLayout(layout);
    const QList<FileAttachment> &attachments = m_logic->attachments();
    // Files still being read get chips too, so the row appears as soon as a document is chosen and
    // not only when it is ready.
    const QStringList &pending = m_logic->pendingAttachments();
    m_attachmentsRow->setVisible(!attachments.isEmpty() || !pending.isEmpty());
    for (const FileAttachment &attachment : attachments) {
        auto *chip = pill(attachmentSymbol(attachment.fileType), attachment.fileName, OrvTheme::accent(), 0.08,
                          m_attachmentsRow);
        chip->setObjectName(u"attachmentChip"_s);
        chip->setToolTip(attachment.originalPath);
        // Dragged out, the chip offers the file itself to the explorer or another program.
        new ChipDragFilter(chip, [this, attachment](QWidget *source) {
            startAttachmentDrag(source, attachmentDragData(attachment));
        });
        auto *remove = symbolButton(u"xmark.circle.fill"_s, {}, chip, withAlpha(OrvTheme::textSecondary(), 0.5));
        remove->setFixedSize(18, 18);
        chip->layout()->addWidget(remove);
        const QString path = attachment.originalPath;
        // Removal goes by the original path, which is what identifies an attachment; pending files
        // below use the same call although they have no attachment object yet.
        connect(remove, &QToolButton::clicked, this, [this, path] { m_logic->removeAttachment(path); });
        layout->addWidget(chip);
    }
    for (const QString &path : pending) {
        auto *chip = pill(u"clock"_s, QFileInfo(path).fileName() + u"…"_s, OrvTheme::textSecondary(), 0.08,
                          m_attachmentsRow);
        chip->setObjectName(u"pendingAttachmentChip"_s);
        chip->setToolTip(u"Lendo "_s + path);
        auto *remove = symbolButton(u"xmark.circle.fill"_s, {}, chip, withAlpha(OrvTheme::textSecondary(), 0.5));
        remove->setFixedSize(18, 18);
        chip->layout()->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, [this, path] { m_logic->removeAttachment(path); });
        layout->addWidget(chip);
    }
    // Ready and pending files count together: one of each is already two and shows the button,
    // while a single file has only its own cross.
    if (attachments.size() + pending.size() >= 2) {
        auto *clear = textButton({}, u"Limpar"_s, OrvTheme::textSecondary(), m_attachmentsRow);
        connect(clear, &QToolButton::clicked, this, [this] { m_logic->clearAttachments(); });
        layout->addWidget(clear);
    }
    layout->addStretch();
}

void InputBarView::rebuildActions()
{
    auto *layout = static_cast<QHBoxLayout *>(m_actions->layout());
    clearLayout(layout);
    // Asked once and used for both layouts, so the button's state, size and colours always agree.
    const bool sendable = m_logic->isSendable();
    if (m_logic->isAgentRunning()) {
        auto *notice = plainLabel(u"Executando..."_s, m_actions);
        setFontSize(notice, 11);
        OrvTheme::setTextColor(notice, OrvTheme::textSecondary());
        layout->addWidget(notice);
        auto *stop = textButton(u"stop.fill"_s, u"Parar"_s, OrvTheme::textPrimary(), m_actions);
        stop->setObjectName(u"stopButton"_s);
        // Stopping goes straight to the sink; the typed text and the attachments in the logic are
        // not involved.
        connect(stop, &QToolButton::clicked, this, [this] { m_services.sink.cancel(); });
        layout->addWidget(stop);
        auto *queue = new QPushButton(u"Enfileirar"_s, m_actions);
        queue->setObjectName(u"queueButton"_s);
        queue->setEnabled(sendable);
        queue->setFixedHeight(28);
        // The same submit() as the send button: the view only changes the label, and what becomes
        // of the line while the agent runs is decided behind it.
        connect(queue, &QPushButton::clicked, this, [this] { m_logic->submit(); });
        layout->addWidget(queue);
        return;
    }
    auto *send = new QToolButton(m_actions);
    send->setObjectName(u"sendButton"_s);
    send->setAutoRaise(true);
    send->setEnabled(sendable);
    send->setToolTip(u"Enviar"_s);
    send->setAccessibleName(send->toolTip());
    // 92 % of 28 is 25.76, rounded to 26.
    const int size = sendable ? 28 : 26; // 92 % while there is nothing to send
    send->setFixedSize(size, size);
    send->setIcon(symbolIcon(u"arrow.up"_s, sendable ? QColor(Qt::white) : withAlpha(OrvTheme::textSecondary(), 0.4)));
    const QColor fill = sendable ? OrvTheme::accent() : withAlpha(OrvTheme::textSecondary(), 0.1);
    // A radius of half the size makes the button round, 14 or 13 pixels. HexArgb keeps the alpha
    // in the colour name; the plain name would turn the pale fill opaque.
    send->setStyleSheet(u"QToolButton { border-radius: %1px; background: %2; }"_s.arg(size / 2).arg(fill.name(QColor::HexArgb)));
    connect(send, &QToolButton::clicked, this, [this] { m_logic->submit(); });
    layout->addWidget(send);
}

void InputBarView::rebuildToolbar()
{
    // Each child shown on its own in a shown bar has Qt ask the X server where the
    // pointer is (a round trip apiece while it is over the window: a dozen for every cd
    // in the terminal or pause in typing); children shown with their bar ask once.
    const bool barShown = m_toolbar->isVisible();
    if (barShown)
        m_toolbar->hide();
    // A guard and not a call at the end, because the method also returns early when there is no
    // tab; the toolbar must come back on that road too.
    const auto reshow = qScopeGuard([this, barShown] {
        if (barShown)
            m_toolbar->show();
    });
    auto *layout = static_cast<QHBoxLayout *>(m_toolbar->layout());
    clearLayout(layout);
    const auto tab = m_services.models.tabs.activeTab();
    if (!tab)
        return;
    ProviderAvailability *availability = m_services.models.availability;
    const QColor dim = withAlpha(OrvTheme::textSecondary(), 0.6);

    const bool hasFiles = !m_logic->attachments().isEmpty();
    auto *attach = symbolButton(hasFiles ? u"plus.circle.fill"_s : u"plus"_s, u"Anexar arquivo"_s, m_toolbar,
                                hasFiles ? OrvTheme::accent() : dim);
    attach->setObjectName(u"attachButton"_s);
    connect(attach, &QToolButton::clicked, this, [this] { openFilePicker(false); });
    layout->addWidget(attach);

    // The route picker.
    const InputRoute route = m_logic->route();
    auto *routeButton = new QToolButton(m_toolbar);
    routeButton->setObjectName(u"routePicker"_s);
    routeButton->setAutoRaise(true);
    routeButton->setPopupMode(QToolButton::InstantPopup);
    const QColor routeColor = route == InputRoute::automatic ? dim : OrvTheme::accent();
    routeButton->setIcon(symbolIcon(InputRouting::symbol(route), routeColor));
    // Only a route chosen by the user is spelled out; the automatic one stays a dim symbol, so a
    // forced route stands out.
    if (route != InputRoute::automatic) {
        routeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        routeButton->setText(InputRouting::menuTitle(route));
        setFontSize(routeButton, 10, QFont::DemiBold);
        QPalette p = routeButton->palette();
        p.setColor(QPalette::ButtonText, routeColor);
        routeButton->setPalette(p);
    }
    routeButton->setToolTip(InputRouting::help(route));
    routeButton->setAccessibleName(u"Rota: "_s + InputRouting::menuTitle(route));
    routeButton->setFixedHeight(28);
    auto *routeMenu = new QMenu(routeButton);
    // The mark for the current route goes into the text, since the icon place already holds the
    // route's symbol.
    for (const InputRoute r : {InputRoute::automatic, InputRoute::terminal, InputRoute::agent}) {
        QAction *a = routeMenu->addAction(symbolIcon(InputRouting::symbol(r)),
                                          InputRouting::menuTitle(r) + (r == route ? u" ✓"_s : QString()));
        connect(a, &QAction::triggered, this, [this, r] { m_logic->setRoute(r); });
    }
    routeButton->setMenu(routeMenu);
    layout->addWidget(routeButton);

    auto *quick = textButton(u"sparkles"_s, u"Ações"_s, m_logic->showQuickActions() ? OrvTheme::accent() : dim, m_toolbar);
    quick->setObjectName(u"quickActionsChip"_s);
    quick->setToolTip(u"Ações rápidas"_s);
    // The flag is read at the click, so the button toggles correctly even if the panel was opened
    // or closed elsewhere since.
    connect(quick, &QToolButton::clicked, this, [this] { m_logic->setShowQuickActions(!m_logic->showQuickActions()); });
    layout->addWidget(quick);

    auto *divider = dividerLine(Qt::Vertical, m_toolbar);
    divider->setFixedHeight(14);
    layout->addWidget(divider);

    // A chip: optional symbol, the current choice and a chevron, with its menu.
    const auto chip = [this, layout](const QString &name, const QString &icon, const QString &current,
                                     const QList<std::pair<QString, std::function<void()>>> &options) {
        auto *button = new QToolButton(m_toolbar);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(icon.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        if (!icon.isEmpty())
            button->setIcon(symbolIcon(icon, OrvTheme::textSecondary()));
        button->setIconSize(QSize(10, 10));
        button->setText(current + u" ▾"_s);
        setFontSize(button, 11, QFont::Medium);
        auto *menu = new QMenu(button);
        for (const auto &[label, pick] : options) {
            QAction *a = menu->addAction(label);
            // The current entry is found by comparing labels, so the caller must build current and
            // the options with the same function, as the calls below do with displayName() and
            // label().
            if (label == current) {
                a->setIcon(symbolIcon(u"checkmark"_s));
            }
            // The connection keeps its own copy of pick, so the option lists may go out of scope
            // after this method. The handlers therefore capture the view and a value, nothing
            // local by reference.
            connect(a, &QAction::triggered, this, pick);
        }
        button->setMenu(menu);
        layout->addWidget(button);
    };

    QList<std::pair<QString, std::function<void()>>> providers;
    for (const ProviderType p : InputToolbarLogic::providerOptions(availability))
        providers.append({displayName(p), [this, p] { InputToolbarLogic::chooseProvider(m_services.models, p); }});
    chip(u"providerChip"_s, u"cpu"_s, displayName(tab->provider), providers);

    const QStringList models = InputToolbarLogic::modelOptions(availability, tab->provider);
    // An empty list means there is nothing to choose, so the chip is left out; the notice takes
    // its place only while the models are still being checked.
    if (!models.isEmpty()) {
        QList<std::pair<QString, std::function<void()>>> modelEntries;
        for (const QString &m : models)
            modelEntries.append({m, [this, m] { InputToolbarLogic::chooseModel(m_services.models, m); }});
        chip(u"modelChip"_s, {}, tab->model, modelEntries);
    } else if (InputToolbarLogic::isValidatingModels(availability)) {
        auto *validating = plainLabel(u"Validando modelos…"_s, m_toolbar);
        setFontSize(validating, 10);
        OrvTheme::setTextColor(validating, dim);
        layout->addWidget(validating);
    }

    auto *settings = symbolButton(u"gearshape"_s, u"Configurar provedores de IA"_s, m_toolbar, dim);
    connect(settings, &QToolButton::clicked, this, [this] { m_services.settingsOpener.open(SettingsPane::providers); });
    layout->addWidget(settings);

    QList<std::pair<QString, std::function<void()>>> modes;
    for (const ApprovalMode m : {ApprovalMode::autoAll, ApprovalMode::riskBased, ApprovalMode::alwaysAsk,
                                 ApprovalMode::manualOnly, ApprovalMode::autoReadOnly})
        modes.append({label(m), [this, m] { InputToolbarLogic::chooseApprovalMode(m_services.models, m); }});
    chip(u"approvalChip"_s, u"checkmark.shield"_s, label(tab->approvalMode), modes);

    auto *session = new QToolButton(m_toolbar);
    session->setObjectName(u"sessionMenu"_s);
    session->setAutoRaise(true);
    session->setPopupMode(QToolButton::InstantPopup);
    session->setIcon(symbolIcon(u"ellipsis.circle"_s, dim));
    session->setToolTip(u"Ações da sessão desta aba"_s);
    session->setAccessibleName(session->toolTip());
    auto *sessionMenu = new QMenu(session);
    QAction *summarize = sessionMenu->addAction(u"Resumir sessão"_s);
    // Decided when the toolbar is built, not when the menu opens, so it is as current as the last
    // refresh.
    summarize->setEnabled(m_services.sink.canSummarize());
    connect(summarize, &QAction::triggered, this, [this] { m_services.sink.summarizeConversation(); });
    sessionMenu->addSeparator();
    QAction *clear = sessionMenu->addAction(u"Limpar contexto desta aba"_s);
    // Only asks for the clearing: the logic answers with clearContextConfirmRequested, and the
    // conversation is touched after the user's answer.
    connect(clear, &QAction::triggered, this, [this] { m_logic->requestClearContext(); });
    session->setMenu(sessionMenu);
    layout->addWidget(session);

    // The context-size gauge.
    const auto breakdown = InputToolbarLogic::contextBreakdown(m_services.models, m_services.tabList, m_services.shells,
                                                              m_logic->inputText(), m_logic->attachments());
    auto *gauge = new QWidget(m_toolbar);
    gauge->setObjectName(u"contextGauge"_s);
    auto *g = row(gauge, 5, {8, 4, 8, 4});
    auto *bar = new QWidget(gauge);
    bar->setFixedSize(28, 5);
    // The share of the context in use, as a fraction between 0 and 1 of the bar's width.
    const double fill = InputToolbarLogic::fill(breakdown);
    const QColor gaugeColor = namedColor(InputToolbarLogic::color(breakdown));
    // Two stops almost on top of each other give a sharp edge instead of a blend. A fill of 0.4
    // puts the colour from 0 to 0.399 and the pale rest from 0.401 to 1; the min and max keep the
    // stops within 0 and 1 for an empty or a full gauge.
    bar->setStyleSheet(u"background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:%2 %1, stop:%3 %4, stop:1 %4); border-radius: 2px;"_s
                           .arg(gaugeColor.name())
                           .arg(std::max(0.0, fill - 0.001))
                           .arg(std::min(1.0, fill + 0.001))
                           .arg(withAlpha(OrvTheme::textSecondary(), 0.15).name(QColor::HexArgb)));
    g->addWidget(bar);
    auto *tokens = plainLabel(InputToolbarLogic::tokensLabel(breakdown), gauge);
    setFontSize(tokens, 10, QFont::Medium, true);
    OrvTheme::setTextColor(tokens, OrvTheme::textSecondary());
    g->addWidget(tokens);
    gauge->setToolTip(InputToolbarLogic::tooltipText(breakdown));
    gauge->setAccessibleName(u"Contexto utilizado: "_s + InputToolbarLogic::percentLabel(breakdown));
    layout->addWidget(gauge);

    if (const auto badge = m_logic->intentBadge()) {
        auto *b = pill(badge->symbol, badge->label, namedColor(badge->color), 0.12, m_toolbar);
        b->setObjectName(u"intentBadge"_s);
        layout->addWidget(b);
    }
    layout->addStretch();
}

void InputBarView::openFilePicker(bool fromPopup)
{
    const auto tab = m_services.models.tabs.activeTab();
    // With no tab the start folder is empty, which the request below turns into "none" instead of
    // passing an empty path.
    const QString start = tab ? tab->currentDirectory : QString();
    QStringList paths;
    // A picker given by the caller replaces the dialog completely, title and texts included.
    if (m_services.pickFiles) {
        paths = m_services.pickFiles(this, start);
    } else {
        paths = m_services.filePicker.run(OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openFiles,
                                                  .title = u"Anexar arquivos"_s,
                                                  .message = u"Documentos, código e imagens"_s,
                                                  .prompt = u"Anexar"_s,
                                                  .initialDirectory = start.isEmpty() ? std::nullopt
                                                                                      : std::optional(start),
                                                  .allowedContentTypes = {},
                                                  .allowsMultipleSelection = true,
                                                  .canCreateDirectories = false,
                                                  .suggestedName = std::nullopt},
                                this)
                    .value_or(QStringList());
    }
    // Both calls are made for a cancelled picker too, with an empty list, so the logic learns that
    // the popup's picker has closed. m_logic is read only now, so the files go to the tab bound
    // when the picker returns.
    if (fromPopup)
        m_logic->browseSystemFinished(paths);
    else
        m_logic->attachPaths(paths);
}

void InputBarView::confirmClearContext()
{
    // The call was queued, so by now the tab may have changed or the question may be settled; it
    // is asked only if the bound logic still wants it.
    if (!m_logic || !m_logic->showClearContextConfirm())
        return;
    bool clear = false;
    if (m_services.confirmClearContext) {
        clear = m_services.confirmClearContext(this);
    } else {
        QMessageBox box(QMessageBox::Warning, u"Limpar o contexto desta aba?"_s,
                        u"O agente esquece os turnos anteriores desta aba. Memórias fixadas e a fila não são afetadas."_s,
                        QMessageBox::NoButton, this);
        box.addButton(u"Cancelar"_s, QMessageBox::RejectRole);
        QPushButton *yes = box.addButton(u"Limpar"_s, QMessageBox::DestructiveRole);
        box.exec();
        // Only the "Limpar" button counts as yes; cancelling or closing the box leaves the
        // conversation as it is.
        clear = box.clickedButton() == yes;
    }
    // A "no" is reported as well, so the logic is not left waiting for an answer.
    m_logic->answerClearContext(clear);
}

// ---- Drops and the outline -----------------------------------------------------------------------

void InputBarView::startAttachmentDrag(QWidget *chip, std::unique_ptr<QMimeData> data)
{
    // The caller's hook takes over ownership of the data and the whole drag.
    if (m_services.startDrag)
        return m_services.startDrag(chip, std::move(data));
    // Owned by the bar, which outlives a rebuild of the chips during the drag; only a
    // copy is offered, so a drop never moves the user's file away.
    auto *drag = new QDrag(this);
    // QDrag takes ownership of the data, hence release().
    drag->setMimeData(data.release());
    // The picture is taken before exec(), which runs an event loop in which the chip may be
    // rebuilt; the chip must not be used after that line.
    drag->setPixmap(chip->grab());
    drag->exec(Qt::CopyAction);
}

void InputBarView::dragEnterEvent(QDragEnterEvent *event)
{
    // Without an accepted enter event Qt sends this widget no drop, so plain text dragged over the
    // bar is not taken here.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    m_dragOver = true;
    update();
}

void InputBarView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dragOver = false;
    update();
}

void InputBarView::dropEvent(QDropEvent *event)
{
    m_dragOver = false;
    update();
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    // Remembers the logic bound at the drop: the files reach that tab even if the user selects
    // another while they are read, and are discarded if that tab is closed meanwhile.
    QPointer<InputBarLogic> logic = m_logic;
    for (const QUrl &url : urls) {
        // Links to web pages also arrive as URLs; they have no local path to read and are skipped
        // one by one, without giving up the rest of the drop.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Each file is read off the GUI thread and added there when it is ready.
        auto *watcher = new QFutureWatcher<std::optional<FileAttachment>>(this);
        // The files are read independently, so they are added in the order they finish, which may
        // differ from the order in the drop.
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, logic] {
            watcher->deleteLater();
            // An empty result means the file could not be read as an attachment, and nothing is
            // added.
            if (logic && watcher->result())
                logic->addDropped(*watcher->result());
        });
        // The extractor is fetched here on the GUI thread and handed over by value, so the worker
        // touches neither the view nor the logic.
        watcher->setFuture(QtConcurrent::run([read = m_logic->extractor(), path] { return read(path); }));
    }
}

void InputBarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel on each side so that the outline falls inside the container's area:
    // 400 by 80 at (8, 100) becomes 399 by 79 at (8.5, 100.5).
    const QRectF box = QRectF(m_container->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(OrvTheme::surface());
    if (m_focused)
        p.setPen(QPen(withAlpha(OrvTheme::accent(), 0.35), 1.5));
    else
        p.setPen(QPen(withAlpha(OrvTheme::border(), 0.5), 0.5));
    paintInRowBands(p, box, [&] { p.drawRoundedRect(box, 12, 12); });
    if (m_dragOver) {
        QPen dash(withAlpha(OrvTheme::accent(), 0.5), 2);
        // Dash lengths are counted in pen widths: with a pen of 2 this means dashes of 6 pixels
        // and gaps of 3.
        dash.setDashPattern({3, 1.5});
        p.setPen(dash);
        // The box is already filled; a second fill would paint over the outline drawn before.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 12, 12);
    }
}

} // namespace orv

#include "moc_InputBarView.cpp"
