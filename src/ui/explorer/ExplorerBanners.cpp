/*
 * Strips above the file list that mirror the state of the pane. Each constructor builds its
 * widgets, connects one change signal of the pane or its provider to refresh(), and calls
 * refresh() once so that the strip starts in step. refresh() reads the state anew, shows or hides
 * the strip and fills its labels, and paintEvent() lays a translucent tint behind them. The
 * buttons call into the pane and do not touch the strip themselves; it follows when the signal
 * comes back. The pane is held by reference, so it has to outlive the strips.
 */
#include "ui/explorer/ExplorerBanners.h"

#include "files/ArchiveTypes.h"
#include "files/FileItemProvider.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/ExplorerPaths.h"
#include "ui/explorer/FileExplorerLogic.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace {

// Shared by the archive strip's icon, extract button, background and bottom line, at different
// opacities.
const QColor kPurple(175, 82, 222);

// Only the size comes from scaledFont(); the family is the system's fixed-width one. Monospaced
// text thus scales together with the ordinary labels next to it.
QFont bannerMonoFont(const QFont &base, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaledFont(base, points).pointSizeF());
    font.setWeight(weight);
    return font;
}

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel guesses the format by default. With plain text a file name or message holding "<b>"
    // is shown as typed, not rendered as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

namespace ExplorerBannerText {

QColor agentColor(ExecutionStepStatus status)
{
    switch (status) {
    case ExecutionStepStatus::failed:
    case ExecutionStepStatus::blocked:
        return OrvTheme::red();
    case ExecutionStepStatus::cancelled:
    case ExecutionStepStatus::skipped:
        return OrvTheme::orange();
    // Takes in each status not named above, so one added to the enum later shows green until it
    // gets a case of its own.
    default:
        return OrvTheme::green();
    }
}

QString agentCount(qsizetype count)
{
    // One wording serves singular and plural: 1 gives "1 item(ns)", 5 gives "5 item(ns)".
    return QString::number(count) + QStringLiteral(" item(ns)");
}

QString archiveTitle(const QString &kindLabel)
{
    return QStringLiteral("Dentro de ") + kindLabel + u':';
}

QString typeAheadCount(qsizetype shown, qsizetype total)
{
    // 3 shown out of 120 gives "· 3 de 120".
    return QStringLiteral("· %1 de %2").arg(shown).arg(total);
}

} // namespace ExplorerBannerText

// ---- Agent change -------------------------------------------------------------------

AgentMutationBanner::AgentMutationBanner(FileExplorerLogic &pane, QWidget *parent) : QWidget(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("agentMutationBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(5);
    const QFont font = scaledFont(this->font(), 9, QFont::Medium);
    m_icon = plainLabel(this);
    m_title = plainLabel(this);
    m_title->setText(QStringLiteral("Pasta atualizada pelo agente"));
    m_title->setFont(font);
    m_count = plainLabel(this);
    m_count->setFont(font);
    row->addWidget(m_icon);
    row->addWidget(m_title);
    row->addStretch(1);
    row->addWidget(m_count);
    connect(&m_pane, &FileExplorerLogic::highlightChanged, this, &AgentMutationBanner::refresh);
    // Sets m_tint and the visibility before the first paint, without waiting for a signal.
    refresh();
}

QString AgentMutationBanner::countText() const
{
    return m_count->text();
}

void AgentMutationBanner::refresh()
{
    const qsizetype count = m_pane.agentHighlightedPaths().size();
    // One highlighted path is enough to show the strip. The lines below run at zero too, so
    // countText() and tint() stay current while it is hidden; the text is then "0 item(ns)".
    setVisible(count > 0);
    m_tint = ExplorerBannerText::agentColor(m_pane.agentMutationStatus());
    // The colour is baked into the pixmap, so a new status needs a new picture and not just a new
    // text colour.
    m_icon->setPixmap(symbolPixmap(QStringLiteral("sparkles"), 9, m_tint, devicePixelRatioF()));
    OrvTheme::setTextColor(m_title, m_tint);
    OrvTheme::setTextColor(m_count, m_tint);
    m_count->setText(ExplorerBannerText::agentCount(count));
    // The labels repaint themselves, but the background depends on m_tint and has to be asked for.
    update();
}

void AgentMutationBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Child widgets are painted after their parent, so the tint lies behind the icon and the
    // texts.
    p.fillRect(rect(), withAlpha(m_tint, 0.08));
}

// ---- Archive --------------------------------------------------------------------------

