/*
 * Builds the tab's placeholder, progress, error and status widgets. Data comes in through setters
 * that write label text and, for the status banner, also pick an icon and a tint. Control goes out
 * by connecting each button straight to a method of the tab, which is thus asked to start, cancel,
 * retry or dismiss; no widget here shows or hides itself. Labels fed by setters start empty, so
 * the setter has to run before they say anything. Full-page views share the centred column helper,
 * while the overlay and banners paint their own background.
 */
#include "ui/disk/DiskStateViews.h"

#include "disk/DiskNode.h"
#include "platform/ByteCount.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskAnalyzerLogic.h"
#include "ui/disk/DiskAnalyzerView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The normal family comes from the application font, the monospaced one from the system's fixed
// font, whose equally wide digits keep a running counter from jittering.
QFont pointFont(qreal points, QFont::Weight weight = QFont::Normal, bool monospaced = false)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Plain text is forced because messages may contain characters that Qt would otherwise take for
// markup.
QLabel *textLabel(const QString &text, qreal points, const QColor &color, QWidget *parent,
                  QFont::Weight weight = QFont::Normal, bool monospaced = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pointFont(points, weight, monospaced));
    OrvTheme::setTextColor(label, color);
    return label;
}

QLabel *symbolLabel(const QString &symbol, int size, const QColor &tint, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, size, tint, parent->devicePixelRatioF()));
    return label;
}

QProgressBar *busyIndicator(int width, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    // A minimum and maximum of 0 put the bar in Qt's busy mode, which shows activity without a
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    return bar;
}

// Adds only the upper stretch. The caller must add a matching one after its last widget, or the
// content sinks to the bottom instead of sitting in the middle.
QVBoxLayout *centredColumn(QWidget *owner, int spacing)
{
    auto *column = new QVBoxLayout(owner);
    column->setSpacing(spacing);
    column->addStretch(1);
    return column;
}

void addCentred(QVBoxLayout *column, QWidget *widget) { column->addWidget(widget, 0, Qt::AlignHCenter); }

} // namespace

DiskIdlePlaceholder::DiskIdlePlaceholder(DiskAnalyzerView &tab, QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *column = centredColumn(this, 16);
    addCentred(column, symbolLabel(u"externaldrive"_s, 40, withAlpha(OrvTheme::textSecondary(), 0.4), this));
    addCentred(column, textLabel(u"Nenhuma análise ativa"_s, 14, OrvTheme::textSecondary(), this, QFont::Medium));
    addCentred(column, textLabel(u"Escaneie este diretório para ver o que ocupa espaço."_s, 12,
                                 withAlpha(OrvTheme::textSecondary(), 0.8), this));
    m_scan = new QPushButton(u"Analisar agora"_s, this);
    m_scan->setDefault(true);
    addCentred(column, m_scan);
    column->addStretch(1);
    connect(m_scan, &QPushButton::clicked, &tab, &DiskAnalyzerView::startScan);
}

DiskScanningView::DiskScanningView(DiskAnalyzerView &tab, QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *column = centredColumn(this, 16);
    addCentred(column, busyIndicator(160, this));
    addCentred(column, textLabel(u"Analisando disco..."_s, 14, OrvTheme::textPrimary(), this, QFont::Medium));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    m_items = textLabel({}, 12, OrvTheme::textSecondary(), this, QFont::Normal, true);
    m_bytes = textLabel({}, 16, OrvTheme::accent(), this, QFont::Bold);
    // Cut on the left so that the end of a long path, its most specific part, stays visible; the
    // 400 pixel limit below keeps changing paths from widening the column further.
    m_path = new ElidedLabel(QString(), Qt::ElideLeft, 1, this);
    m_path->setFont(pointFont(10));
    OrvTheme::setTextColor(m_path, withAlpha(OrvTheme::textSecondary(), 0.6));
    m_path->setMaximumWidth(400);
    lines->addWidget(m_items, 0, Qt::AlignHCenter);
    lines->addWidget(m_bytes, 0, Qt::AlignHCenter);
    lines->addWidget(m_path, 0, Qt::AlignHCenter);
    column->addLayout(lines);
    m_cancel = new QPushButton(u"Cancelar"_s, this);
    addCentred(column, m_cancel);
    column->addStretch(1);
    connect(m_cancel, &QPushButton::clicked, &tab, &DiskAnalyzerView::cancelScan);
}

// The path label gets the full string and does the shortening itself. The count is printed without
// digit grouping, so 12345 items read "12345 itens escaneados".
void DiskScanningView::setProgress(const DiskScanProgress &progress)
{
    m_items->setText(QString::number(progress.scannedItems) + u" itens escaneados"_s);
    m_bytes->setText(formattedByteCount(progress.bytesSeen));
    m_path->setFullText(progress.currentPath);
}

QString DiskScanningView::itemsText() const { return m_items->text(); }
QString DiskScanningView::bytesText() const { return m_bytes->text(); }

