/*
 * Shows the execution log as a list of sessions and the chosen session's steps as cards, and can
 * undo a step. A change in the log queues reload(), which refills both row models; the delegates
 * paint from those rows. m_selected, m_filter and m_expanded hold what the user chose, and a
 * method that changes one must reload for it to show. An open card's lower part is a real widget,
 * held by the list as a persistent editor, and its height feeds back into the card's size. Clicks
 * are caught in eventFilter() and carried out on a later turn of the event loop.
 */
#include "ui/agent/ExecutionTimelineView.h"

#include "ui/agent/AgentPlanChecklistLogic.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/agent/ExecutionTimelineModels.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;
namespace P = orv::AgentRunPresentation;

namespace orv {

namespace {

// Sets the order of the filter buttons. Each value, cast to int, is also its button's id, which
// setFilter() uses to find the button again.
constexpr P::TimelineFilter kFilters[] = {P::TimelineFilter::all, P::TimelineFilter::completed,
                                          P::TimelineFilter::failed, P::TimelineFilter::dryRun,
                                          P::TimelineFilter::rollbackable};
// Used both as the list's spacing and in the step delegate's sizeHint(), which takes it off the
// width twice; the two must agree or the cards no longer fit the viewport.
constexpr int kCardSpacing = 6;
constexpr int kCardPadding = 12;

QLabel *smallLabel(const QString &text, const QColor &color, QWidget *parent, QFont::Weight weight = QFont::Normal,
                   bool monospaced = false)
{
    auto *label = plainLabel(text, parent);
    setFontSize(label, 11, weight, monospaced);
    OrvTheme::setTextColor(label, color);
    return label;
}

// Scales a size meant for a 13-point base to the font in use: with a 10-point base, 11 becomes 10
// * 11 / 13, about 8.5. A font set in pixels reports a point size of -1, and then the given size
// is used unscaled.
QFont pointFont(const QFont &base, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * points / 13.0 : points);
    font.setWeight(weight);
    return font;
}

QListView *rowList(const QString &name, QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row heights depend on the viewport's width. A bar that came and went as cards open would
    // change that width, and with it the wrapping of the text.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // An open card can be taller than the viewport; scrolling by whole rows would jump over its
    // lower part.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The chosen session lives in m_selected and is painted by the delegate, so the view's own
    // selection stays off.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(false);
    // Without tracking, move events arrive only while a button is held, and eventFilter() needs
    // them to repaint the row under the pointer.
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    list->viewport()->setCursor(Qt::PointingHandCursor);
    // The rows sit on the column's own background, as the cards always did.
    QPalette p = list->palette();
    p.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    list->setPalette(p);
    list->viewport()->setPalette(p);
    return list;
}

// What an open card shows below its header; it tells the list when its height changed.
class StepDetails final : public QWidget {
public:
    // Takes everything it shows from the step at construction and has no way to refresh. When a
    // step changes, reloadSteps() closes this widget and syncDetails() opens a new one.
    StepDetails(const ExecutionStep &step, std::function<void()> resized, QWidget *parent)
        : QWidget(parent), m_resized(std::move(resized))
    {
        setObjectName(u"timelineDetails"_s);
        setAutoFillBackground(false);
        auto *d = new QVBoxLayout(this);
        d->setContentsMargins(kCardPadding, 10, kCardPadding, 10);
        d->setSpacing(8);
        // Adds a caption with its value below it, cut after eight lines so that a long output
        // cannot make the card grow without limit.
        const auto field = [&](const QString &caption, const QString &value, bool monospaced, const QColor &color) {
            auto *column = new QVBoxLayout;
            column->setSpacing(3);
            column->addWidget(smallLabel(caption, OrvTheme::textSecondary(), this, QFont::DemiBold));
            auto *text = new ElidedLabel(value, Qt::ElideRight, 8, this);
            setFontSize(text, 11, QFont::Normal, monospaced);
            OrvTheme::setTextColor(text, color);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(text);
            d->addLayout(column);
        };
        if (!step.detail.isEmpty())
            field(u"Razão"_s, step.detail, false, OrvTheme::textPrimary());
        // A step that never ran says why, beside the plan's own reason for it.
        if (const auto why = AgentPlanChecklistLogic::rowNote(step))
            field(u"Por que não foi executado"_s, *why, false, OrvTheme::textPrimary());
        if (!step.affectedPaths.isEmpty()) {
            auto *column = new QVBoxLayout;
            column->setSpacing(3);
            column->addWidget(smallLabel(u"Caminhos afetados"_s, OrvTheme::textSecondary(), this, QFont::DemiBold));
            for (const QString &path : step.affectedPaths) {
                auto *line = new ElidedLabel(path, Qt::ElideLeft, 1, this);
                setFontSize(line, 11, QFont::Normal, true);
                line->setTextInteractionFlags(Qt::TextSelectableByMouse);
                column->addWidget(line);
            }
            d->addLayout(column);
        }
        if (!step.output.isEmpty())
            field(u"Saída"_s, step.output, true, OrvTheme::textPrimary());
        if (step.errorMessage && !step.errorMessage->isEmpty())
            field(u"Erro"_s, *step.errorMessage, false, OrvTheme::red());
        // The relative time is worked out once, when the card opens, and stays as it is until the
        // details are built again.
        if (step.rolledBackAt) {
            auto *reverted = new QHBoxLayout;
            reverted->addWidget(symbolLabel(u"arrow.uturn.backward.circle.fill"_s, namedColor(u"purple"_s), 11, this));
            reverted->addWidget(smallLabel(u"Revertido em "_s +
                                               P::relativeTime(*step.rolledBackAt, QDateTime::currentDateTimeUtc()),
                                           namedColor(u"purple"_s), this));
            reverted->addStretch();
            d->addLayout(reverted);
        }
        auto *copyRow = new QHBoxLayout;
        copyRow->addStretch();
        auto *copy = textButton(u"doc.on.doc"_s, u"Copiar detalhes"_s, OrvTheme::textSecondary(), this);
        copy->setObjectName(u"timelineCopy"_s);
        // The lambda keeps its own copy of the step, because the reference passed in belongs to a
        // model row that may be replaced before the click.
        connect(copy, &QToolButton::clicked, this, [step] { copyPlainText(P::copiedStepDetails(step)); });
        copyRow->addWidget(copy);
        d->addLayout(copyRow);
    }

