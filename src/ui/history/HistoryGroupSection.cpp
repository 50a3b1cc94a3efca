/*
 * Builds one collapsible section: a clickable header and, below it, a box with one row widget per
 * entry. The constructor creates the header once; afterwards setGroup, setExpanded and the copy
 * feedback change the state fields, and refreshHeader and rebuildRows bring the widgets in line
 * with them. State therefore has to be assigned before those two run. m_rows finds a live row by
 * its entry id, while m_rowsLayout carries the order on screen. Collapsing deletes the rows
 * instead of just hiding them, so whatever a row remembers about itself ends there.
 */
#include "ui/history/HistoryGroupSection.h"

#include "models/HistoryGroupExporter.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/history/HistoryRowLogic.h"
#include "ui/history/HistoryRowView.h"
#include "ui/history/HistoryWidgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The header's tinted background, drawn behind its children.
class SectionHeader : public QWidget {
public:
    explicit SectionHeader(QWidget *parent) : QWidget(parent) {}
    bool tinted = false;

protected:
    // With tinted off nothing is painted and the parent's background shows through. tinted is a
    // plain field, so code that changes it must also call update() to get a repaint, as
    // refreshHeader does.
    void paintEvent(QPaintEvent *) override
    {
        if (!tinted)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, withAlpha(OrvTheme::accentDim(), 0.4));
    }
};

} // namespace

// isActiveTab seeds both m_active and m_expanded, but from then on the two change independently.
// The clipboard is held by reference and has to outlive the section. An empty onReplay is allowed,
// since it is tested before the call.
HistoryGroupSection::HistoryGroupSection(const HistoryGroup &group, bool isActiveTab,
                                         std::function<void(const HistoryEntry &)> onReplay,
                                         ClipboardHistoryStore &clipboard, QWidget *parent, TimerSource *timers)
    : QWidget(parent), m_group(group), m_active(isActiveTab), m_expanded(isActiveTab),
      m_onReplay(std::move(onReplay)), m_clipboard(clipboard), m_timers(timers)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 6, 0);
    column->setSpacing(0);

    m_header = new SectionHeader(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(8, 6, 8, 6);
    header->setSpacing(6);

    m_expandButton = new PlainButton(m_header);
    m_expandButton->setObjectName(u"historyGroupExpand"_s);
    m_expandButton->row()->setSpacing(6);
    m_expandButton->row()->setAlignment(Qt::AlignTop);
    m_chevron = new SymbolLabel(u"chevron.right"_s, 9, OrvTheme::textSecondary());
    m_chevron->setContentsMargins(0, 2, 0, 0);
    m_expandButton->addToLabel(m_chevron);
    m_tabSymbol = new SymbolLabel(u"rectangle.on.rectangle"_s, 10, OrvTheme::textSecondary());
    m_expandButton->addToLabel(m_tabSymbol);
    auto *titles = new QWidget;
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(1);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    m_sparkles = new SymbolLabel(u"sparkles"_s, 8, withAlpha(OrvTheme::accent(), 0.85), titles);
    titleRow->addWidget(m_sparkles);
    m_title = new ElidedLabel(QString(), Qt::ElideRight, 1, titles);
    m_title->setObjectName(u"historyGroupTitle"_s);
    m_title->setFont(scaledFont(font(), 11, QFont::DemiBold));
    OrvTheme::setTextColor(m_title, OrvTheme::textPrimary());
    titleRow->addWidget(m_title, 1);
    titleColumn->addLayout(titleRow);
    m_tabName = new ElidedLabel(QString(), Qt::ElideMiddle, 1, titles);
    m_tabName->setFont(scaledFont(font(), 9));
    OrvTheme::setTextColor(m_tabName, withAlpha(OrvTheme::textSecondary(), 0.7));
    titleColumn->addWidget(m_tabName);
    m_expandButton->addToLabel(titles);
    m_expandButton->row()->setStretchFactor(titles, 1);
    connect(m_expandButton, &PlainButton::clicked, this, [this] { setExpanded(!m_expanded); });
    header->addWidget(m_expandButton, 1);
    header->addSpacing(4);

    m_copyAllButton = new PlainButton(m_header);
    m_copyAllButton->setObjectName(u"historyGroupCopyAll"_s);
    m_copyAllButton->setFixedSize(22, 22);
    m_copyAllSymbol = new SymbolLabel(u"doc.on.doc"_s, 10, OrvTheme::textSecondary());
    m_copyAllButton->row()->setAlignment(Qt::AlignCenter);
    m_copyAllButton->addToLabel(m_copyAllSymbol);
    m_copyAllButton->setFill(withAlpha(OrvTheme::surface(), 0.5), 4);
    connect(m_copyAllButton, &PlainButton::clicked, this, &HistoryGroupSection::copyAll);
    header->addWidget(m_copyAllButton, 0, Qt::AlignTop);

    auto *trailing = new QVBoxLayout;
    trailing->setSpacing(2);
    m_count = new QLabel(m_header);
    m_count->setObjectName(u"historyGroupCount"_s);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with a size of its own, so the size is taken from the scaled
    // interface font. That keeps the badge in step with the subtitle below it, which uses the same
    // scaledFont call.
    mono.setPointSizeF(scaledFont(font(), 9).pointSizeF());
    mono.setWeight(QFont::Medium);
    m_count->setFont(mono);
    m_count->setContentsMargins(5, 1, 5, 1);
    // A child label does not fill its background by default; without this the Window colour set
    // below would not show.
    m_count->setAutoFillBackground(true);
    QPalette badge = m_count->palette();
    badge.setColor(QPalette::Window, OrvTheme::surface());
    badge.setColor(QPalette::WindowText, OrvTheme::textSecondary());
    m_count->setPalette(badge);
    trailing->addWidget(m_count, 0, Qt::AlignRight);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setFont(scaledFont(font(), 9));
    OrvTheme::setTextColor(m_subtitle, withAlpha(OrvTheme::textSecondary(), 0.7));
    trailing->addWidget(m_subtitle, 0, Qt::AlignRight);
    header->addLayout(trailing);
    column->addWidget(m_header);

    m_rowsBox = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 2, 0, 0);
    m_rowsLayout->setSpacing(1);
    column->addWidget(m_rowsBox);

    // Both calls reach into widgets from the whole header and the rows box, so they have to wait
    // until everything above exists.
    refreshHeader();
    rebuildRows();
}