DiskErrorView::DiskErrorView(DiskAnalyzerView &tab, QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *column = centredColumn(this, 12);
    addCentred(column, symbolLabel(u"exclamationmark.triangle"_s, 32, OrvTheme::orange(), this));
    addCentred(column, textLabel(u"Erro ao analisar"_s, 14, OrvTheme::textPrimary(), this, QFont::Medium));
    m_message = textLabel({}, 12, OrvTheme::textSecondary(), this);
    m_message->setAlignment(Qt::AlignCenter);
    // Wrapping together with the maximum width makes a long message grow downwards instead of
    // sideways.
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(400);
    addCentred(column, m_message);
    m_retry = new QPushButton(u"Tentar novamente"_s, this);
    addCentred(column, m_retry);
    column->addStretch(1);
    connect(m_retry, &QPushButton::clicked, &tab, &DiskAnalyzerView::retryScan);
}

void DiskErrorView::setMessage(const QString &message) { m_message->setText(message); }
QString DiskErrorView::message() const { return m_message->text(); }

DiskScanningOverlay::DiskScanningOverlay(DiskAnalyzerView &tab, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    auto *card = new QWidget(this);
    card->setObjectName(u"diskScanCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and border on the card; without it the child widgets
    // would take them too. HexArgb preserves any alpha in the theme colours.
    card->setStyleSheet(u"#diskScanCard { background: %1; border: 1px solid %2; border-radius: 10px; }"_s.arg(
        OrvTheme::surface().name(QColor::HexArgb), OrvTheme::border().name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(busyIndicator(80, card), 0, Qt::AlignHCenter);
    column->addWidget(textLabel(u"Reanalisando…"_s, 12, OrvTheme::textPrimary(), card, QFont::Medium), 0,
                      Qt::AlignHCenter);
    m_progress = textLabel({}, 11, OrvTheme::textSecondary(), card, QFont::Normal, true);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_cancel = new QPushButton(u"Cancelar"_s, card);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // Centre alignment keeps the card at its preferred size; without it the layout would stretch
    // the card over the whole overlay.
    outer->addWidget(card, 0, Qt::AlignCenter);
    connect(m_cancel, &QPushButton::clicked, &tab, &DiskAnalyzerView::cancelScan);
}

void DiskScanningOverlay::setProgress(const DiskScanProgress &progress)
{
    m_progress->setText(DiskAnalyzerLogic::progressText(progress));
}

QString DiskScanningOverlay::progressText() const { return m_progress->text(); }

// Lays a black veil of alpha int(0.08 * 255) = int(20.4) = 20 over the whole widget. The card is a
// child and is painted afterwards, so it is not dimmed.
void DiskScanningOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.08 * 255)));
}

DiskInlineErrorBanner::DiskInlineErrorBanner(DiskAnalyzerView &tab, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(symbolLabel(u"exclamationmark.triangle.fill"_s, 11, OrvTheme::orange(), this));
    m_message = textLabel({}, 11, OrvTheme::textPrimary(), this);
    m_message->setWordWrap(true);
    row->addWidget(m_message, 1);
    m_retry = new QPushButton(u"Tentar novamente"_s, this);
    row->addWidget(m_retry);
    connect(m_retry, &QPushButton::clicked, &tab, &DiskAnalyzerView::retryScan);
}

void DiskInlineErrorBanner::setMessage(const QString &message) { m_message->setText(message); }
QString DiskInlineErrorBanner::message() const { return m_message->text(); }

// The surface fill goes first so that the line stays on top of it. The line takes the last row of
// pixels: at height 40 it is drawn at y 39, since rows count from 0.
void DiskInlineErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), OrvTheme::surface());
    painter.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(OrvTheme::orange(), 0.4));
}

DiskStatusBanner::DiskStatusBanner(DiskAnalyzerView &tab, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_text = textLabel({}, 11, OrvTheme::textPrimary(), this);
    m_text->setWordWrap(true);
    m_close = new QPushButton(this);
    m_close->setFlat(true);
    m_close->setIcon(symbolIcon(u"xmark"_s, OrvTheme::textSecondary()));
    m_close->setToolTip(u"Fechar"_s);
    // The button shows only an icon, so the tooltip text doubles as its name for screen readers.
    m_close->setAccessibleName(m_close->toolTip());
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_close);
    connect(m_close, &QPushButton::clicked, &tab, &DiskAnalyzerView::dismissStatus);
}

// Takes no separate severity: looksLikeErrorStatus decides from the text alone, so rewording a
// status message can change its colour and icon. The result is kept in m_isError because
// paintEvent needs it later.
void DiskStatusBanner::setStatus(const QString &text)
{
    m_isError = DiskAnalyzerLogic::looksLikeErrorStatus(text);
    const QColor tint = m_isError ? OrvTheme::orange() : OrvTheme::green();
    m_icon->setPixmap(symbolPixmap(m_isError ? u"exclamationmark.triangle.fill"_s : u"checkmark.circle.fill"_s, 11,
                                   tint, devicePixelRatioF()));
    m_text->setText(text);
    // Setting the labels repaints only them; the tint behind is this widget's own painting and
    // needs its own request.
    update();
}

QString DiskStatusBanner::text() const { return m_text->text(); }

// Until the first setStatus m_isError is false, so the tint starts out green. The fill has 8%
// opacity and lets what is behind show through, with a stronger 30% line along the top edge.
void DiskStatusBanner::paintEvent(QPaintEvent *)
{
    const QColor tint = m_isError ? OrvTheme::orange() : OrvTheme::green();
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(tint, 0.08));
    painter.fillRect(QRect(0, 0, width(), 1), withAlpha(tint, 0.3));
}

} // namespace orv

#include "moc_DiskStateViews.cpp"