ArchiveBanner::ArchiveBanner(FileExplorerLogic &pane, QWidget *parent) : QWidget(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("archiveBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);
    auto *icon = plainLabel(this);
    icon->setPixmap(symbolPixmap(QStringLiteral("doc.zipper"), 14, kPurple, devicePixelRatioF()));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    m_title = plainLabel(this);
    m_title->setFont(scaledFont(font(), 11, QFont::DemiBold));
    OrvTheme::setTextColor(m_title, OrvTheme::textPrimary());
    // Elided in the middle, so that the start of a long archive name and its extension both stay
    // readable. The member is a plain QLabel pointer, hence the casts wherever the full text is
    // set or read.
    m_name = new ElidedLabel(QString(), Qt::ElideMiddle, 1, this);
    m_name->setFont(bannerMonoFont(font(), 11));
    OrvTheme::setTextColor(m_name, OrvTheme::textSecondary());
    first->addWidget(m_title);
    first->addWidget(m_name, 1);
    texts->addLayout(first);
    m_subPath = new ElidedLabel(QString(), Qt::ElideMiddle, 1, this);
    m_subPath->setFont(bannerMonoFont(font(), 10));
    OrvTheme::setTextColor(m_subPath, OrvTheme::textSecondary());
    texts->addWidget(m_subPath);
    row->addLayout(texts, 1);

    // Both buttons share this look. The background is written as HexArgb because the default form
    // of name() leaves out the alpha, and the 12% purple would turn solid.
    auto chip = [this](const QString &text, const QString &symbol, const QColor &background) {
        auto *button = new QPushButton(symbolIcon(symbol), text, this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(scaledFont(font(), 11));
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 8px; border-radius: 4px; background: %1; }")
                                  .arg(background.name(QColor::HexArgb)));
        return button;
    };
    m_extract = chip(QStringLiteral("Extrair Tudo"), QStringLiteral("arrow.down.doc.fill"), withAlpha(kPurple, 0.12));
    m_extract->setToolTip(QStringLiteral("Extrai todo o conteúdo do archive ao lado dele"));
    connect(m_extract, &QPushButton::clicked, &m_pane, &FileExplorerLogic::extractCurrentArchiveAll);
    m_leave = chip(QStringLiteral("Sair"), QStringLiteral("xmark"), OrvTheme::surface());
    connect(m_leave, &QPushButton::clicked, &m_pane, &FileExplorerLogic::leaveArchive);
    row->addWidget(m_extract);
    row->addWidget(m_leave);
    // The archive location belongs to the provider, so this strip listens there and not to the
    // pane.
    connect(&m_pane.provider(), &FileItemProvider::archiveLocationChanged, this, &ArchiveBanner::refresh);
    refresh();
}

QString ArchiveBanner::titleText() const
{
    return m_title->text();
}

QString ArchiveBanner::subPathText() const
{
    // isHidden() tells whether this label itself was hidden, whatever its parents' state, so the
    // answer holds before the window is shown. The full text is returned even when the label has
    // elided it on screen.
    return m_subPath->isHidden() ? QString() : static_cast<ElidedLabel *>(m_subPath)->fullText();
}

void ArchiveBanner::refresh()
{
    const auto location = m_pane.provider().archiveLocation();
    setVisible(location.has_value());
    // Outside an archive the labels keep their last texts, which are not seen because the whole
    // strip is hidden.
    if (!location)
        return;
    m_title->setText(ExplorerBannerText::archiveTitle(messageName(location->kind)));
    static_cast<ElidedLabel *>(m_name)->setFullText(ExplorerPaths::lastComponent(location->archivePath));
    // At the top of the archive the sub-path is empty and the second line disappears, instead of
    // showing a bare "/ ". Inside "docs" it reads "/ docs".
    m_subPath->setVisible(!location->subPath.isEmpty());
    static_cast<ElidedLabel *>(m_subPath)->setFullText(QStringLiteral("/ ") + location->subPath);
}

void ArchiveBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(kPurple, 0.06));
    // A separating line along the bottom edge, half a logical pixel high: one device pixel at a
    // display scale of 2.
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), withAlpha(kPurple, 0.3));
}

// ---- Type-ahead -----------------------------------------------------------------------

