/*
 * Shows the result of one comparison in a dialog whose body is a stack of three pages: spinner,
 * message and hunks. The first show event starts compare() on a pool thread; its Outcome comes
 * back on the GUI thread, where load() sets the state, picks the message or the hunk page and then
 * emits loaded(). HunkView paints a hunk and answers the accessibility queries from the same row
 * geometry, so both must change together.
 */
#include "ui/explorer/FileCompareView.h"

#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/PaintedListAccessible.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"

#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

// Holds one of three results: identical set with an empty list, the files of the diff, or the
// error text. An empty list with identical unset also means no difference, and load() treats it
// that way.
struct Outcome {
    bool identical = false;
    std::expected<QList<DiffFile>, QString> files;
};

// Runs on a pool thread, so it touches no widget and works on the request alone. A request that
// holds no file pair skips the byte test and goes straight to the diff.
Outcome compare(const FileCompareRequest &request)
{
    if (const auto *files = std::get_if<FileCompareRequest::Files>(&request.source)) {
        if (FileCompareLogic::filesAreEqual(files->left, files->right))
            return {true, QList<DiffFile>()};
    }
    return {false, FileCompareLogic::diff(request)};
}

QFont compareMonoFont(const QFont &base, qreal points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaledFont(base, points).pointSizeF());
    return font;
}

// One hunk: its header and its lines, each on its kind's colour. A screen reader gets
// the lines as a list named by the header.
class HunkView final : public QWidget, public PaintedRows {
public:
    HunkView(const DiffHunk &hunk, QWidget *parent) : QWidget(parent), m_hunk(hunk)
    {
        m_font = compareMonoFont(font(), 11);
        m_headerFont = compareMonoFont(font(), 10);
        // Both fonts must be set by now, since sizeHint() measures them. The minimum keeps the
        // scroll area's layout from squeezing a hunk below the height its rows are painted at.
        setMinimumHeight(sizeHint().height());
        PaintedListAccessible::install();
        setAccessibleName(m_hunk.header);
    }

    int accessibleRowCount() const override { return int(m_hunk.lines.size()); }
    QString accessibleRowText(int row) const override
    {
        if (row < 0 || row >= m_hunk.lines.size())
            return {};
        const DiffLine &line = m_hunk.lines.at(row);
        // The sign is part of the text here, because the colour that tells added from removed
        // lines does not reach a screen reader.
        if (line.kind == DiffLine::Kind::added)
            return QStringLiteral("+ ") + line.text;
        if (line.kind == DiffLine::Kind::removed)
            return QStringLiteral("− ") + line.text;
        return line.text;
    }
    QRect accessibleRowRect(int row) const override
    {
        return QRect(0, headerHeight() + row * lineHeight(), width(), lineHeight());
    }
    int accessibleRowAt(const QPoint &point) const override
    {
        // Integer division rounds toward zero, so a point in the header can come out as row 0:
        // with a header of 22 and lines of 16, y = 10 gives -12 / 16 = 0. The test on y turns that
        // into -1, and a point below the last line gives -1 as well.
        const int row = (point.y() - headerHeight()) / lineHeight();
        return point.y() >= headerHeight() && row < m_hunk.lines.size() ? row : -1;
    }
    QWidget *rowsWidget() const override { return const_cast<HunkView *>(this); }
    QSize sizeHint() const override
    {
        // The padding of 2 and 8 pixels is repeated in lineHeight(), headerHeight() and
        // paintEvent(). A change in one place alone would move the rows reported to a screen
        // reader away from the painted ones.
        const int line = QFontMetrics(m_font).lineSpacing() + 2;
        const int header = QFontMetrics(m_headerFont).lineSpacing() + 8;
        return QSize(600, header + int(m_hunk.lines.size()) * line);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int lineHeight = QFontMetrics(m_font).lineSpacing() + 2;
        const int header = QFontMetrics(m_headerFont).lineSpacing() + 8;
        p.fillRect(QRect(0, 0, width(), header), OrvTheme::surface());
        p.setFont(m_headerFont);
        p.setPen(OrvTheme::textSecondary());
        p.drawText(QRect(8, 0, width() - 16, header), Qt::AlignVCenter | Qt::AlignLeft, m_hunk.header);
        p.setFont(m_font);
        int y = header;
        for (const DiffLine &line : m_hunk.lines) {
            const QRect row(0, y, width(), lineHeight);
            QString marker = QStringLiteral(" ");
            if (line.kind == DiffLine::Kind::added) {
                p.fillRect(row, withAlpha(OrvTheme::green(), 0.14));
                marker = QStringLiteral("+");
            } else if (line.kind == DiffLine::Kind::removed) {
                p.fillRect(row, withAlpha(OrvTheme::red(), 0.12));
                marker = QStringLiteral("−");
            }
            p.setPen(OrvTheme::textSecondary());
            p.drawText(QRect(6, y, 16, lineHeight), Qt::AlignCenter, marker);
            p.setPen(OrvTheme::textPrimary());
            // The marker cell spans x 6 to 22, so the text starts at 22 and leaves 6 pixels free
            // on the right. The text is not wrapped, which lets each line keep the same row
            // height.
            p.drawText(QRect(22, y, width() - 28, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, line.text);
            y += lineHeight;
        }
        // The frame comes last so that the row colours do not paint over it. The inset of half a
        // pixel keeps the whole 1-pixel pen inside the widget.
        p.setPen(QPen(OrvTheme::border(), 1));
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }

private:
    int lineHeight() const { return QFontMetrics(m_font).lineSpacing() + 2; }
    int headerHeight() const { return QFontMetrics(m_headerFont).lineSpacing() + 8; }

    DiffHunk m_hunk;
    QFont m_font;
    QFont m_headerFont;
};

} // namespace