    int wantedHeight() const { return sizeHint().height(); }

protected:
    bool event(QEvent *event) override
    {
        // The base class goes first, so that the height is read after it has dealt with the layout
        // request.
        const bool handled = QWidget::event(event);
        // The labels fit their text to the width they got: the card follows their height.
        if (event->type() == QEvent::LayoutRequest && wantedHeight() != m_reported) {
            // Remembering the height reported last ends the loop: the list lays out again and may
            // cause another layout request, but an unchanged height is not reported twice.
            m_reported = wantedHeight();
            // Waits for the next turn so that the list is not laid out again from within this
            // widget's own layout event. Tying the timer to this widget drops the call if the card
            // closes first.
            if (m_resized)
                QTimer::singleShot(0, this, m_resized);
        }
        return handled;
    }

private:
    std::function<void()> m_resized;
    // No height can equal -1, so the first layout request is reported whatever the height is.
    int m_reported = -1;
};

// The parts of one card, in the coordinates of the rectangle given to layout(). A null revert
// means that the step cannot be rolled back, and a null details means that the card is closed; the
// painting, sizing and click code test for this.
struct StepCardLayout {
    QRect card;
    QRect header;
    QRect kindIcon;
    QRect title;
    QRect meta;
    QRect revert;
    QRect chevron;
    QRect details;
};

QFont titleFont(const QFont &base)
{
    return pointFont(base, 13, QFont::Medium);
}

QFont metaFont(const QFont &base, QFont::Weight weight = QFont::Normal)
{
    return pointFont(base, 11, weight);
}

// The text's width plus a 12-pixel icon, a 4-pixel gap and 8 pixels of padding at each side.
// paint() places the icon and text by the same numbers, so change both together.
int revertWidth(const QFont &base)
{
    return QFontMetrics(metaFont(base)).horizontalAdvance(u"Reverter"_s) + 12 + 4 + 16;
}

} // namespace

// ---- The session rows -------------------------------------------------------------------

