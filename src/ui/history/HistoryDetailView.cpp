/*
 * Lays out one history entry in a single pass: the constructor builds a fixed header and a
 * scrolling column with the request, the steps and the result, and only the copy button changes
 * afterwards. Copying runs from copyAll() through the text logic to the clipboard store, and the
 * feedback comes back through setCopiedAll(). The view works on its own copy of the entry, but
 * holds the clipboard store by reference, so the store must outlive it.
 */
#include "ui/history/HistoryDetailView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/history/HistoryDetailLogic.h"
#include "ui/history/HistoryRowLogic.h"
#include "ui/history/HistoryWidgets.h"
#include "ui/history/StepDetailCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The request and result blocks: selectable plain text, padded 10, on the surface
// colour with rounded corners.
class TextBlock : public QLabel {
public:
    TextBlock(const QString &text, QWidget *parent) : QLabel(parent)
    {
        // The format is fixed before the text is set, so a request or result containing tags is
        // shown as typed.
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setContentsMargins(10, 10, 10, 10);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner scope ends this painter before QLabel opens its own, since a widget can
            // have only one active painter at a time. The background comes first so that the text
            // lands on top of it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(path, OrvTheme::surface());
        }
        QLabel::paintEvent(event);
    }
};

// Builds a heading row of symbol and text; the stretch at its end keeps both at the left edge.
QWidget *sectionLabel(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new SymbolLabel(symbol, 12, OrvTheme::textSecondary(), box));
    auto *label = new QLabel(text, box);
    label->setFont(scaledFont(box->font(), 12, QFont::DemiBold));
    OrvTheme::setTextColor(label, OrvTheme::textSecondary());
    row->addWidget(label);
    row->addStretch(1);
    return box;
}

} // namespace

