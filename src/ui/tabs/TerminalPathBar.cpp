/*
 * Builds a row of folder buttons with chevrons between them and hides the outer ones when the
 * width runs short. setDirectory() rebuilds the row from the path segments, and fitToWidth() then
 * decides which of them show, as it does again after each resize. Both rely on m_chevrons[i - 1]
 * standing before m_buttons[i]. A click only emits the folder; the bar changes when setDirectory()
 * is called with it.
 */
#include "ui/tabs/TerminalPathBar.h"

#include "ui/base/SymbolIcons.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/tabs/TerminalPaneLogic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QResizeEvent>
#include <QToolButton>

namespace orv {

TerminalPathBar::TerminalPathBar(QWidget *parent) : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 0, 4, 0);
    m_row->setSpacing(2);
    // The bar takes the width it is given and cuts the path to fit, never the window.
    m_row->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TerminalPathBar::setDirectory(const QString &directory)
{
    // An empty folder has no buttons, so it passes this test and simply rebuilds an empty row.
    if (directory == m_directory && !m_buttons.isEmpty())
        return;
    m_directory = directory;
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The stretch at the end is an item without a widget.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater(); // a segment button may be reporting its click
        }
        delete item;
    }
    // The old widgets are only waiting for deletion; fitToWidth() must not find them in these
    // lists.
    m_buttons.clear();
    m_chevrons.clear();

    const QList<TerminalPaneLogic::PathSegment> segments = TerminalPaneLogic::pathSegments(directory);
    const QFont font = scaledFont(this->font(), 11);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            auto *chevron = new QLabel(this);
            chevron->setPixmap(symbolPixmap(QStringLiteral("chevron.right"), 8, OrvTheme::textSecondary(),
                                            devicePixelRatioF()));
            m_row->addWidget(chevron);
            m_chevrons.append(chevron);
        }
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(font);
        QString title = segments[i].title;
        // A single "&" in button text marks a shortcut letter and would vanish, so "R&D" is set as
        // "R&&D".
        button->setText(title.replace(u'&', QStringLiteral("&&")));
        button->setToolTip(segments[i].path);
        const QString path = segments[i].path;
        connect(button, &QToolButton::clicked, this, [this, path] { Q_EMIT navigateRequested(path); });
        m_row->addWidget(button);
        m_buttons.append(button);
    }
    m_row->addStretch(1);
    // A new folder need not change the bar's size, so no resize event can be counted on to do
    // this.
    fitToWidth();
}

void TerminalPathBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitToWidth();
}

// Hides from the root inwards until the rest fits. With a width of 212 the margins of 8 and 4
// leave 200; segments of 30, 80, 90 and 70 need 270, so the first goes (240), then the second
// (160), and the last two stay. The last segment is shown even if it alone is too wide.
void TerminalPathBar::fitToWidth()
{
    const QMargins margins = m_row->contentsMargins();
    const int available = width() - margins.left() - margins.right();
    int needed = 0;
    QList<int> widths;
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        int w = m_buttons[i]->sizeHint().width();
        // A later segment is charged for its chevron and the two gaps around it, because they are
        // hidden along with it.
        if (i > 0)
            w += m_chevrons[i - 1]->sizeHint().width() + 2 * m_row->spacing();
        widths.append(w);
        needed += w;
    }
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        const bool last = i == m_buttons.size() - 1;
        const bool hide = !last && needed > available;
        if (hide)
            needed -= widths[i];
        m_buttons[i]->setVisible(!hide);
        // A shown segment keeps the chevron before it, so a cut path starts with one.
        if (i > 0)
            m_chevrons[i - 1]->setVisible(!hide);
    }
}

QStringList TerminalPathBar::segmentTitles() const
{
    QStringList titles;
    // Undoes the doubling done for the button text, so callers get the folder names as they are.
    for (const QToolButton *button : m_buttons)
        titles.append(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    return titles;
}

} // namespace orv

#include "moc_TerminalPathBar.cpp"