class ExecutionTimelineView::SessionDelegate final : public QStyledItemDelegate {
public:
    SessionDelegate(ExecutionTimelineView &view, QListView &list) : QStyledItemDelegate(&list), m_view(view), m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Leaves out the 12-pixel margins at both sides, as paint() does; with different widths
        // the title could wrap to more lines than the row has room for.
        const int width = m_list.viewport()->width() - 24;
        const QString title = ElidedLabel::fitted(index.data().toString(), titleFont(m_list.font()), width,
                                                  Qt::ElideRight, 2);
        // The box is 1 << 20 pixels high, in effect without limit, so only the width shapes the
        // result. The wrap flag has to match the one used in paint().
        const int titleHeight =
            QFontMetrics(titleFont(m_list.font())).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWrapAnywhere, title).height();
        // From the top: margin 8, the title of one or two lines, gap 4, the line with time and
        // step count, margin 8.
        return {m_list.viewport()->width(), 8 + titleHeight + 4 + QFontMetrics(metaFont(m_list.font())).height() + 8};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TimelineSessionRow &row = m_view.m_sessionRows->rowAt(index.row());
        // With no session chosen m_selected is empty, which compares unequal to any id, so no row
        // is marked.
        const bool selected = m_view.m_selected == row.sessionId;
        painter->save();
        if (selected) {
            painter->fillRect(option.rect, OrvTheme::accentDim());
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), OrvTheme::accent());
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(option.rect, OrvTheme::surfaceHover());
        }
        const QRect text = option.rect.adjusted(12, 8, -12, -8);
        const QFont title = titleFont(m_list.font());
        const QString fitted = ElidedLabel::fitted(index.data().toString(), title, text.width(), Qt::ElideRight, 2);
        painter->setFont(title);
        painter->setPen(OrvTheme::textPrimary());
        // Measures the title as drawn, so that the second line follows a title of one line or two.
        // bottom() is the last pixel inside the box: with 30 there, the next line starts at 35 and
        // leaves the 4 pixels that sizeHint() counted.
        const QRect titleBox = painter->boundingRect(text, Qt::TextWrapAnywhere, fitted);
        painter->drawText(text, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, fitted);
        painter->setFont(metaFont(m_list.font()));
        painter->setPen(OrvTheme::textSecondary());
        painter->drawText(QRect(text.left(), titleBox.bottom() + 5, text.width(), text.bottom() - titleBox.bottom()),
                          Qt::AlignLeft | Qt::AlignTop,
                          P::relativeTime(row.latest, QDateTime::currentDateTimeUtc()) + u" • "_s +
                              P::stepCountText(row.stepCount));
        painter->restore();
    }

private:
    ExecutionTimelineView &m_view;
    QListView &m_list;
};

// ---- The step cards ---------------------------------------------------------------------

class ExecutionTimelineView::StepDelegate final : public QStyledItemDelegate {
public:
    StepDelegate(ExecutionTimelineView &view, QListView &list) : QStyledItemDelegate(&list), m_view(view), m_list(list) {}

