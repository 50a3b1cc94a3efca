/*
 * Builds the browser pane's toolbar and page and keeps the two in step. Commands go one way: the
 * history buttons and a submitted address reach the web view through signal connections. State
 * comes back through pageStateChanged into followPage(), which copies it into the members and has
 * restyle() redraw the toolbar from them. m_currentURL is shared by the address field, the
 * security icon and the button that opens the page outside. The constructor makes its connections
 * before it asks for the first load, so the first report already finds the toolbar listening.
 */
#include "ui/browser/EmbeddedBrowserView.h"

#include "platform/DesktopOpener.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/browser/GlassBand.h"
#include "ui/browser/BrowserWebView.h"
#include "ui/browser/WebEngineBrowserAgent.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The button starts without an icon; the constructor or restyle() gives it one. The parent owns
// it.
QToolButton *barButton(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(14, 14));
    return b;
}

// The address field's rounded row.
class AddressRow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Half of the 0.5 wide pen falls on each side of the path, so the inset of 0.25 keeps the
    // whole line inside the widget. A row 200 wide has its path from 0.25 to 199.75 and its stroke
    // from 0 to 200.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
        p.fillPath(path, OrvTheme::bg());
        p.setPen(QPen(OrvTheme::border(), 0.5));
        p.drawPath(path);
    }
};

} // namespace

