/*
 * Lays out the clipboard panel and redraws it from ClipboardPanelLogic. Clicks and typing change
 * the logic first and then call the matching refresh function; changes in the stores or the
 * settings arrive as signals and are gathered into one queued refresh. That refresh picks the
 * page, then rebuilds the list and the detail column. The list is replaced as a whole each time,
 * but only part of its rows get widgets: appendRows makes more as the user scrolls, and d->built
 * counts those that exist.
 */
#include "ui/palette/ClipboardPanelView.h"

#include "config/ClipboardSettings.h"
#include "config/ConfigStore.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/SnippetStore.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orv {

namespace {

// The format is fixed to plain text before the text is set, because a QLabel otherwise guesses:
// copied markup such as "<b>x</b>" would be drawn in bold and not shown as it was copied.
QLabel *plainLabel(const QString &text, qreal points, const QColor &color, QWidget *parent,
                   QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(scaledFont(label->font(), points, weight));
    OrvTheme::setTextColor(label, color);
    return label;
}

// One row of the list: the whole padded rectangle takes the click; a chosen row is
// filled with the accent at 12 %.
class PanelRow : public QWidget {
public:
    // Both functions are called without a test, so neither may be empty. Whether the row is chosen
    // is fixed here; a change of choice needs a new row.
    PanelRow(bool chosen, std::function<void()> onClick, std::function<void(QPoint)> onMenu, QWidget *parent)
        : QWidget(parent), m_chosen(chosen), m_onClick(std::move(onClick)), m_onMenu(std::move(onMenu))
    {
        setCursor(Qt::PointingHandCursor);
        setContextMenuPolicy(Qt::CustomContextMenu);
        // The signal gives a position inside the row, while a popup menu is placed in screen
        // coordinates.
        connect(this, &QWidget::customContextMenuRequested, this, [this](QPoint pos) { m_onMenu(mapToGlobal(pos)); });
    }

protected:
    // Acts on release and only inside the row. Qt sends the release to the widget that was pressed
    // even when the pointer has left it, so dragging away before letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_chosen)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, withAlpha(OrvTheme::accent(), 0.12));
    }

private:
    bool m_chosen;
    std::function<void()> m_onClick;
    std::function<void(QPoint)> m_onMenu;
};

} // namespace

// Everything the panel keeps between calls. The services hold references to the stores, so the
// stores must outlive the panel. The widget pointers own nothing: Qt deletes the widgets through
// their parents.
struct ClipboardPanelView::Private {
    ClipboardPanelLogic logic;
    ClipboardPanelLogic::Services services;
    std::function<void()> onClose;

    QButtonGroup *sections = nullptr;
    QLineEdit *search = nullptr;
    QPushButton *pause = nullptr;
    QStackedWidget *body = nullptr;
    QWidget *notice = nullptr;
    QLabel *noticeText = nullptr;
    QWidget *unavailable = nullptr;
    QWidget *columns = nullptr;
    QScrollArea *listScroll = nullptr;
    // The rows of the shown section; their widgets are made a batch at a time as the list
    // scrolls, so a full history costs a screenful.
    QList<ClipboardEntry> historyRows;
    // Just one of the two row lists is filled at a time; refreshList clears both and loads that of
    // the current section.
    QList<Snippet> snippetRows;
    QWidget *list = nullptr;
    // The last item of this layout is a stretch, and appendRows counts on it when it inserts rows.
    QVBoxLayout *listColumn = nullptr;
    // The number of rows that have widgets. It is also the index of the next row to make, and it
    // tells refreshList how many to make again. Setting it to 0 before a refresh starts the list
    // over with one batch.
    qsizetype built = 0;
    QStackedWidget *detail = nullptr;
    QLabel *transformLabel = nullptr;
    QPlainTextEdit *text = nullptr;
    QPushButton *original = nullptr;
    QLineEdit *snippetTitle = nullptr;
    bool refreshQueued = false;