    // The single source of a card's geometry: painting, size, tooltips, clicks and the place of
    // the details widget all use it, so what is drawn and what reacts stay together. Only the
    // position and width of rect matter, apart from card, which is rect itself; that is why
    // sizeHint() can pass a height of 0.
    StepCardLayout layout(const QModelIndex &index, const QRect &rect) const
    {
        const TimelineStepRow &row = m_view.m_stepRows->rowAt(index.row());
        const QFont base = m_list.font();
        StepCardLayout l;
        l.card = rect;
        const int titleHeight = QFontMetrics(titleFont(base)).height();
        const int metaHeight = QFontMetrics(metaFont(base)).height();
        // With a title height of 16 and a meta height of 14, this gives 10 + 16 + 2 + 14 + 10 =
        // 52.
        l.header = QRect(rect.left(), rect.top(), rect.width(), 10 + titleHeight + 2 + metaHeight + 10);
        const int middle = l.header.center().y();
        l.kindIcon = QRect(rect.left() + kCardPadding + 3, middle - 8, 16, 16);
        l.chevron = QRect(rect.right() - kCardPadding - 10, middle - 5, 10, 10);
        // The last pixel still free for text; it moves left past the revert button when there is
        // one.
        int right = l.chevron.left() - 10;
        if (row.step.canRollback()) {
            const int width = revertWidth(base);
            // QRect's right edge is inclusive, hence the + 1: with right at 400 and a width of 80
            // the button runs from 321 to 400.
            l.revert = QRect(right - width + 1, middle - 12, width, 24);
            right = l.revert.left() - 10;
        }
        // The 16-pixel icon sits in a column of 22, with 3 pixels at each side, and a gap of 10
        // follows. Text therefore starts 12 + 22 + 10 = 44 pixels from the card's left edge.
        const int textLeft = l.kindIcon.left() - 3 + 22 + 10;
        l.title = QRect(textLeft, l.header.top() + 10, right - textLeft + 1, titleHeight);
        l.meta = QRect(textLeft, l.title.bottom() + 3, right - textLeft + 1, metaHeight);
        if (row.expanded) {
            // The cast relies on createEditor() being the one source of widgets in this list.
            // Before the widget exists the height is 0, but the width is not, so details is not
            // null and the card already counts as open.
            const auto *details = static_cast<const StepDetails *>(m_list.indexWidget(index));
            l.details = QRect(rect.left() + 1, l.header.bottom() + 2, rect.width() - 2,
                              details ? details->wantedHeight() : 0);
        }
        return l;
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int width = m_list.viewport()->width() - 2 * kCardSpacing;
        // The rectangle starts at 0, so the lowest bottom edge plus one is the height. A header of
        // 52 ends at 51 and gives 52; with details 100 high, which start at 53 and end at 152, the
        // card is 153.
        const StepCardLayout l = layout(index, QRect(0, 0, width, 0));
        const int bottom = l.details.isNull() ? l.header.bottom() : l.details.bottom();
        return {width, bottom + 1};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ExecutionStep &step = m_view.m_stepRows->rowAt(index.row()).step;
        const StepCardLayout l = layout(index, option.rect);
        const QFont base = m_list.font();
        // The pixmaps are made for the screen's pixel ratio so that the icons stay sharp on a
        // scaled display.
        const qreal dpr = m_list.devicePixelRatioF();
        const Look risk = P::riskLook(step.risk);
        const QColor riskColor = namedColor(risk.color);
        const QColor secondary = OrvTheme::textSecondary();

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(withAlpha(OrvTheme::border(), 0.4), 1));
        painter->setBrush(withAlpha(m_list.palette().color(QPalette::Button), 0.5));
        // The half-pixel inset centres the 1-pixel outline on whole pixels; with antialiasing it
        // would otherwise blur over two.
        painter->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Draws the line in the one row of pixels that layout() leaves between header and details.
        if (!l.details.isNull())
            painter->fillRect(QRect(l.card.left() + 1, l.header.bottom() + 1, l.card.width() - 2, 1), OrvTheme::border());

