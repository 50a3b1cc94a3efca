/*
 * Shows the whole history in a dialog with a search field over a list of conversation groups. The
 * constructor lays out the widgets and connects the sources of change, which are the search text,
 * the history, the conversation titles and the tab watch, to refresh(). Each refresh recomputes
 * the groups from the services and the current query, then hands them to the list, the tab watch,
 * the count and the empty text, so these agree with one another. No filtered result is kept
 * between refreshes.
 */
#include "ui/history/HistoryModalView.h"

#include "ai/ConversationTitleStore.h"
#include "app/HistoryState.h"
#include "app/TabListState.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/history/HistoryGroupList.h"
#include "ui/history/HistoryPanelLogic.h"
#include "ui/history/HistoryTabWatch.h"
#include "ui/history/HistoryWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

// Services is a struct of references, so the copy in m_services still points at the caller's
// objects, and those have to outlive the dialog.
HistoryModalView::HistoryModalView(Services services, std::function<void(const HistoryEntry &)> onReplay,
                                   QWidget *parent)
    : QDialog(parent), m_services(services), m_onReplay(std::move(onReplay))
{
    setObjectName(u"historyWindow"_s);
    setWindowTitle(u"Histórico Completo"_s);
    setMinimumSize(kMinimumSize);
    resize(kIdealSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(new SymbolLabel(u"clock.arrow.circlepath"_s, 14, OrvTheme::accent(), this));
    auto *title = new QLabel(u"Histórico Completo"_s, this);
    title->setFont(scaledFont(font(), 13, QFont::DemiBold));
    OrvTheme::setTextColor(title, OrvTheme::textPrimary());
    header->addWidget(title);
    header->addStretch(1);
    m_count = new QLabel(this);
    m_count->setObjectName(u"historyWindowCount"_s);
    m_count->setFont(scaledFont(font(), 10));
    OrvTheme::setTextColor(m_count, OrvTheme::textSecondary());
    header->addWidget(m_count);
    auto *close = new PlainButton(this);
    close->setObjectName(u"historyWindowClose"_s);
    close->addToLabel(new SymbolLabel(u"xmark.circle.fill"_s, 18, OrvTheme::textSecondary()));
    connect(close, &PlainButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    auto *searchBox = new QWidget(this);
    // A plain QWidget does not paint its palette's Window colour unless asked to; without this the
    // search box would have no surface of its own.
    searchBox->setAutoFillBackground(true);
    QPalette surface = searchBox->palette();
    surface.setColor(QPalette::Window, OrvTheme::surface());
    searchBox->setPalette(surface);
    auto *search = new QHBoxLayout(searchBox);
    search->setContentsMargins(12, 8, 12, 8);
    search->addWidget(new SymbolLabel(u"magnifyingglass"_s, 12, OrvTheme::textSecondary(), searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(u"historySearch"_s);
    m_search->setFrame(false);
    m_search->setPlaceholderText(u"Buscar no histórico (mensagem, comando, aba)..."_s);
    search->addWidget(m_search, 1);
    m_clearSearch = new QToolButton(searchBox);
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setIcon(symbolIcon(u"xmark.circle.fill"_s, OrvTheme::textSecondary()));
    m_clearSearch->setCursor(Qt::PointingHandCursor);
    // Hidden from the start because the field begins empty, and textChanged is not emitted until
    // the text differs.
    m_clearSearch->hide();
    // clear() goes through textChanged like typing does, so the handler further down hides this
    // button and refreshes the list without extra code here.
    connect(m_clearSearch, &QToolButton::clicked, m_search, &QLineEdit::clear);
    search->addWidget(m_clearSearch);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->addWidget(searchBox);
    column->addLayout(searchRow);
    column->addSpacing(8);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    // Replaying from the window closes the window; the panel stays.
    m_list = new HistoryGroupList(8, QMargins(8, 8, 8, 8),
                                  [this](const HistoryEntry &entry) {
                                      // The callback is optional, but the window closes either
                                      // way. It runs before accept(), while the dialog is still
                                      // open.
                                      if (m_onReplay)
                                          m_onReplay(entry);
                                      accept();
                                  },
                                  services.clipboard, this);
    m_emptyText = new QLabel(this);
    m_emptyText->setObjectName(u"historyWindowEmpty"_s);
    // The text quotes the user's query. Plain format keeps Qt from detecting HTML in it, so a
    // query that looks like a tag is shown as it was typed.
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setContentsMargins(0, 40, 0, 40);
    m_emptyText->setFont(scaledFont(font(), 12));
    OrvTheme::setTextColor(m_emptyText, OrvTheme::textSecondary());
    m_list->setFooter(m_emptyText);
    column->addWidget(m_list, 1);

    // The button is updated from the signal's text, while refresh() reads the field itself, so it
    // can also serve the other signals, which carry no query.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clearSearch->setVisible(!text.isEmpty());
        refresh();
    });
    m_tabWatch = new HistoryTabWatch(services.tabs, this);
    connect(m_tabWatch, &HistoryTabWatch::changed, this, &HistoryModalView::refresh);
    connect(&services.history, &HistoryState::historyChanged, this, &HistoryModalView::refresh);
    connect(&services.titles, &ConversationTitleStore::titlesChanged, this, &HistoryModalView::refresh);
    // The first fill comes last, since refresh() uses the search field, the list, the tab watch
    // and both labels without testing them for null.
    refresh();
}

void HistoryModalView::refresh()
{
    QHash<QUuid, QString> conversationTitles;
    const auto records = m_services.titles.titles();
    // The grouping takes bare title strings by conversation id, so the title is picked out of each
    // stored record.
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        conversationTitles.insert(it.key(), it->title);
    const QString query = m_search->text();
    const QList<HistoryGroup> groups =
        HistoryPanelLogic::groups(m_services.history.entries(), query,
                                  HistoryPanelLogic::tabTitles(m_services.tabs.tabs()), conversationTitles);
    m_list->setGroups(groups, m_services.tabs.activeTabId());
    // The watch is given the same groups the list has just received, so what it knows matches what
    // is drawn. A refresh that skipped this would leave it with the previous groups.
    m_tabWatch->drew(groups);
    m_count->setText(HistoryPanelLogic::countText(groups));
    // The text is chosen by the query alone: an empty query gives the general message, any other
    // one is quoted back. It is set even when hidden; only the next line decides whether it shows,
    // for an empty history as well as for a search without hits.
    m_emptyText->setText(HistoryPanelLogic::emptyText(query));
    m_emptyText->setVisible(groups.isEmpty());
}

} // namespace orv

#include "moc_HistoryModalView.cpp"