EmbeddedBrowserView::EmbeddedBrowserView(const QUrl &initialURL, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_onDismiss(std::move(onDismiss))
{
    setObjectName(u"embeddedBrowser"_s);
    // The automatic fill paints with the palette's Window colour, so the flag and the palette
    // change below work only as a pair.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OrvTheme::bg());
    setPalette(pal);
    m_currentURL = initialURL.toString(QUrl::FullyEncoded);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *band = new GlassBand(this);
    band->setObjectName(u"browserToolbar"_s);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(6);

    m_close = barButton(u"browserClose"_s, band);
    m_close->setToolTip(u"Voltar ao terminal"_s);
    // An empty callback leaves the button without effect, since calling an empty std::function
    // throws. The pane does not hide itself; that is left to the callback.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    row->addWidget(m_close);
    m_back = barButton(u"browserBack"_s, band);
    row->addWidget(m_back);
    m_forward = barButton(u"browserForward"_s, band);
    row->addWidget(m_forward);
    m_reload = barButton(u"browserReload"_s, band);
    row->addWidget(m_reload);

    auto *address = new AddressRow(band);
    address->setObjectName(u"browserAddressRow"_s);
    auto *addressRow = new QHBoxLayout(address);
    addressRow->setContentsMargins(8, 4, 8, 4);
    addressRow->setSpacing(4);
    m_spinner = new MiniSpinner(address);
    addressRow->addWidget(m_spinner);
    m_security = new QLabel(address);
    m_security->setObjectName(u"browserSecurity"_s);
    addressRow->addWidget(m_security);
    m_address = new QLineEdit(address);
    m_address->setObjectName(u"browserAddress"_s);
    m_address->setFrame(false);
    m_address->setPlaceholderText(u"URL"_s);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    m_address->setFont(mono);
    m_address->setStyleSheet(u"QLineEdit { background: transparent; color: %1; }"_s.arg(OrvTheme::textPrimary().name()));
    m_address->setText(m_currentURL);
    connect(m_address, &QLineEdit::returnPressed, this, &EmbeddedBrowserView::submitAddress);
    addressRow->addWidget(m_address, 1);
    row->addWidget(address, 1);

    m_outside = barButton(u"browserOpenOutside"_s, band);
    m_outside->setToolTip(u"Abrir no navegador"_s);
    m_outside->setIcon(symbolIcon(u"arrow.up.right.square"_s, OrvTheme::textSecondary()));
    // Uses the address the page last reported, not text still being typed in the field. The answer
    // is dropped, so on an address that is not http or https the click does nothing.
    connect(m_outside, &QToolButton::clicked, this, [this] { openOutside(m_currentURL); });
    row->addWidget(m_outside);

    m_title = new QLabel(band);
    m_title->setObjectName(u"browserTitle"_s);
    // The title is the page's own text; as plain text, a title such as "<b>x</b>" shows its tags
    // instead of turning bold.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMaximumWidth(150);
    m_title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = m_title->font();
    small.setPointSizeF(10);
    m_title->setFont(small);
    OrvTheme::setTextColor(m_title, OrvTheme::textSecondary());
    row->addWidget(m_title);
    column->addWidget(band);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    m_web = new BrowserWebView(this);
    column->addWidget(m_web, 1);
    // The agent calls shared_from_this(), so it has to be owned by a shared_ptr. A caller may keep
    // it longer than this pane lives.
    m_agent = std::make_shared<WebEngineBrowserAgent>(m_web);

    // The toolbar's commands go to this pane's own page only.
    connect(m_back, &QToolButton::clicked, m_web, &BrowserWebView::goBack);
    connect(m_forward, &QToolButton::clicked, m_web, &BrowserWebView::goForward);
    connect(m_reload, &QToolButton::clicked, m_web, &BrowserWebView::reload);
    // A submitted address passes through the pane's own signal, so other listeners get the same
    // address as the page.
    connect(this, &EmbeddedBrowserView::navigateRequested, m_web, &BrowserWebView::load);
    connect(m_web, &BrowserWebView::pageStateChanged, this, &EmbeddedBrowserView::followPage);

    // Draws the initial state, in which m_isLoading is already true: the spinner shows and both
    // history buttons are disabled before the page has reported anything.
    restyle();
    m_web->load(initialURL);
}

EmbeddedBrowserView::~EmbeddedBrowserView() = default;

QString EmbeddedBrowserView::urlInput() const
{
    return m_address->text();
}

// Strict mode rejects malformed text instead of repairing it. "example.com" is still valid, as a
// relative address with an empty scheme, so it is returned here and turned down later by
// openOutside().
std::optional<QUrl> EmbeddedBrowserView::parseAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

bool EmbeddedBrowserView::openOutside(const QString &address)
{
    const auto url = parseAddress(address);
    if (!url || (url->scheme() != u"http" && url->scheme() != u"https"))
        return false;
    return DesktopOpener::openWebLink(*url);
}

// Text that does not parse stays in the field and nothing is sent. m_currentURL is left alone
// here; it changes once the page reports its new address.
void EmbeddedBrowserView::submitAddress()
{
    if (const auto url = parseAddress(m_address->text()))
        Q_EMIT navigateRequested(*url);
}

void EmbeddedBrowserView::followPage()
{
    const QString url = m_web->currentURL();
    // The field is rewritten only when the address itself changed, so a report about the title or
    // loading does not wipe out what the user is typing.
    if (url != m_currentURL) {
        m_currentURL = url;
        m_address->setText(url);
    }
    m_pageTitle = m_web->title();
    m_isLoading = m_web->isLoading();
    m_canGoBack = m_web->canGoBack();
    m_canGoForward = m_web->canGoForward();
    restyle();
}

// Reads only the members, so it can run any number of times. Each history button takes its enabled
// state and its icon colour from the same flag, which keeps the two from disagreeing.
void EmbeddedBrowserView::restyle()
{
    const QColor secondary = OrvTheme::textSecondary();
    m_close->setIcon(symbolIcon(u"xmark.circle.fill"_s, secondary));
    m_back->setEnabled(m_canGoBack);
    m_back->setIcon(symbolIcon(u"chevron.left"_s, m_canGoBack ? OrvTheme::textPrimary() : withAlpha(secondary, 0.3)));
    m_forward->setEnabled(m_canGoForward);
    m_forward->setIcon(
        symbolIcon(u"chevron.right"_s, m_canGoForward ? OrvTheme::textPrimary() : withAlpha(secondary, 0.3)));
    m_reload->setIcon(symbolIcon(m_isLoading ? u"xmark"_s : u"arrow.clockwise"_s, secondary));
    m_spinner->setVisible(m_isLoading);
    const bool secure = m_currentURL.startsWith(u"https");
    m_security->setPixmap(symbolPixmap(secure ? u"lock.fill"_s : u"globe"_s, 9, secure ? OrvTheme::green() : secondary,
                                       devicePixelRatioF()));
    // The pixmap does not tell which symbol it shows, so the name is kept beside it, chosen by the
    // same condition.
    m_security->setProperty("symbol", secure ? u"lock.fill"_s : u"globe"_s);
    // 150 matches the label's maximum width set in the constructor; change both together. The
    // tooltip keeps the full title.
    m_title->setText(m_title->fontMetrics().elidedText(m_pageTitle, Qt::ElideRight, 150));
    m_title->setToolTip(m_pageTitle);
}

} // namespace orv

#include "moc_EmbeddedBrowserView.cpp"
