#include "ui/media/FileAnalysisBannerView.h"

#include "config/SettingsOpener.h"
#include "media/FileAnalysisJobController.h"
#include "models/SettingsPane.h"
#include "platform/DesktopOpener.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

constexpr int kBannerMaxWidth = 560;

QPushButton *smallButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    QFont font = button->font();
    font.setPointSizeF(11);
    button->setFont(font);
    return button;
}

} // namespace

FileAnalysisBannerView::FileAnalysisBannerView(FileAnalysisJobController &job, Actions actions, QWidget *parent)
    : QWidget(parent), m_job(job), m_actions(std::move(actions))
{
    setObjectName(u"fileAnalysisBanner"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(kBannerMaxWidth);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    m_spinner = new MiniSpinner(this);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_mark = new QLabel(this);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(u"fileAnalysisBannerTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    m_subtitle = new ElidedLabel(this);
    m_subtitle->setObjectName(u"fileAnalysisBannerDetail"_s);
    m_subtitle->setElideMode(Qt::ElideRight);
    OrvTheme::setTextColor(m_subtitle, OrvTheme::textSecondary());
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_cancel = smallButton(u"Cancelar"_s, "fileAnalysisCancel", this);
    m_open = smallButton(u"Abrir"_s, "fileAnalysisOpen", this);
    m_finder = smallButton(u"Finder"_s, "fileAnalysisReveal", this);
    m_settings = smallButton(u"Configurações"_s, "fileAnalysisSettings", this);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"fileAnalysisClose"_s);
    m_close->setAutoRaise(true);
    m_close->setIcon(symbolIcon(u"xmark"_s, OrvTheme::textSecondary()));
    for (QWidget *button : {static_cast<QWidget *>(m_cancel), static_cast<QWidget *>(m_open),
                            static_cast<QWidget *>(m_finder), static_cast<QWidget *>(m_settings),
                            static_cast<QWidget *>(m_close)})
        row->addWidget(button, 0, Qt::AlignVCenter);

    connect(m_cancel, &QPushButton::clicked, this, [this] { m_job.cancel(); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        // The file of the card as drawn, even if the queue moved on since.
        if (m_card.openLabel && m_actions.openInEditor && !m_open->property("path").toString().isEmpty())
            m_actions.openInEditor(m_open->property("path").toString());
    });
    connect(m_finder, &QPushButton::clicked, this, [this] {
        const FileAnalysisStatus &status = m_job.status();
        if (status.kind != FileAnalysisStatus::Kind::succeeded || status.outputs.isEmpty())
            return;
        if (m_actions.reveal)
            m_actions.reveal(status.outputs);
        else
            DesktopOpener::reveal(status.outputs);
    });
    connect(m_settings, &QPushButton::clicked, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
        else
            SettingsOpener::open(SettingsPane::fileAnalysis);
    });
    connect(m_close, &QToolButton::clicked, this, [this] { m_job.dismiss(); });
    connect(&m_job, &FileAnalysisJobController::statusChanged, this, &FileAnalysisBannerView::refresh);
    refresh();
}

void FileAnalysisBannerView::refresh()
{
    using Look = FileAnalysisBannerLogic::Card::Look;
    m_card = FileAnalysisBannerLogic::card(m_job.status());
    const Look look = m_card.look;
    m_spinner->setVisible(look == Look::running);
    m_mark->setVisible(look == Look::succeeded || look == Look::failed);
    if (look == Look::succeeded)
        m_mark->setPixmap(symbolPixmap(u"checkmark.circle.fill"_s, 16, OrvTheme::green(), devicePixelRatioF()));
    else if (look == Look::failed)
        m_mark->setPixmap(symbolPixmap(u"xmark.circle.fill"_s, 16, OrvTheme::red(), devicePixelRatioF()));
    m_title->setVisible(look == Look::running || look == Look::succeeded);
    m_title->setText(look == Look::failed ? QString() : m_card.title);
    QFont detailFont = look == Look::succeeded ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font();
    detailFont.setPointSizeF(11);
    m_subtitle->setFont(detailFont);
    m_subtitle->setMaximumLines(look == Look::running ? 2 : look == Look::failed ? 3 : 1);
    m_subtitle->setFullText(look == Look::failed ? m_card.title : m_card.subtitle);
    m_cancel->setVisible(look == Look::running);
    m_open->setVisible(m_card.openLabel.has_value());
    m_open->setText(m_card.openLabel.value_or(QString()));
    m_open->setProperty("path", m_job.status().outputs.value(0));
    m_finder->setVisible(look == Look::succeeded);
    m_settings->setVisible(look == Look::failed && m_card.showsSettings);
    m_close->setVisible(look == Look::succeeded || look == Look::failed);
    setVisible(look != Look::hidden);
    updateGeometry();
    update();
    Q_EMIT layoutChanged();
}

QSize FileAnalysisBannerView::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return {std::min(std::max(hint.width(), 320), kBannerMaxWidth), hint.height()};
}

void FileAnalysisBannerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -4);
    // A soft shadow under the card: black at 16 %, three points down.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 41));
    painter.drawRoundedRect(card.translated(0, 3), 10, 10);
    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(OrvTheme::border(), 0.5));
    painter.drawRoundedRect(card, 10, 10);
}

} // namespace orv