HistoryDetailView::HistoryDetailView(const HistoryEntry &entry, std::function<void()> onReplay,
                                     ClipboardHistoryStore &clipboard, QWidget *parent)
    : QDialog(parent), m_entry(entry), m_onReplay(std::move(onReplay)), m_clipboard(clipboard)
{
    setWindowTitle(u"Resultado da Execução"_s);
    setMinimumSize(kMinimumSize);
    resize(kIdealSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(10);
    // Only agentPlan entries get the sparkles; every other type falls back to the terminal symbol.
    header->addWidget(new SymbolLabel(entry.type == HistoryEntryType::agentPlan ? u"sparkles"_s : u"terminal"_s, 18,
                                      OrvTheme::accent(), this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(u"Resultado da Execução"_s, this);
    title->setFont(scaledFont(font(), 13, QFont::DemiBold));
    OrvTheme::setTextColor(title, OrvTheme::textPrimary());
    titles->addWidget(title);
    auto *date = new QLabel(HistoryDetailLogic::timestampText(entry.timestamp), this);
    date->setObjectName(u"historyDetailDate"_s);
    date->setFont(scaledFont(font(), 10));
    OrvTheme::setTextColor(date, OrvTheme::textSecondary());
    titles->addWidget(date);
    header->addLayout(titles);
    header->addStretch(1);

    m_replay = new PlainButton(this);
    m_replay->setObjectName(u"historyDetailReplay"_s);
    m_replay->row()->setContentsMargins(12, 6, 12, 6);
    m_replay->row()->setSpacing(4);
    m_replay->setFill(OrvTheme::accent(), 6);
    // The label sits on the accent fill, so it takes the palette's colour for text on a highlight
    // instead of the normal text colour.
    const QColor onAccent = palette().color(QPalette::HighlightedText);
    m_replay->addToLabel(new SymbolLabel(u"play.fill"_s, 10, onAccent));
    auto *replayText = new QLabel(u"Reenviar"_s);
    replayText->setFont(scaledFont(font(), 11, QFont::Medium));
    OrvTheme::setTextColor(replayText, onAccent);
    m_replay->addToLabel(replayText);
    // The callback runs while the sheet is still open, and accept() follows. An empty callback is
    // skipped, because calling an empty std::function throws; the sheet then just closes.
    connect(m_replay, &PlainButton::clicked, this, [this] {
        if (m_onReplay)
            m_onReplay();
        accept();
    });
    header->addWidget(m_replay);

    m_copyAll = new PlainButton(this);
    m_copyAll->setObjectName(u"historyDetailCopyAll"_s);
    m_copyAll->row()->setSpacing(4);
    m_copyAllSymbol = new SymbolLabel(u"doc.on.doc"_s, 10, OrvTheme::textSecondary());
    m_copyAll->addToLabel(m_copyAllSymbol);
    m_copyAllText = new QLabel(u"Copiar tudo"_s);
    m_copyAllText->setFont(scaledFont(font(), 11));
    OrvTheme::setTextColor(m_copyAllText, OrvTheme::textSecondary());
    m_copyAll->addToLabel(m_copyAllText);
    connect(m_copyAll, &PlainButton::clicked, this, &HistoryDetailView::copyAll);
    header->addWidget(m_copyAll);

    m_close = new PlainButton(this);
    m_close->setObjectName(u"historyDetailClose"_s);
    m_close->addToLabel(new SymbolLabel(u"xmark.circle.fill"_s, 18, OrvTheme::textSecondary()));
    // Closing rejects while replaying accepts, so the dialog's result tells the two apart.
    connect(m_close, &PlainButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    column->addWidget(dividerLine(Qt::Horizontal, this));

    auto *scroll = new QScrollArea(this);
    // The content has to follow the width of the viewport, or the word-wrapped blocks would not
    // rewrap when the sheet is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar permanently shown, the width left for wrapping does not depend on how tall the
    // content is.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(16);

    auto *request = new QVBoxLayout;
    request->setSpacing(6);
    request->addWidget(sectionLabel(u"text.bubble"_s, u"Solicitação"_s, content));
    auto *input = new TextBlock(entry.userInput, content);
    input->setObjectName(u"historyDetailRequest"_s);
    input->setFont(scaledFont(font(), 13));
    OrvTheme::setTextColor(input, OrvTheme::textPrimary());
    request->addWidget(input);
    sections->addLayout(request);

    // This check guards the dereferences of the optional below, so hasStepOutputs() must be true
    // only when the list is present.
    if (entry.hasStepOutputs()) {
        auto *steps = new QVBoxLayout;
        steps->setSpacing(8);
        steps->addWidget(
            sectionLabel(u"list.number"_s, HistoryDetailLogic::stepsTitle(entry.stepOutputs->size()), content));
        int index = 0;
        // The cards receive a zero-based index, since index++ passes the value before the
        // increment: three steps get 0, 1 and 2. The copied text numbers its steps from 1.
        for (const HistoryStepOutput &step : *entry.stepOutputs)
            steps->addWidget(new StepDetailCard(index++, step, m_clipboard, content));
        sections->addLayout(steps);
    }

    // Presence decides, not content: an empty summary still gets its section, just as copyText()
    // still writes its heading.
    if (entry.summary) {
        auto *result = new QVBoxLayout;
        result->setSpacing(6);
        result->addWidget(sectionLabel(u"checkmark.seal"_s, u"Resultado Final"_s, content));
        m_summary = new TextBlock(*entry.summary, content);
        m_summary->setObjectName(u"historyDetailSummary"_s);
        m_summary->setFont(scaledFont(font(), 12));
        // A summary recognised as an error is shown in red at 0.8 opacity, any other in the accent
        // colour.
        OrvTheme::setTextColor(m_summary, HistoryRowLogic::isErrorSummary(*entry.summary)
                                              ? withAlpha(OrvTheme::red(), 0.8)
                                              : OrvTheme::accent());
        result->addWidget(m_summary);
        sections->addLayout(result);
    }
    // Takes up the spare height, so that a short entry stays at the top instead of being spread
    // over the sheet.
    sections->addStretch(1);
    // The content already has its layout when it is handed over, as QScrollArea requires for it to
    // be shown properly; the scroll area owns it from here.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
}

QList<StepDetailCard *> HistoryDetailView::cards() const
{
    // The view keeps no list of its cards and searches its child tree at each call, which gives an
    // empty list for an entry without steps.
    return findChildren<StepDetailCard *>();
}

void HistoryDetailView::copyAll()
{
    // The text is built at the click from m_entry, so it includes the steps and outputs whatever
    // the scroll position or the state of the cards.
    HistoryCopy::toClipboard(m_clipboard, HistoryDetailLogic::copyText(m_entry));
    HistoryCopy::flash(this, HistoryRowLogic::kCopiedFeedbackMs, [this](bool on) { setCopiedAll(on); });
}

// Changes the flag, symbol, text and colour together. The `false` branch repeats the values the
// constructor starts with, so a change to the button's resting look has to be made in both places.
void HistoryDetailView::setCopiedAll(bool copied)
{
    m_copiedAll = copied;
    const QColor color = copied ? OrvTheme::green() : OrvTheme::textSecondary();
    m_copyAllSymbol->setSymbol(copied ? u"checkmark"_s : u"doc.on.doc"_s, color);
    m_copyAllText->setText(copied ? u"Copiado!"_s : u"Copiar tudo"_s);
    OrvTheme::setTextColor(m_copyAllText, color);
}

} // namespace orv

#include "moc_HistoryDetailView.cpp"