FileCompareView::FileCompareView(const FileCompareRequest &request, QWidget *parent)
    : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("fileCompareView"));
    setWindowTitle(QStringLiteral("Comparar"));
    setMinimumSize(720, 460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto *icon = new QLabel(header);
    icon->setPixmap(symbolPixmap(QStringLiteral("arrow.left.arrow.right"), 14, OrvTheme::accent(), devicePixelRatioF()));
    row->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *title = new QLabel(QStringLiteral("Comparar"), header);
    title->setFont(scaledFont(font(), 13, QFont::DemiBold));
    titles->addWidget(title);
    auto *labels = new QLabel(request.leftLabel + QStringLiteral(" → ") + request.rightLabel, header);
    // The labels come from the request, and plain text shows a name with characters such as < or &
    // literally.
    labels->setTextFormat(Qt::PlainText);
    labels->setFont(scaledFont(font(), 11));
    OrvTheme::setTextColor(labels, OrvTheme::textSecondary());
    titles->addWidget(labels);
    row->addLayout(titles, 1);
    m_counts = new QLabel(header);
    m_counts->setObjectName(QStringLiteral("compareCounts"));
    m_counts->setFont(compareMonoFont(font(), 11));
    OrvTheme::setTextColor(m_counts, OrvTheme::textSecondary());
    m_counts->hide();
    row->addWidget(m_counts);
    auto *close = new QPushButton(QStringLiteral("Fechar"), header);
    close->setObjectName(QStringLiteral("compareClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    column->addWidget(header);
    column->addWidget(dividerLine(Qt::Horizontal, this));

    // The order in which pages join the stack fixes their indexes: 0 is the spinner, 1 the
    // message, 2 the hunks. load(), showMessage() and showDiff() switch pages by these numbers.
    m_body = new QStackedWidget(this);
    auto *loading = new QWidget(m_body);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new MiniSpinner(loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_body->addWidget(loading);

    auto *message = new QWidget(m_body);
    auto *messageColumn = new QVBoxLayout(message);
    messageColumn->setContentsMargins(30, 0, 30, 0);
    messageColumn->setSpacing(8);
    messageColumn->addStretch(1);
    m_messageIcon = new QLabel(message);
    m_messageIcon->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(m_messageIcon);
    m_message = new QLabel(message);
    m_message->setObjectName(QStringLiteral("compareMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(scaledFont(font(), 12));
    messageColumn->addWidget(m_message);
    messageColumn->addStretch(1);
    m_body->addWidget(message);

    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_hunks = new QVBoxLayout(content);
    m_hunks->setContentsMargins(12, 12, 12, 12);
    m_hunks->setSpacing(14);
    scroll->setWidget(content);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);
}

QString FileCompareView::messageText() const
{
    return m_message->text();
}

QString FileCompareView::countsText() const
{
    // isHidden() answers for the label's own hide() and show() calls, so the counts can be read
    // even while the dialog is not on screen; isVisible() would be false then.
    return m_counts->isHidden() ? QString() : m_counts->text();
}

void FileCompareView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown again after it was hidden, and a second load() would add the same
    // hunks to the layout once more.
    if (!m_started) {
        m_started = true;
        load();
    }
}

void FileCompareView::load()
{
    m_state = State::loading;
    m_body->setCurrentIndex(0);
    auto *watcher = new QFutureWatcher<Outcome>(this);
    // Connected before setFuture() so that a quick finish is not missed. The dialog is both
    // context and parent: destroying it drops the connection and the watcher, while the pool
    // thread goes on with its own copy of the request.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Outcome outcome = watcher->result();
        if (outcome.identical) {
            m_state = State::identical;
            showMessage(QStringLiteral("equal.circle"), QStringLiteral("Os dois lados são iguais."),
                        OrvTheme::textSecondary());
        } else if (!outcome.files) {
            m_state = State::failed;
            showMessage(QStringLiteral("exclamationmark.triangle"), outcome.files.error(), OrvTheme::orange());
        } else {
            m_files = *outcome.files;
            if (m_files.isEmpty()) {
                m_state = State::identical;
                showMessage(QStringLiteral("equal.circle"), QStringLiteral("Os dois lados são iguais."),
                            OrvTheme::textSecondary());
            } else {
                m_state = State::shown;
                showDiff();
            }
        }
        // Comes last, so that a slot reading state(), messageText() or countsText() sees the final
        // result.
        Q_EMIT loaded();
    });
    watcher->setFuture(QtConcurrent::run(&compare, m_request));
}

void FileCompareView::showMessage(const QString &symbol, const QString &text, const QColor &tint)
{
    m_messageIcon->setPixmap(symbolPixmap(symbol, 26, tint, devicePixelRatioF()));
    m_message->setText(text);
    m_body->setCurrentIndex(1);
}

void FileCompareView::showDiff()
{
    // first() needs a non-empty list, which load() checks before calling this. The counts in the
    // header are those of this first file, for example “+3 −1”.
    const DiffFile &first = m_files.first();
    m_counts->setText(QStringLiteral("+%1 −%2").arg(first.addedCount()).arg(first.removedCount()));
    m_counts->show();
    QWidget *content = m_hunks->parentWidget();
    for (const DiffFile &file : std::as_const(m_files)) {
        for (const DiffHunk &hunk : file.hunks)
            m_hunks->addWidget(new HunkView(hunk, content));
    }
    m_hunks->addStretch(1);
    m_body->setCurrentIndex(2);
}

} // namespace orv

#include "moc_FileCompareView.cpp"
