/*
 * Wraps an HTML fragment in a fixed dark page and shows it under a header bar, inside a thin
 * border. The constructor does all the work: it passes the text from pageText() to the page widget
 * once and keeps the bare fragment for the copy button. Nothing here replaces the content later,
 * so different HTML needs a new panel.
 */
#include "ui/browser/WebPreviewPanel.h"

#include "editor/EditorPreviewRenderer.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/browser/GlassBand.h"
#include "ui/editor/EditorPreviewWebView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Ends with the body still open; pageText() adds the fragment and the closing tags. A style
// element inside the fragment comes after these rules, so it wins over them at equal specificity.
// The metric classes are there for fragments to use.
constexpr char16_t kHead[] = uR"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<style>
* { margin: 0; padding: 0; box-sizing: border-box; }
body { font-family: -apple-system, BlinkMacSystemFont, 'SF Pro', system-ui, sans-serif; background: rgb(15, 15, 20); color: rgb(230, 230, 240); padding: 16px; font-size: 13px; line-height: 1.5; }
h1, h2, h3 { color: rgb(143, 92, 255); margin-bottom: 8px; }
h1 { font-size: 18px; }
h2 { font-size: 15px; }
h3 { font-size: 13px; }
table { width: 100%; border-collapse: collapse; margin: 8px 0; }
th { background: rgba(143, 92, 255, 0.15); color: rgb(143, 92, 255); text-align: left; padding: 6px 8px; font-size: 11px; font-weight: 600; }
td { padding: 5px 8px; border-bottom: 1px solid rgba(255,255,255,0.05); font-size: 12px; font-family: 'SF Mono', monospace; }
tr:nth-child(even) { background: rgba(255,255,255,0.02); }
code { background: rgba(255,255,255,0.06); padding: 2px 5px; border-radius: 3px; font-size: 12px; }
pre { background: rgba(255,255,255,0.04); padding: 10px; border-radius: 6px; overflow-x: auto; font-size: 12px; }
a { color: rgb(143, 92, 255); }
.metric { display: inline-block; background: rgba(255,255,255,0.04); border: 1px solid rgba(255,255,255,0.06); border-radius: 8px; padding: 10px 14px; margin: 4px; min-width: 120px; }
.metric-value { font-size: 22px; font-weight: 700; color: rgb(143, 92, 255); }
.metric-label { font-size: 10px; color: rgba(230,230,240,0.5); text-transform: uppercase; }
</style>
</head>
<body>
)";

QToolButton *headerButton(const QString &name, const QString &symbol, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(symbolIcon(symbol, OrvTheme::textSecondary()));
    b->setIconSize(QSize(11, 11));
    return b;
}

} // namespace

// The fragment goes in without escaping: "<h2>Total</h2>" becomes a heading, so plain text holding
// "<" or "&" must be escaped by the caller. A complete document does not belong here, since the
// head and body are already supplied.
QString WebPreviewPanel::pageText(const QString &html)
{
    return QString::fromUtf16(kHead) + html + u"\n</body>\n</html>"_s;
}

WebPreviewPanel::WebPreviewPanel(const QString &html, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_html(html)
{
    setObjectName(u"webPreviewPanel"_s);
    auto *column = new QVBoxLayout(this);
    // The one pixel margin leaves room for the border that paintEvent() draws; without it the
    // child widgets would cover the line.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *header = new GlassBand(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 6, 10, 6);
    auto *globe = new QLabel(header);
    globe->setPixmap(symbolPixmap(u"globe"_s, 11, OrvTheme::accent(), devicePixelRatioF()));
    row->addWidget(globe);
    auto *title = new QLabel(u"Visualização"_s, header);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(10);
    title->setFont(bold);
    OrvTheme::setTextColor(title, OrvTheme::textPrimary());
    row->addWidget(title);
    row->addStretch();
    auto *copy = headerButton(u"webPreviewCopy"_s, u"doc.on.doc"_s, header);
    copy->setToolTip(u"Copiar HTML"_s);
    // The fragment as given, not the page around it.
    connect(copy, &QToolButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(m_html); });
    row->addWidget(copy);
    auto *close = headerButton(u"webPreviewClose"_s, u"xmark"_s, header);
    // The callback moves into the connection and lives as long as it does. An empty one leaves the
    // button without effect.
    connect(close, &QToolButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss)
            onDismiss();
    });
    row->addWidget(close);
    column->addWidget(header);

    m_page = new EditorPreviewWebView(nullptr, this); // the fragment issues no pictures
    // With the minimum below, the layout may give the page any height from 120 to 300, so long
    // HTML cannot stretch the panel without end.
    m_page->setMaximumHeight(300);
    m_page->setMinimumHeight(120);
    m_page->setContent(EditorPreviewRenderer::Output{pageText(html), std::nullopt}, false);
    column->addWidget(m_page);
}

// No brush is set, so only the outline is drawn. The inset of 0.25 is half the pen width and keeps
// the line from being clipped at the edges.
void WebPreviewPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(OrvTheme::border(), 0.5));
    p.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}

} // namespace orv

#include "moc_WebPreviewPanel.cpp"