        painter->drawPixmap(l.kindIcon.topLeft(), symbolPixmap(iconName(step.kind), 16, riskColor, dpr));
        painter->setFont(titleFont(base));
        painter->setPen(OrvTheme::textPrimary());
        painter->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(titleFont(base)).elidedText(step.title, Qt::ElideRight, l.title.width()));

        // kind · status · risk [· dry-run], each in its colour.
        int x = l.meta.left();
        // x is the pen position that both lambdas move along. Text is limited to the room left,
        // while x advances by the full width: with 30 pixels left, a text of 50 is drawn in 30,
        // and the next text gets an empty box.
        const auto piece = [&](const QString &text, const QColor &color, QFont::Weight weight = QFont::Normal) {
            const QFont font = metaFont(base, weight);
            painter->setFont(font);
            painter->setPen(color);
            const int width = QFontMetrics(font).horizontalAdvance(text);
            painter->drawText(QRect(x, l.meta.top(), std::max(0, std::min(width, l.meta.right() - x + 1)), l.meta.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, text);
            x += width + 6;
        };
        const auto icon = [&](const QString &symbol, const QColor &color) {
            painter->drawPixmap(QPoint(x, l.meta.center().y() - 5), symbolPixmap(symbol, 10, color, dpr));
            x += 10 + 4;
        };
        piece(displayName(step.kind), secondary);
        piece(u"·"_s, secondary);
        const QColor statusColor = namedColor(colorName(step.status));
        icon(iconName(step.status), statusColor);
        piece(displayName(step.status), statusColor, QFont::Medium);
        piece(u"·"_s, secondary);
        icon(risk.symbol, riskColor);
        piece(risk.label, riskColor);
        if (step.dryRun)
            piece(u"· dry-run"_s, namedColor(u"purple"_s), QFont::DemiBold);

        if (!l.revert.isNull()) {
            // The pointer is read at paint time because the hover state covers the whole row, not
            // the button. It stays current because eventFilter() repaints the row on each mouse
            // move over it.
            const bool under = l.revert.contains(m_list.viewport()->mapFromGlobal(QCursor::pos()));
            painter->setPen(QPen(withAlpha(OrvTheme::border(), 0.8), 1));
            painter->setBrush(under ? OrvTheme::surfaceHover() : m_list.palette().color(QPalette::Button));
            painter->drawRoundedRect(QRectF(l.revert).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            const QPixmap undo = symbolPixmap(u"arrow.uturn.backward"_s, 12, OrvTheme::textPrimary(), dpr);
            painter->drawPixmap(QPoint(l.revert.left() + 8, l.revert.center().y() - 6), undo);
            painter->setFont(metaFont(base));
            painter->setPen(OrvTheme::textPrimary());
            painter->drawText(l.revert.adjusted(8 + 12 + 4, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, u"Reverter"_s);
        }
        painter->drawPixmap(l.chevron.topLeft(),
                            symbolPixmap(l.details.isNull() ? u"chevron.right"_s : u"chevron.down"_s, 10, secondary, dpr));
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The height callback runs later, from a timer, when rows may have moved or gone. The
        // persistent index follows its row, and the guarded pointer tells whether the list still
        // exists.
        const QPersistentModelIndex target(index);
        QPointer<QListView> list(&m_list);
        // createEditor() is const, but the signal has to be emitted on a non-const delegate.
        auto *delegate = const_cast<StepDelegate *>(this);
        return new StepDetails(m_view.m_stepRows->rowAt(index.row()).step,
                               [delegate, list, target] {
                                   if (list && target.isValid())
                                       Q_EMIT delegate->sizeHintChanged(target);
                               },
                               parent);
    }

    // The details widget got its step when it was made and edits nothing, so there is nothing to
    // load into it or to write back to the model.
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QRect rect = layout(index, option.rect).details;
        // Asks the widget itself for its height: the list may not have registered it yet while it
        // is being opened, and layout() would then give 0.
        rect.setHeight(static_cast<StepDetails *>(editor)->wantedHeight());
        editor->setGeometry(rect);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const ExecutionStep &step = m_view.m_stepRows->rowAt(index.row()).step;
        // Only the revert button has a tooltip. Its rectangle is null for a step that cannot be
        // rolled back, and a null rectangle contains no point.
        if (event->type() == QEvent::ToolTip && layout(index, option.rect).revert.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), step.rollback ? step.rollback->summary() : u"Reverter"_s, view);
            return true;
        }
        QToolTip::hideText();
        return true;
    }

private:
    ExecutionTimelineView &m_view;
    QListView &m_list;
};

// ---- The view ---------------------------------------------------------------------------