    // The logic gets a copy of the services before they are moved into the member. Members are
    // initialised in the order of their declaration, so `logic` must stay declared ahead of
    // `services`; the other way round it would copy an object already moved from.
    Private(ClipboardPanelLogic::Services s, std::function<void()> close)
        : logic(s), services(std::move(s)), onClose(std::move(close))
    {
    }
};

ClipboardPanelView::ClipboardPanelView(ClipboardPanelLogic::Services services, std::function<void()> onClose,
                                       QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>(std::move(services), std::move(onClose)))
{
    using Logic = ClipboardPanelLogic;
    setObjectName(QStringLiteral("clipboardPanel"));
    setMinimumSize(760, 440);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(10);
    auto *segments = new QWidget(this);
    segments->setFixedWidth(260);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    d->sections = new QButtonGroup(this);
    for (Logic::Section section : {Logic::Section::history, Logic::Section::snippets}) {
        auto *button = new QPushButton(Logic::sectionLabel(section), segments);
        button->setCheckable(true);
        button->setChecked(section == Logic::Section::history);
        button->setObjectName(section == Logic::Section::history ? QStringLiteral("sectionHistory")
                                                                 : QStringLiteral("sectionSnippets"));
        // The section's number serves as the button's id: the click handler turns it back into a
        // section, and refresh finds the button by it.
        d->sections->addButton(button, int(section));
        segmentRow->addWidget(button, 1);
    }
    // Emitted for clicks by the user and not for setChecked, so refresh can mark the button
    // without starting itself again.
    connect(d->sections, &QButtonGroup::idClicked, this, [this](int id) {
        d->logic.setSection(Logic::Section(id));
        // Another section is another list, so the number of rows built for the old one no longer
        // counts.
        d->built = 0;
        refresh();
    });
    header->addWidget(segments);
    d->search = new QLineEdit(this);
    d->search->setObjectName(QStringLiteral("clipboardSearch"));
    d->search->setPlaceholderText(QStringLiteral("Buscar"));
    d->search->setFixedWidth(200);
    // A new query starts again with one batch. Only the list is redrawn; the chosen text stays in
    // the detail column even if its row no longer matches.
    connect(d->search, &QLineEdit::textChanged, this, [this](const QString &query) {
        d->logic.setQuery(query);
        d->built = 0;
        refreshList();
    });
    header->addWidget(d->search);
    d->pause = new QPushButton(this);
    d->pause->setObjectName(QStringLiteral("clipboardPause"));
    d->pause->setFont(scaledFont(d->pause->font(), 11));
    // Nothing is redrawn here: the store's pausedChanged signal leads to the queued refresh, which
    // changes the caption.
    connect(d->pause, &QPushButton::clicked, this, [this] { d->logic.togglePause(); });
    header->addWidget(d->pause);
    header->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("clipboardClose"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (d->onClose)
            d->onClose();
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while the focus is on the panel or on anything inside it, such as the search
    // field, but not elsewhere in the same window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // The key goes through the button's click, so both ways of closing run the same code.
    connect(escape, &QShortcut::activated, close, &QPushButton::click);
    header->addWidget(close);
    outer->addLayout(header);
    outer->addWidget(dividerLine(Qt::Horizontal, this));

    d->body = new QStackedWidget(this);
    outer->addWidget(d->body, 1);

    // The opt-in notice.
    d->notice = new QWidget(d->body);
    d->notice->setObjectName(QStringLiteral("clipboardOptIn"));
    {
        auto *column = new QVBoxLayout(d->notice);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(10);
        column->addStretch(1);
        auto *icon = new QLabel(d->notice);
        icon->setPixmap(symbolPixmap(QStringLiteral("doc.on.clipboard"), 28, OrvTheme::accent(), devicePixelRatioF()));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addWidget(plainLabel(QStringLiteral("O histórico de clipboard está desligado"), 13,
                                     OrvTheme::textPrimary(), d->notice, QFont::DemiBold),
                          0, Qt::AlignHCenter);
        // Left empty here, because the sentence contains the retention hours, which can change;
        // refresh sets it whenever the notice is shown.
        d->noticeText = plainLabel(QString(), 11, OrvTheme::textSecondary(), d->notice);
        d->noticeText->setWordWrap(true);
        d->noticeText->setAlignment(Qt::AlignHCenter);
        d->noticeText->setFixedWidth(420);
        column->addWidget(d->noticeText, 0, Qt::AlignHCenter);
        auto *turnOn = new QPushButton(QStringLiteral("Ligar histórico"), d->notice);
        turnOn->setObjectName(QStringLiteral("clipboardTurnOn"));
        turnOn->setDefault(true);
        // The change of the setting comes back through the ConfigStore signal connected below, and
        // that refresh replaces the notice with the columns.
        connect(turnOn, &QPushButton::clicked, this, [this] { d->logic.turnRecordingOn(); });
        column->addWidget(turnOn, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    d->body->addWidget(d->notice);

    // Wayland: nothing to record.
    d->unavailable = new QWidget(d->body);
    d->unavailable->setObjectName(QStringLiteral("clipboardUnavailable"));
    {
        auto *column = new QVBoxLayout(d->unavailable);
        column->setContentsMargins(20, 20, 20, 20);
        column->addStretch(1);
        column->addWidget(plainLabel(QStringLiteral("Histórico de clipboard indisponível nesta sessão"), 13,
                                     OrvTheme::textPrimary(), d->unavailable, QFont::DemiBold),
                          0, Qt::AlignHCenter);
        auto *why = plainLabel(QStringLiteral("Em sessões Wayland, o sistema só entrega o clipboard ao app em primeiro "
                                              "plano. Os trechos salvos continuam disponíveis."),
                               11, OrvTheme::textSecondary(), d->unavailable);
        why->setWordWrap(true);
        why->setAlignment(Qt::AlignHCenter);
        why->setFixedWidth(420);
        column->addWidget(why, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    d->body->addWidget(d->unavailable);

    // The two columns.
    d->columns = new QWidget(d->body);
    d->columns->setObjectName(QStringLiteral("clipboardColumns"));
    auto *row = new QHBoxLayout(d->columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    d->listScroll = new QScrollArea(d->columns);
    d->listScroll->setObjectName(QStringLiteral("clipboardList"));
    d->listScroll->setFixedWidth(300);
    // The list takes the width of the viewport, so the previews wrap inside it and need no
    // horizontal scrolling.
    d->listScroll->setWidgetResizable(true);
    d->listScroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the viewport's width the same, so rows do not wrap
    // differently once the list grows past one screen.
    d->listScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d->listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(d->listScroll);
    // Makes the next batch shortly before the end is reached. With a maximum of 1500, any value
    // from 1300 on asks for more; the added rows then raise the maximum. Once all rows have
    // widgets, appendRows adds none.
    connect(d->listScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= d->listScroll->verticalScrollBar()->maximum() - 200)
            appendRows(kRowBatch);
    });
    row->addWidget(dividerLine(Qt::Vertical, d->columns));

    // The order in which the pages are added matters: refreshDetail picks them by number, 0 for
    // the placeholder and 1 for the chosen text.
    d->detail = new QStackedWidget(d->columns);
    auto *placeholder = plainLabel(QStringLiteral("Escolha um item para ver o conteúdo e as ações."), 11,
                                   OrvTheme::textSecondary(), d->detail);
    placeholder->setObjectName(QStringLiteral("clipboardPlaceholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    d->detail->addWidget(placeholder);
    auto *chosen = new QWidget(d->detail);
    auto *detailColumn = new QVBoxLayout(chosen);
    detailColumn->setContentsMargins(10, 10, 10, 10);
    detailColumn->setSpacing(8);
    d->transformLabel = plainLabel(QString(), 10, OrvTheme::accent(), chosen, QFont::Medium);
    d->transformLabel->setObjectName(QStringLiteral("clipboardTransformLabel"));
    detailColumn->addWidget(d->transformLabel);
    d->text = new QPlainTextEdit(chosen);
    d->text->setObjectName(QStringLiteral("clipboardDetailText"));
    d->text->setReadOnly(true);
    // Text can be selected with the mouse or the keyboard, so a part of it can be copied by hand
    // although the field is read-only.
    d->text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    d->text->setFont(mono);
    d->text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detailColumn->addWidget(d->text, 1);
    auto *transforms = new QHBoxLayout;
    transforms->setSpacing(6);
    // The label is captured by value, since the list it comes from is a temporary that is gone
    // after the loop. It is both the caption and the key that applyTransform looks for.
    for (const QString &label : Logic::transformLabels()) {
        auto *button = new QPushButton(label, chosen);
        button->setFont(scaledFont(button->font(), 11));
        connect(button, &QPushButton::clicked, this, [this, label] {
            d->logic.applyTransform(label);
            refreshDetail();
        });
        transforms->addWidget(button);
    }
    d->original = new QPushButton(QStringLiteral("Original"), chosen);
    d->original->setFont(scaledFont(d->original->font(), 11));
    connect(d->original, &QPushButton::clicked, this, [this] {
        d->logic.showOriginal();
        // Only the detail column depends on the transform, so the list with its rows and scroll
        // position is left alone.
        refreshDetail();
    });
    transforms->addWidget(d->original);
    transforms->addStretch(1);
    detailColumn->addLayout(transforms);
    auto *actions = new QHBoxLayout;
    auto *copy = new QPushButton(QStringLiteral("Copiar resultado"), chosen);
    copy->setObjectName(QStringLiteral("clipboardCopyResult"));
    copy->setDefault(true);
    connect(copy, &QPushButton::clicked, this, [this] { d->logic.copyResult(); });
    actions->addWidget(copy);
    d->snippetTitle = new QLineEdit(chosen);
    d->snippetTitle->setObjectName(QStringLiteral("clipboardSnippetTitle"));
    d->snippetTitle->setPlaceholderText(QStringLiteral("Título do trecho"));
    d->snippetTitle->setFixedWidth(180);
    // Uses textEdited, which reports typing only: when refreshDetail or the save button sets the
    // field from code, nothing is written back to the logic.
    connect(d->snippetTitle, &QLineEdit::textEdited, this,
            [this](const QString &title) { d->logic.setNewSnippetTitle(title); });
    actions->addWidget(d->snippetTitle);
    auto *save = new QPushButton(QStringLiteral("Salvar como trecho"), chosen);
    save->setObjectName(QStringLiteral("clipboardSaveSnippet"));
    connect(save, &QPushButton::clicked, this, [this] {
        (void)d->logic.saveShownAsSnippet();
        // The logic has already emptied its own title; the field is cleared to match, even when no
        // snippet came back.
        d->snippetTitle->clear();
    });
    actions->addWidget(save);
    actions->addStretch(1);
    detailColumn->addLayout(actions);
    d->detail->addWidget(chosen);
    row->addWidget(d->detail, 1);
    d->body->addWidget(d->columns);

    // Redrawn on every announced change; a burst of them makes one redraw.
    auto queueRefresh = [this] {
        // If three signals arrive before the event loop runs again, the first one queues a refresh
        // and the other two return here.
        if (d->refreshQueued)
            return;
        d->refreshQueued = true;
        // The call is posted with the panel as its context, so Qt drops it if the panel is
        // destroyed before it runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the redraw, so a change announced while refresh runs queues
                // another one and is not lost.
                d->refreshQueued = false;
                refresh();
            },
            Qt::QueuedConnection);
    };
    connect(&d->services.clipboard, &ClipboardHistoryStore::entriesChanged, this, queueRefresh);
    connect(&d->services.clipboard, &ClipboardHistoryStore::pausedChanged, this, queueRefresh);
    connect(&d->services.snippets, &SnippetStore::snippetsChanged, this, queueRefresh);
    // The store announces changes to other keys too. These two are the ones that the refresh
    // depends on: one decides between the notice and the columns, the other gives the hours in the
    // notice.
    connect(&d->services.config, &ConfigStore::changed, this, [queueRefresh](const QString &key) {
        if (Settings::clipboardHistoryEnabled.is(key) || Settings::clipboardRetentionHours.is(key))
            queueRefresh();
    });
    // The first draw is made directly, so the panel is complete when the constructor returns.
    refresh();
}

// Defined here, where Private is a complete type, because the std::unique_ptr has to delete it.
ClipboardPanelView::~ClipboardPanelView() = default;

ClipboardPanelLogic &ClipboardPanelView::logic()
{
    return d->logic;
}

// Brings the whole panel in line with the logic. It never changes the logic, so it can run at any
// time and as often as needed.
void ClipboardPanelView::refresh()
{
    using Logic = ClipboardPanelLogic;
    // The section can also be set through logic(), without a click, so the checked button is
    // derived from it each time.
    if (auto *button = d->sections->button(int(d->logic.section())))
        button->setChecked(true);
    d->pause->setVisible(d->logic.showsPauseButton());
    d->pause->setText(d->logic.pauseButtonText());
    switch (d->logic.body()) {
    case Logic::Body::optInNotice:
        d->noticeText->setText(d->logic.optInText());
        // An aligned label gets no height-for-width from its layout: give it all its lines.
        d->noticeText->setMinimumHeight(d->noticeText->heightForWidth(d->noticeText->width()));
        d->body->setCurrentWidget(d->notice);
        break;
    case Logic::Body::unavailable: d->body->setCurrentWidget(d->unavailable); break;
    case Logic::Body::columns: d->body->setCurrentWidget(d->columns); break;
    }
    refreshList();
    refreshDetail();
}

// Loads the rows again and puts a new list widget in place of the old one, keeping the scroll
// position. The new list is filled before it is swapped in.
void ClipboardPanelView::refreshList()
{
    using Logic = ClipboardPanelLogic;
    // At least one batch, or as many rows as were built before. Without the second part, a refresh
    // after scrolling down would leave too short a list to return to the same position.
    const qsizetype wanted = std::max(kRowBatch, d->built);
    d->historyRows.clear();
    d->snippetRows.clear();
    if (d->logic.section() == Logic::Section::history)
        d->historyRows = d->logic.historyRows();
    else
        d->snippetRows = d->logic.snippetRows();
    // Made without a parent; the scroll area becomes its owner in setWidget below.
    d->list = new QWidget;
    d->listColumn = new QVBoxLayout(d->list);
    d->listColumn->setContentsMargins(6, 6, 6, 6);
    d->listColumn->setSpacing(2);
    // Takes up the spare height, so a few rows stay at the top. It must be added before
    // appendRows, which inserts each row just ahead of it.
    d->listColumn->addStretch(1);
    // The new list has no rows yet. The old count was already used for `wanted`, so the order of
    // these steps matters.
    d->built = 0;
    appendRows(wanted);
    // Read before the old list is taken out, because the swap changes the scroll bar's range and
    // with it the value.
    const int scroll = d->listScroll->verticalScrollBar()->value();
    // Later: a row's click may be what asked for the new list.
    if (QWidget *old = d->listScroll->takeWidget()) {
        // Taking the widget out hands its ownership back, whereas setWidget would have deleted it
        // at once, together with the row whose mouse handler may still be running. Once hidden, it
        // waits for the event loop to delete it.
        old->hide();
        old->deleteLater();
    }
    d->listScroll->setWidget(d->list);
    // The scroll bar limits the value to its new range, so a shorter list ends up at its last
    // position.
    d->listScroll->verticalScrollBar()->setValue(scroll);
}

// Makes widgets for up to `count` more rows, starting at d->built. With 130 rows, 100 of them
// built and a count of 50, it makes rows 100 to 129; a further call finds start and end equal and
// adds nothing. It reads the lists saved by refreshList and does not search again, so the indexes
// stay valid between batches.
void ClipboardPanelView::appendRows(qsizetype count)
{
    using Logic = ClipboardPanelLogic;
    const bool history = d->logic.section() == Logic::Section::history;
    const qsizetype total = history ? d->historyRows.size() : d->snippetRows.size();
    const qsizetype end = std::min(total, d->built + count);
    // Wraps the content of either kind of row in a clickable PanelRow and puts it at the end of
    // the list. The text is captured by value, because a click replaces the saved lists while the
    // handler is still using it.
    auto addRow = [&](bool chosen, const QString &text, QWidget *content, std::function<void(QPoint)> menu) {
        auto *row = new PanelRow(
            chosen,
            [this, text] {
                d->logic.choose(text);
                // The accent is fixed when a row is made, so moving it from the old choice to the
                // new one takes a new list.
                refreshList();
                refreshDetail();
            },
            std::move(menu), d->list);
        row->setObjectName(QStringLiteral("clipboardRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(6);
        layout->addWidget(content, 1);
        // With only the stretch in the layout the count is 1 and the first row goes to index 0;
        // the second then goes to index 1, after the first.
        d->listColumn->insertWidget(d->listColumn->count() - 1, row); // before the stretch
    };
    for (qsizetype i = d->built; i < end; ++i) {
        if (history) {
            // A reference into the saved list, good only during this pass. The menu function below
            // takes its own copy, since a later refresh clears the list.
            const ClipboardEntry &entry = d->historyRows.at(i);
            // Has no parent yet; adding it to the row's layout in addRow makes it a child of the
            // row.
            auto *content = new QWidget;
            auto *line = new QHBoxLayout(content);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto *icon = new QLabel(content);
            icon->setPixmap(entry.isPinned ? symbolPixmap(QStringLiteral("pin.fill"), 10, OrvTheme::orange(),
                                                          devicePixelRatioF())
                                           : symbolPixmap(QStringLiteral("doc.on.clipboard"), 10,
                                                          OrvTheme::textSecondary(), devicePixelRatioF()));
            icon->setObjectName(entry.isPinned ? QStringLiteral("pinnedMark") : QStringLiteral("entryMark"));
            line->addWidget(icon, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            auto *preview = plainLabel(Logic::historyPreview(entry.text), 11, OrvTheme::textPrimary(), content);
            preview->setObjectName(QStringLiteral("rowPreview"));
            preview->setWordWrap(true);
            // Room for two lines of text and 2 pixels more: a line spacing of 15 gives 32. Longer
            // previews are clipped there, so one entry cannot fill the list.
            preview->setMaximumHeight(2 * preview->fontMetrics().lineSpacing() + 2);
            texts->addWidget(preview);
            auto *meta = plainLabel(Logic::metaLine(entry), 9, OrvTheme::textSecondary(), content);
            meta->setObjectName(QStringLiteral("rowMeta"));
            texts->addWidget(meta);
            line->addLayout(texts, 1);
            addRow(d->logic.isChosen(entry.text), entry.text, content,
                   [this, copy = entry](QPoint at) { showRowMenu(at, &copy, nullptr); });
        } else {
            const Snippet &snippet = d->snippetRows.at(i);
            auto *content = new QWidget;
            auto *texts = new QVBoxLayout(content);
            texts->setContentsMargins(0, 0, 0, 0);
            texts->setSpacing(1);
            auto *title = plainLabel(snippet.title, 11, OrvTheme::textPrimary(), content, QFont::Medium);
            title->setObjectName(QStringLiteral("rowTitle"));
            title->setWordWrap(true);
            texts->addWidget(title);
            auto *preview = plainLabel(Logic::snippetPreview(snippet.body), 10, OrvTheme::textSecondary(), content);
            preview->setObjectName(QStringLiteral("rowPreview"));
            preview->setWordWrap(true);
            preview->setMaximumHeight(2 * preview->fontMetrics().lineSpacing() + 2);
            texts->addWidget(preview);
            // A snippet counts as chosen by its body, not by its title, so a history entry and a
            // snippet with the same text are both drawn as chosen in their own sections.
            addRow(d->logic.isChosen(snippet.body), snippet.body, content,
                   [this, copy = snippet](QPoint at) { showRowMenu(at, nullptr, &copy); });
        }
    }
    // The next batch starts here. The value never exceeds the number of rows, as `end` is limited
    // to the total.
    d->built = end;
}

// Shows the placeholder while no text is chosen. Otherwise it fills the detail column, touching
// the two text fields only where they differ from the logic.
void ClipboardPanelView::refreshDetail()
{
    if (d->logic.selectedText().isEmpty()) {
        d->detail->setCurrentIndex(0);
        return;
    }
    d->detail->setCurrentIndex(1);
    const auto label = d->logic.transformLabel();
    d->transformLabel->setVisible(label.has_value());
    d->transformLabel->setText(label.value_or(QString()));
    // Setting the text would reset the selection, the cursor and the scroll position. Since this
    // runs after every announced change, text that is still the same is left alone.
    if (d->text->toPlainText() != d->logic.shownText())
        d->text->setPlainText(d->logic.shownText());
    d->original->setVisible(d->logic.transformed().has_value());
    // The same care for the title: setting it again would move the cursor to the end while the
    // user is typing in the middle.
    if (d->snippetTitle->text() != d->logic.newSnippetTitle())
        d->snippetTitle->setText(d->logic.newSnippetTitle());
}

// Exactly one of the two pointers is set by the callers, and it decides which actions appear. The
// pointers are used during this call only; what the actions need later is copied, because they run
// after the function has returned.
void ClipboardPanelView::showRowMenu(const QPoint &globalPos, const ClipboardEntry *entry, const Snippet *snippet)
{
    // Not on the stack: the panel can close and go while the menu is open.
    auto *menu = new QMenu(this);
    // The panel is the parent, but it may live for long. Without this attribute each right click
    // would leave another closed menu behind until the panel goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (entry) {
        const ClipboardEntry e = *entry;
        ClipboardHistoryStore &store = d->services.clipboard;
        // The action names the entry by its id and not by its row, so a list rebuilt while the
        // menu is open does not make it act on a different entry. The panel is the context object,
        // so the action does nothing after the panel is gone.
        menu->addAction(QStringLiteral("Copiar"), this, [&store, id = e.id] { store.copyToClipboard(id); });
        menu->addAction(e.isPinned ? QStringLiteral("Desafixar") : QStringLiteral("Fixar"), this,
                       [&store, id = e.id] { store.togglePin(id); });
        // Saves from the copy of the entry made above, so the text does not depend on the entry
        // still being in the history.
        menu->addAction(QStringLiteral("Salvar como trecho"), this, [this, e] { (void)d->logic.saveEntryAsSnippet(e); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Remover"), this, [&store, id = e.id] { store.remove(id); });
    } else if (snippet) {
        SnippetStore &store = d->services.snippets;
        const QUuid id = snippet->id;
        menu->addAction(QStringLiteral("Copiar"), this, [&store, id] { store.copyToClipboard(id); });
        menu->addAction(QStringLiteral("Remover"), this, [&store, id] { store.remove(id); });
    }
    // Returns at once, unlike exec, so no code of this panel is left waiting below an open menu.
    menu->popup(globalPos);
}

} // namespace orv

#include "moc_ClipboardPanelView.cpp"