HistoryGroupSection::~HistoryGroupSection() = default;

// m_expanded is left alone here: a group whose tab becomes active gets the tint but does not open
// by itself, and one the user opened stays open.
void HistoryGroupSection::setGroup(const HistoryGroup &group, bool isActiveTab)
{
    m_group = group;
    m_active = isActiveTab;
    refreshHeader();
    rebuildRows();
}

void HistoryGroupSection::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    refreshHeader();
    rebuildRows();
}

QList<HistoryRowView *> HistoryGroupSection::rows() const
{
    // Read from the layout and not from m_rows, because a hash does not keep the order of the
    // entries.
    QList<HistoryRowView *> out;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto *row = qobject_cast<HistoryRowView *>(m_rowsLayout->itemAt(i)->widget()))
            out.append(row);
    }
    return out;
}

void HistoryGroupSection::refreshHeader()
{
    // The static cast holds because the constructor stores a SectionHeader in m_header and nothing
    // reassigns it. qobject_cast is no option, as that class has no Q_OBJECT macro.
    static_cast<SectionHeader *>(m_header)->tinted = m_active;
    m_header->update();
    m_chevron->setSymbol(m_expanded ? u"chevron.down"_s : u"chevron.right"_s, OrvTheme::textSecondary());
    m_tabSymbol->setSymbol(m_active ? u"rectangle.fill.on.rectangle.fill"_s : u"rectangle.on.rectangle"_s,
                           m_active ? OrvTheme::accent() : OrvTheme::textSecondary());
    m_sparkles->setVisible(m_group.titleFromLLM);
    m_title->setFullText(m_group.title);
    m_tabName->setFullText(m_group.tabName);
    m_tabName->setVisible(HistoryRowLogic::showsTabName(m_group));
    m_count->setText(QString::number(m_group.entries.size()));
    m_subtitle->setText(m_group.subtitle());
    // Passing m_copiedAll keeps the tooltip in its copied state when the group is refreshed while
    // the feedback is still on.
    m_copyAllButton->setToolTip(HistoryRowLogic::copyAllTooltip(m_group, m_copiedAll));
}

// Rows are kept by entry id while the section stays expanded, so an expanded row stays
// expanded when the group gains an entry; collapsing drops them all.
void HistoryGroupSection::rebuildRows()
{
    if (!m_expanded) {
        // Deleting a widget also takes it out of its layout, which is why rows() comes back empty
        // after this.
        qDeleteAll(m_rows);
        m_rows.clear();
        m_rowsBox->hide();
        return;
    }
    QHash<QUuid, HistoryRowView *> kept;
    for (const HistoryEntry &entry : m_group.entries) {
        // take() removes the row from m_rows, so what is left there after the loop are the rows
        // whose entries are gone, ready to be deleted. This needs ids that are unique within the
        // group. A row found here is reused as it was built, without being handed the entry again.
        HistoryRowView *row = m_rows.take(entry.id);
        if (!row) {
            row = new HistoryRowView(
                entry, [this, entry] { if (m_onReplay) m_onReplay(entry); }, m_clipboard, m_rowsBox, m_timers);
        }
        // Taking each row out and appending it again leaves the layout in entry order. With rows
        // A, B and new entries C, A, B the layout goes A B C, then B C A, then C A B. For a new
        // row the removal does nothing.
        m_rowsLayout->removeWidget(row);
        m_rowsLayout->addWidget(row);
        kept.insert(entry.id, row);
    }
    qDeleteAll(m_rows);
    m_rows = std::move(kept);
    m_rowsBox->show();
}

void HistoryGroupSection::copyAll()
{
    // Exports from m_group and not from the row widgets, so copying works the same while the
    // section is collapsed.
    HistoryCopy::toClipboard(m_clipboard, HistoryGroupExporter::exportGroup(m_group));
    HistoryCopy::flash(this, HistoryRowLogic::kCopiedFeedbackMs, [this](bool on) { setCopiedAll(on); });
}

void HistoryGroupSection::setCopiedAll(bool copied)
{
    // The flag is stored as well as shown, because refreshHeader needs it to rebuild the tooltip.
    m_copiedAll = copied;
    m_copyAllSymbol->setSymbol(copied ? u"checkmark"_s : u"doc.on.doc"_s,
                               copied ? OrvTheme::green() : OrvTheme::textSecondary());
    m_copyAllButton->setToolTip(HistoryRowLogic::copyAllTooltip(m_group, copied));
    m_copyAllButton->setFill(withAlpha(OrvTheme::surface(), copied ? 0.8 : 0.5), 4);
}

} // namespace orv

#include "moc_HistoryGroupSection.cpp"