ExecutionTimelineView::ExecutionTimelineView(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"executionTimeline"_s);
    setMinimumSize(800, 500);
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    root->addWidget(split);

    // Left: the sessions.
    auto *left = new QWidget(split);
    left->setObjectName(u"timelineSessions"_s);
    left->setMinimumWidth(240);
    left->setMaximumWidth(360);
    left->setAutoFillBackground(true);
    QPalette lp = left->palette();
    lp.setColor(QPalette::Window, withAlpha(palette().color(QPalette::Button), 0.5));
    lp.setColor(QPalette::Base, lp.color(QPalette::Window));
    // Has to be set before rowList() is called with this parent, since that copies the Window
    // colour as it is at that moment.
    left->setPalette(lp);
    auto *l = new QVBoxLayout(left);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(12, 8, 12, 8);
    head->addWidget(smallLabel(u"Sessões"_s, OrvTheme::textSecondary(), left, QFont::DemiBold));
    head->addStretch();
    auto *clear = symbolButton(u"trash"_s, u"Limpar tudo"_s, left);
    clear->setObjectName(u"timelineClear"_s);
    connect(clear, &QToolButton::clicked, this, &ExecutionTimelineView::confirmAndClear);
    head->addWidget(clear);
    l->addLayout(head);
    l->addWidget(dividerLine(Qt::Horizontal, left));

    // Shares the column with the session list; reload() shows one and hides the other.
    m_sessionsEmpty = new QWidget(left);
    m_sessionsEmpty->setObjectName(u"timelineEmpty"_s);
    auto *e = new QVBoxLayout(m_sessionsEmpty);
    e->setSpacing(12);
    e->addStretch();
    e->addWidget(symbolLabel(u"clock.arrow.circlepath"_s, withAlpha(OrvTheme::textSecondary(), 0.4), 32,
                             m_sessionsEmpty),
                 0, Qt::AlignHCenter);
    auto *emptyTitle = plainLabel(u"Sem execuções ainda"_s, m_sessionsEmpty);
    setFontSize(emptyTitle, 13, QFont::Medium);
    OrvTheme::setTextColor(emptyTitle, OrvTheme::textSecondary());
    e->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto *emptyText = smallLabel(
        u"Cada ação do agente aparecerá aqui — com riscos, output e botão de rollback quando possível."_s,
        withAlpha(OrvTheme::textSecondary(), 0.7), m_sessionsEmpty);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyText->setContentsMargins(24, 0, 24, 0);
    e->addWidget(emptyText);
    e->addStretch();
    l->addWidget(m_sessionsEmpty, 1);

    m_sessionRows = new TimelineSessionListModel(this);
    m_sessionList = rowList(u"timelineSessionList"_s, left);
    m_sessionList->setAccessibleName(u"Sessões"_s);
    m_sessionList->setItemDelegate(new SessionDelegate(*this, *m_sessionList));
    m_sessionList->setModel(m_sessionRows);
    // In a scroll area the mouse events go to the viewport, so the filter has to be installed
    // there and not on the list.
    m_sessionList->viewport()->installEventFilter(this);
    l->addWidget(m_sessionList, 1);

    // Right: the chosen session's steps.
    auto *right = new QWidget(split);
    right->setObjectName(u"timelineSteps"_s);
    right->setMinimumWidth(480);
    auto *r = new QVBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    header->setSpacing(8);
    // The hint stands in for the title, count and filter buttons until a session is chosen;
    // reloadSteps() switches between them.
    m_headerHint = smallLabel(u"Selecione uma sessão"_s, OrvTheme::textSecondary(), right);
    header->addWidget(m_headerHint);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_headerTitle = plainLabel({}, right);
    m_headerTitle->setObjectName(u"timelineHeaderTitle"_s);
    setFontSize(m_headerTitle, 13, QFont::DemiBold);
    titles->addWidget(m_headerTitle);
    m_headerCount = smallLabel({}, OrvTheme::textSecondary(), right);
    m_headerCount->setObjectName(u"timelineHeaderCount"_s);
    titles->addWidget(m_headerCount);
    header->addLayout(titles, 1);
    m_filterBar = new QWidget(right);
    auto *f = new QHBoxLayout(m_filterBar);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(0);
    m_filterButtons = new QButtonGroup(this);
    m_filterButtons->setExclusive(true);
    for (P::TimelineFilter filter : kFilters) {
        auto *segment = new QPushButton(P::filterLabel(filter), m_filterBar);
        segment->setCheckable(true);
        segment->setChecked(filter == m_filter);
        segment->setObjectName(u"timelineFilter"_s);
        m_filterButtons->addButton(segment, int(filter));
        f->addWidget(segment);
    }
    // idClicked comes from a user's click and not from setChecked(), so the setChecked() call
    // inside setFilter() does not lead back here.
    connect(m_filterButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setFilter(static_cast<P::TimelineFilter>(id)); });
    header->addWidget(m_filterBar);
    r->addLayout(header);
    r->addWidget(dividerLine(Qt::Horizontal, right));

    m_stepRows = new TimelineStepListModel(this);
    m_stepList = rowList(u"timelineStepList"_s, right);
    m_stepList->setAccessibleName(u"Ações da sessão"_s);
    m_stepList->setSpacing(kCardSpacing);
    // Kept in a member because the view itself uses it: layout() for clicks and revertRect(), and
    // its signal for changed heights.
    m_stepDelegate = new StepDelegate(*this, *m_stepList);
    m_stepList->setItemDelegate(m_stepDelegate);
    m_stepList->setModel(m_stepRows);
    m_stepList->viewport()->installEventFilter(this);
    r->addWidget(m_stepList, 1);
    m_noSteps = smallLabel(u"Nenhum step com esse filtro."_s, OrvTheme::textSecondary(), right);
    m_noSteps->setObjectName(u"timelineNoSteps"_s);
    m_noSteps->setAlignment(Qt::AlignCenter);
    r->addWidget(m_noSteps, 1);

    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({280, 720});

    // A running agent's steps come in bursts; one reload per turn of the loop, and it
    // changes only the rows that changed.
    connect(&m_services.log, &ExecutionLogStore::stepsChanged, this, [this] {
        if (m_reloadQueued)
            return;
        m_reloadQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the reload, so that a change arriving while it runs queues another
            // one instead of being lost.
            m_reloadQueued = false;
            reload();
        });
    });
    // The first fill; from here on the log's signal and the user's choices bring the updates.
    reload();
}

