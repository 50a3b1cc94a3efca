/*
 * Lists the skills that the store finds for the current query and emits skillSelected() when one
 * is clicked. setQuery() and the store's change signal both lead to rebuild(), which searches
 * again and replaces every row. The results kept in m_results also decide whether the card behind
 * the rows is painted.
 */
#include "ui/agent/SkillAutocompleteView.h"

#include "config/SkillStore.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/base/OrvTheme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;

namespace orv {

namespace {

// A row whose whole rectangle answers a click.
class SkillRow : public QFrame {
public:
    SkillRow(const Skill &skill, bool highlighted, std::function<void()> onClick, QWidget *parent)
        : QFrame(parent), m_onClick(std::move(onClick))
    {
        setObjectName(u"skillRow"_s);
        setCursor(Qt::PointingHandCursor);
        // Only the highlighted row fills its background; the others let the card painted by the
        // parent show through.
        setAutoFillBackground(highlighted);
        if (highlighted) {
            QPalette p = palette();
            p.setColor(QPalette::Window, OrvTheme::surfaceHover());
            setPalette(p);
        }
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(8);
        QWidget *square = filledCard(OrvTheme::accentDim(), 5, this);
        square->setFixedSize(22, 22);
        auto *squareLayout = new QHBoxLayout(square);
        squareLayout->setContentsMargins(0, 0, 0, 0);
        squareLayout->addWidget(symbolLabel(skill.icon, OrvTheme::accent(), 11, square), 0, Qt::AlignCenter);
        row->addWidget(square, 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel *name = plainLabel(u"/"_s + skill.name, this);
        name->setObjectName(u"skillName"_s);
        setFontSize(name, 12, QFont::DemiBold, true);
        OrvTheme::setTextColor(name, OrvTheme::textPrimary());
        texts->addWidget(name);
        // The text is shortened first and its line breaks replaced afterwards, one character for
        // one, so its length stays the same.
        QLabel *preview = plainLabel(Skill::preview(skill.instruction, SkillAutocompleteView::kPreviewLength), this);
        preview->setObjectName(u"skillPreview"_s);
        // One line at most: the instruction's own line breaks stay out of the row.
        preview->setText(preview->text().replace(u'\n', u' '));
        setFontSize(preview, 10);
        OrvTheme::setTextColor(preview, OrvTheme::textSecondary());
        texts->addWidget(preview);
        row->addLayout(texts, 1);

        // A skill without parameters has an empty count and gets no label at all, leaving the full
        // width to the texts.
        if (const QString count = SkillAutocompleteView::parameterCountText(skill); !count.isEmpty()) {
            QLabel *params = plainLabel(count, this);
            params->setObjectName(u"skillParameterCount"_s);
            setFontSize(params, 9);
            OrvTheme::setTextColor(params, withAlpha(OrvTheme::textSecondary(), 0.6));
            row->addWidget(params, 0, Qt::AlignVCenter);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the row does nothing, so a press can be cancelled by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

SkillAutocompleteView::SkillAutocompleteView(SkillStore &store, QWidget *parent) : QFrame(parent), m_store(store)
{
    setObjectName(u"skillAutocomplete"_s);
    setMaximumWidth(kMaxWidth);
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(0);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    // The opacity becomes an integer alpha: 0.12 * 255 is 30.6, cut to 30.
    shadow->setColor(QColor(0, 0, 0, int(0.12 * 255)));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, -2); // the list sits over the bar: its shadow falls upwards
    setGraphicsEffect(shadow);
    connect(&m_store, &SkillStore::skillsChanged, this, &SkillAutocompleteView::rebuild);
    rebuild();
}

void SkillAutocompleteView::setQuery(const QString &query)
{
    // A different query moves the highlight back to the first row, while repeating the same one
    // keeps it. The search runs in both cases.
    if (query != m_query) {
        m_query = query;
        m_selectedIndex = 0;
    }
    rebuild();
}

QString SkillAutocompleteView::parameterCountText(const Skill &skill)
{
    // Two parameters give "2 param"; none give an empty string, which the row takes as a sign to
    // leave the label out.
    return skill.parameters.isEmpty() ? QString() : QString::number(skill.parameters.size()) + u" param"_s;
}

void SkillAutocompleteView::rebuild()
{
    // Later: the click being handled may come from one of these rows.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_results = m_store.search(m_query);
    for (qsizetype i = 0; i < m_results.size(); ++i) {
        // The handler keeps its own copy of the skill. A slot of skillSelected() may change the
        // query and so replace m_results, yet the skill being passed stays valid because the
        // clicked row is deleted only later.
        const Skill skill = m_results.at(i);
        m_rows->addWidget(new SkillRow(skill, i == m_selectedIndex, [this, skill] { Q_EMIT skillSelected(skill); }, this));
    }
    // The card depends on whether there are results, so it must be repainted even when no row was
    // added.
    update();
}

void SkillAutocompleteView::paintEvent(QPaintEvent *)
{
    // With no results nothing is drawn, so no empty card is left behind.
    if (m_results.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the edges on pixel centres, where a one-pixel outline comes out
    // sharp and is not clipped.
    paintGlassCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
}

} // namespace orv

#include "moc_SkillAutocompleteView.cpp"