TypeAheadBanner::TypeAheadBanner(FileExplorerLogic &pane, QWidget *parent) : QWidget(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("typeAheadBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    auto *icon = plainLabel(this);
    icon->setPixmap(symbolPixmap(QStringLiteral("line.3.horizontal.decrease.circle.fill"), 11, OrvTheme::accent(),
                                 devicePixelRatioF()));
    row->addWidget(icon);
    auto *label = plainLabel(this);
    label->setText(QStringLiteral("Filtrando por:"));
    label->setFont(scaledFont(font(), 11));
    OrvTheme::setTextColor(label, OrvTheme::textSecondary());
    row->addWidget(label);
    m_query = plainLabel(this);
    m_query->setFont(bannerMonoFont(font(), 11, QFont::DemiBold));
    OrvTheme::setTextColor(m_query, OrvTheme::textPrimary());
    row->addWidget(m_query);
    m_count = plainLabel(this);
    m_count->setFont(scaledFont(font(), 11));
    OrvTheme::setTextColor(m_count, OrvTheme::textSecondary());
    row->addWidget(m_count);
    row->addStretch(1);
    auto *clear = new QPushButton(symbolIcon(QStringLiteral("xmark.circle.fill"), OrvTheme::textSecondary()),
                                  QStringLiteral("Limpar (Esc)"), this);
    clear->setObjectName(QStringLiteral("typeAheadClear"));
    clear->setFlat(true);
    clear->setFont(scaledFont(font(), 10));
    clear->setToolTip(QStringLiteral("Limpar filtro de digitação"));
    OrvTheme::setTextColor(clear, OrvTheme::textSecondary());
    // An empty query means no filter, which is also what refresh() tests to hide the strip.
    connect(clear, &QPushButton::clicked, this, [this] { m_pane.setTypeAheadQuery(QString()); });
    row->addWidget(clear);
    // Query and counts are read together whenever the displayed items change, so they describe the
    // same listing.
    connect(&m_pane, &FileExplorerLogic::displayedItemsChanged, this, &TypeAheadBanner::refresh);
    refresh();
}

QString TypeAheadBanner::queryText() const
{
    return m_query->text();
}

QString TypeAheadBanner::countText() const
{
    return m_count->text();
}

void TypeAheadBanner::refresh()
{
    const QString query = m_pane.typeAheadFilter().query;
    // The query decides, not the number of matches: a filter that matches nothing keeps the strip,
    // with "· 0 de 40" for a listing of 40, and so keeps its clear button within reach.
    setVisible(!query.isEmpty());
    // Without a filter queryText() gives the two quotation marks alone, not an empty string.
    m_query->setText(u'"' + query + u'"');
    // The first number is what the pane displays, the second the provider's whole listing.
    m_count->setText(ExplorerBannerText::typeAheadCount(m_pane.displayedItems().size(), m_pane.provider().items().size()));
}

void TypeAheadBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(OrvTheme::accent(), 0.06));
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), withAlpha(OrvTheme::accent(), 0.3));
}

// ---- Notice --------------------------------------------------------------------------

ExplorerNoticeBanner::ExplorerNoticeBanner(FileExplorerLogic &pane, QWidget *parent) : QWidget(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("explorerNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 6, 5);
    row->setSpacing(8);
    // The spinner and the icon share the leading place; refresh() shows one of them at a time.
    // Both are aligned to the top, so they stay beside the first line when a long text wraps.
    m_spinner = new MiniSpinner(this);
    row->addWidget(m_spinner, 0, Qt::AlignTop);
    m_icon = plainLabel(this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = plainLabel(this);
    m_text->setObjectName(QStringLiteral("explorerNoticeText"));
    m_text->setWordWrap(true);
    // A failure's reason can be copied into a search or a report.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(scaledFont(font(), 11));
    row->addWidget(m_text, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("explorerNoticeClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(symbolIcon(QStringLiteral("xmark"), OrvTheme::textSecondary()));
    m_close->setIconSize(QSize(9, 9));
    m_close->setAccessibleName(QStringLiteral("Fechar aviso"));
    // The strip keeps its height from work under way to its ending.
    QSizePolicy keepsRoom = m_close->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_close->setSizePolicy(keepsRoom);
    connect(m_close, &QToolButton::clicked, &m_pane, &FileExplorerLogic::dismissNotice);
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(&m_pane, &FileExplorerLogic::noticeChanged, this, &ExplorerNoticeBanner::refresh);
    refresh();
}

QString ExplorerNoticeBanner::text() const
{
    return m_text->text();
}

void ExplorerNoticeBanner::refresh()
{
    const std::optional<ExplorerNotice> &notice = m_pane.notice();
    setVisible(notice.has_value());
    // Text and tint keep their last values when the notice goes. Before the first notice m_tint is
    // an invalid colour, but the strip is hidden then and does not paint.
    if (!notice)
        return;
    using Tone = ExplorerNotice::Tone;
    const bool working = notice->tone == Tone::working;
    // Failed is red, working takes the accent colour, and what remains is green.
    m_tint = notice->tone == Tone::failed ? OrvTheme::red() : working ? OrvTheme::accent() : OrvTheme::green();
    m_spinner->setVisible(working);
    m_icon->setVisible(!working);
    // While work is under way the icon is hidden, so its pixmap is made only for an ending, in the
    // tint chosen above.
    if (!working) {
        m_icon->setPixmap(symbolPixmap(notice->tone == Tone::failed ? QStringLiteral("exclamationmark.triangle.fill")
                                                                    : QStringLiteral("checkmark.circle.fill"),
                                       12, m_tint, devicePixelRatioF()));
    }
    m_text->setText(notice->text);
    // Work under way cannot be stopped from here; it ends on its own.
    m_close->setVisible(!working);
    // The tone may have changed m_tint, which the background uses.
    update();
}

void ExplorerNoticeBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(m_tint, 0.08));
    // The bottom line takes the neutral border colour, so it looks the same for each tone.
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), withAlpha(OrvTheme::border(), 0.5));
}

} // namespace orv

#include "moc_ExplorerBanners.cpp"