ExecutionTimelineView::~ExecutionTimelineView() = default;

void ExecutionTimelineView::selectSession(const QUuid &sessionId)
{
    m_selected = sessionId;
    reload();
    // The selection is not part of the row data, so the model may see no change at all. The whole
    // viewport is repainted to move the highlight from the old row to the new one.
    m_sessionList->viewport()->update();
}

void ExecutionTimelineView::setFilter(P::TimelineFilter filter)
{
    m_filter = filter;
    // Keeps the buttons in step when the filter is set from code and not by a click.
    if (QAbstractButton *b = m_filterButtons->button(int(filter)))
        b->setChecked(true);
    reloadSteps();
}

void ExecutionTimelineView::toggleStep(const QUuid &stepId)
{
    // At most one card is open: choosing another step replaces the id, and choosing the open one
    // clears it.
    m_expanded = m_expanded == stepId ? std::nullopt : std::optional<QUuid>(stepId);
    reloadSteps();
}

void ExecutionTimelineView::revert(const QUuid &sessionId, const QUuid &stepId)
{
    // Reads the step from the log again instead of trusting the row, because the click is carried
    // out later and the step may have changed or gone since.
    const std::optional<ExecutionStep> step = m_services.log.step(sessionId, stepId);
    if (!step || !step->rollback)
        return;
    // The undo runs first, and the log is marked only when it succeeded; a failed step stays
    // unmarked and the message goes to the user.
    const auto done = m_services.rollback.undo(*step->rollback);
    if (done) {
        m_services.log.markRolledBack(sessionId, stepId);
        return;
    }
    m_rollbackError = done.error().message;
    if (m_services.showError)
        m_services.showError(u"Falha no rollback"_s, *m_rollbackError);
    else
        QMessageBox::warning(this, u"Falha no rollback"_s, *m_rollbackError);
}

void ExecutionTimelineView::confirmAndClear()
{
    const QString title = P::clearTimelineTitle();
    const QString message = P::clearTimelineMessage();
    bool yes = false;
    // A confirm callback, when given, replaces the message box completely.
    if (m_services.confirm) {
        yes = m_services.confirm(title, message);
    } else {
        QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, this);
        QPushButton *clear = box.addButton(u"Limpar"_s, QMessageBox::DestructiveRole);
        box.addButton(u"Cancelar"_s, QMessageBox::RejectRole);
        box.setDefaultButton(clear);
        box.exec();
        // Escape makes the box report its reject button, so only "Limpar" itself gives yes.
        yes = box.clickedButton() == clear;
    }
    if (!yes)
        return;
    m_services.log.clearAll();
    // If clearing emits stepsChanged, the handler only queues a reload, so the selection is
    // already empty when that runs. The direct reload() below updates the view at once.
    m_selected.reset();
    reload();
}

// Gives the button's place in the viewport of the step list; it is empty when the step has no row
// under the current filter or cannot be rolled back.
QRect ExecutionTimelineView::revertRect(const QUuid &stepId) const
{
    const int row = m_stepRows->rowOf(stepId);
    if (row < 0)
        return {};
    const QModelIndex index = m_stepRows->index(row);
    return m_stepDelegate->layout(index, m_stepList->visualRect(index)).revert;
}

// Refills the sessions first and the steps after them. The number in each session row is that of
// all its steps, whatever filter is set.
void ExecutionTimelineView::reload()
{
    QList<TimelineSessionRow> sessions;
    for (const ExecutionLogStore::SessionRow &session : m_services.log.sessions())
        sessions.append({session.sessionId, session.latest, session.prompt, m_services.log.steps(session.sessionId).size()});
    m_sessionRows->replaceRows(sessions);
    m_sessionsEmpty->setVisible(sessions.isEmpty());
    m_sessionList->setVisible(!sessions.isEmpty());
    reloadSteps();
}

void ExecutionTimelineView::reloadSteps()
{
    m_headerHint->setVisible(!m_selected);
    m_headerTitle->setVisible(m_selected.has_value());
    m_headerCount->setVisible(m_selected.has_value());
    m_filterBar->setVisible(m_selected.has_value());
    QList<TimelineStepRow> rows;
    if (m_selected) {
        const QList<ExecutionStep> all = m_services.log.steps(*m_selected);
        // The title is the first request found among the steps; this word stays only when no step
        // carries one.
        QString title = u"Sessão"_s;
        for (const ExecutionStep &step : all) {
            if (step.userPrompt) {
                title = *step.userPrompt;
                break;
            }
        }
        m_headerTitle->setText(title);
        // Counts before filtering: with 12 steps of which 3 failed, the header says 12 while the
        // failed filter shows 3 cards.
        m_headerCount->setText(QString::number(all.size()) + u" ações registradas"_s);
        for (const ExecutionStep &step : P::filteredSteps(all, m_filter))
            rows.append({step, m_expanded == step.id});
    }
    // Without a chosen session the empty list stays visible instead, as the header hint already
    // says what to do.
    const bool noSteps = m_selected && rows.isEmpty();
    m_noSteps->setVisible(noSteps);
    m_stepList->setVisible(!noSteps);
    // Taken before the rows are replaced, since the comparison below needs the old content. A card
    // whose row stayed equal keeps its widget, and with it any text selected there.
    const QList<TimelineStepRow> before = m_stepRows->rows();
    m_stepRows->replaceRows(rows);
    // A card that opened, closed or changed its details gets them afresh.
    for (const TimelineStepRow &row : before) {
        const int at = m_stepRows->rowOf(row.step.id);
        if (at >= 0 && !(m_stepRows->rowAt(at) == row) && m_stepList->isPersistentEditorOpen(m_stepRows->index(at)))
            m_stepList->closePersistentEditor(m_stepRows->index(at));
    }
    syncDetails();
}

// Makes the open widgets match the expanded flags. It has to run after replaceRows(), and it also
// reopens the cards that reloadSteps() has just closed because their step changed.
void ExecutionTimelineView::syncDetails()
{
    for (int row = 0; row < m_stepRows->rowCount(); ++row) {
        const QModelIndex index = m_stepRows->index(row);
        const bool open = m_stepRows->rowAt(row).expanded;
        if (open && !m_stepList->isPersistentEditorOpen(index))
            m_stepList->openPersistentEditor(index);
        else if (!open && m_stepList->isPersistentEditorOpen(index))
            m_stepList->closePersistentEditor(index);
        // Sent for each row, since a card's height depends on whether its details widget exists,
        // which the model's own change signals do not tell the list.
        Q_EMIT m_stepDelegate->sizeHintChanged(index);
    }
}

bool ExecutionTimelineView::eventFilter(QObject *watched, QEvent *event)
{
    // The session list is tested first, so that an event arriving during construction, before the
    // step list is made, does not touch m_stepList.
    const bool sessions = watched == m_sessionList->viewport();
    if (!sessions && watched != m_stepList->viewport())
        return QWidget::eventFilter(watched, event);
    QListView *list = sessions ? m_sessionList : m_stepList;
    // Repaints the row under the pointer so that the revert button's highlight follows it, then
    // lets the list handle the move as usual.
    if (event->type() == QEvent::MouseMove) {
        const QModelIndex index = list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (index.isValid())
            list->viewport()->update(list->visualRect(index));
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = list->indexAt(at);
    // Other buttons and clicks beside the rows keep the list's normal behaviour.
    if (mouse->button() != Qt::LeftButton || !index.isValid())
        return false;
    // Presses and double clicks on a row are swallowed, so the list does not act on them; the
    // action follows on release.
    if (event->type() != QEvent::MouseButtonRelease)
        return true;
    // Later: the handler changes the list under this event.
    if (sessions) {
        // The id is copied out now, because the row may have changed by the time the timer fires.
        const QUuid id = m_sessionRows->rowAt(index.row()).sessionId;
        QTimer::singleShot(0, this, [this, id] { selectSession(id); });
        return true;
    }
    const ExecutionStep &step = m_stepRows->rowAt(index.row()).step;
    const QUuid id = step.id;
    const QUuid session = step.sessionId;
    // visualRect() is the rectangle the card is painted in, so the hit areas match what is on
    // screen.
    const StepCardLayout l = m_stepDelegate->layout(index, list->visualRect(index));
    // The button lies inside the header, so it has to be tested first; otherwise a click on it
    // would open or close the card.
    if (l.revert.contains(at))
        QTimer::singleShot(0, this, [this, session, id] { revert(session, id); });
    else if (l.header.contains(at))
        QTimer::singleShot(0, this, [this, id] { toggleStep(id); });
    return true;
}

} // namespace orv

#include "moc_ExecutionTimelineView.cpp"
