/*
 * Shows a service's cleanup findings as rows and sends the user's choices back to it. The service
 * holds the findings; its two change signals both lead to rebuild, which redraws the summary and
 * recreates the rows instead of patching them. A row's button goes through requestTrash, which
 * either calls trash directly or parks the finding in m_pendingReview until resolvePendingReview
 * gets the answer; trashAllSafe bypasses both. Sending a finding may rebuild the rows mid-call, so
 * the handlers work on copies. Results reach the owner through two callbacks, either of which may
 * be empty.
 */
#include "ui/disk/DiskReclaimView.h"

#include "disk/DiskHotspotService.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskViewSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace orv {

namespace {

// Plain text is forced so that a title or reason holding markup characters is shown literally. An
// invalid colour leaves the label with its inherited one, as for the empty page's heading.
QLabel *textLabel(const QString &text, qreal points, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSizeF(points);
    f.setWeight(weight);
    label->setFont(f);
    if (color.isValid())
        OrvTheme::setTextColor(label, color);
    return label;
}

QColor mint()
{
    return QColor(0, 199, 190);
}

QColor safetyColor(DiskReclaimSafety safety)
{
    return safety == DiskReclaimSafety::safe ? OrvTheme::green() : OrvTheme::orange();
}

} // namespace

// Keeps a reference to the service, which must therefore outlive the view. The widgets are built
// before the closing rebuild runs, since rebuild uses them without null checks.
DiskReclaimView::DiskReclaimView(DiskHotspotService &hotspot, std::function<void(const QString &)> onMessage,
                                 std::function<void()> onMutated, QWidget *parent)
    : QWidget(parent), m_hotspot(hotspot), m_onMessage(std::move(onMessage)), m_onMutated(std::move(onMutated))
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, OrvTheme::surface());
    setPalette(p);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(10);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(textLabel(QStringLiteral("O que limpar"), 12, QFont::DemiBold, OrvTheme::textPrimary(), header));
    m_subtitle = textLabel(QString(), 10, QFont::Normal, OrvTheme::textSecondary(), header);
    titles->addWidget(m_subtitle);
    h->addLayout(titles);
    h->addStretch(1);
    m_trashSafe = new QPushButton(QStringLiteral("Limpar seguros"), header);
    connect(m_trashSafe, &QPushButton::clicked, this, &DiskReclaimView::trashAllSafe);
    h->addWidget(m_trashSafe);
    layout->addWidget(header);
    layout->addWidget(dividerLine(Qt::Horizontal, this));

    // Page order matters: the empty page is added first and gets index 0, the scrolling list index
    // 1, and both rebuild and showsEmptyState rely on those numbers.
    m_content = new QStackedWidget(this);
    auto *empty = new QWidget(m_content);
    auto *e = new QVBoxLayout(empty);
    e->setSpacing(8);
    e->addStretch(1);
    auto *check = new QLabel(empty);
    check->setAlignment(Qt::AlignCenter);
    check->setPixmap(symbolPixmap(QStringLiteral("checkmark.circle"), 34, withAlpha(OrvTheme::green(), 0.8),
                                  devicePixelRatioF()));
    e->addWidget(check);
    auto *none = textLabel(QStringLiteral("Nenhum vilão acima de 50 MB"), 12, QFont::Medium, QColor(), empty);
    none->setAlignment(Qt::AlignCenter);
    e->addWidget(none);
    auto *hint = textLabel(QStringLiteral("A análise rápida cobre caches de desenvolvimento, Cursor e lixeira. O treemap à "
                                          "esquerda mostra o resto desta pasta."),
                           11, QFont::Normal, OrvTheme::textSecondary(), empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setContentsMargins(16, 0, 16, 0);
    e->addWidget(hint);
    e->addStretch(1);
    m_content->addWidget(empty);

    auto *scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch stays the last item: it pushes the rows to the top, and both rebuild and rows
    // leave it out of their counting.
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    m_content->addWidget(scroll);
    layout->addWidget(m_content, 1);

    connect(&m_hotspot, &DiskHotspotService::findingsChanged, this, &DiskReclaimView::rebuild);
    connect(&m_hotspot, &DiskHotspotService::progressChanged, this, &DiskReclaimView::rebuild);
    rebuild();
}

// While probing, the totals are left out and only the count of paths is shown. Otherwise the hit
// rate, a fraction, is cut to a whole percent, not rounded: 0.999 becomes 99.9 and shows as 99%.
QString DiskReclaimView::subtitle(bool probing, int probedCount, qint64 total, qint64 safe, double cacheHitRate)
{
    if (probing)
        return QStringLiteral("Medindo vilões conhecidos… ") + QString::number(probedCount) + QStringLiteral(" caminhos");
    return DiskViewSupport::bytes(total) + QStringLiteral(" recuperáveis · ") + DiskViewSupport::bytes(safe)
        + QStringLiteral(" seguros · cache ") + QString::number(qint64(std::trunc(cacheHitRate * 100.0)))
        + u'%';
}

QString DiskReclaimView::moveButtonTitle(const DiskReclaimFinding &finding)
{
    if (finding.action == DiskReclaimAction::emptyTrash)
        return QStringLiteral("Esvaziar a lixeira");
    return finding.safety == DiskReclaimSafety::safe ? QStringLiteral("Limpar") : QStringLiteral("Mover para Lixeira");
}

QString DiskReclaimView::subtitleText() const
{
    return m_subtitle->text();
}

bool DiskReclaimView::showsEmptyState() const
{
    return m_content->currentIndex() == 0;
}

QList<QWidget *> DiskReclaimView::rows() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_rows->count() - 1; ++i)
        out << m_rows->itemAt(i)->widget();
    return out;
}

void DiskReclaimView::rebuild()
{
    m_subtitle->setText(subtitle(m_hotspot.isProbing(), m_hotspot.probedCount(), m_hotspot.reclaimableTotalBytes(),
                                 m_hotspot.reclaimableSafeBytes(), m_hotspot.cacheHitRate()));
    m_trashSafe->setVisible(m_hotspot.reclaimableSafeBytes() >= 1);
    m_trashSafe->setEnabled(!m_hotspot.isProbing());
    const auto &findings = m_hotspot.findings();
    // The empty page needs both no findings and no running probe; an empty list during a probe
    // shows the list page, so the view does not claim that nothing was found while measuring goes
    // on.
    m_content->setCurrentIndex(findings.isEmpty() && !m_hotspot.isProbing() ? 0 : 1);
    // takeAt hands over the layout item but not its widget, so the two are freed separately.
    // Hiding takes the old row off the screen before its deferred deletion.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater(); // a button of it may be the sender of what rebuilds
        }
        delete item;
    }
    // Inserting at a running index keeps the service's order and places the rows ahead of the
    // stretch: three findings land at 0, 1 and 2, and the stretch ends up at 3.
    int index = 0;
    for (const DiskReclaimFinding &finding : findings)
        m_rows->insertWidget(index++, makeRow(finding, m_list));
}

// Builds a framed row inside a wrapper that adds the divider, and returns the wrapper. Both carry
// signatureId, so either widget can be traced to its finding.
QWidget *DiskReclaimView::makeRow(const DiskReclaimFinding &finding, QWidget *parent)
{
    auto *row = new QFrame(parent);
    row->setObjectName(QStringLiteral("reclaimRow"));
    row->setProperty("signatureId", finding.signatureId);
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(8, 10, 8, 10);
    v->setSpacing(6);

    auto *top = new QHBoxLayout();
    top->addWidget(textLabel(finding.title, 12, QFont::DemiBold, OrvTheme::textPrimary(), row));
    top->addStretch(1);
    top->addWidget(textLabel(DiskViewSupport::bytes(finding.bytes), 12, QFont::Bold, safetyColor(finding.safety), row));
    v->addLayout(top);

    auto *marks = new QHBoxLayout();
    marks->setSpacing(6);
    auto *badge = textLabel(finding.safety == DiskReclaimSafety::safe ? QStringLiteral("Seguro") : QStringLiteral("Revisar"),
                            9, QFont::DemiBold, safetyColor(finding.safety), row);
    badge->setObjectName(QStringLiteral("safetyBadge"));
    const QColor bc = safetyColor(finding.safety);
    badge->setStyleSheet(QStringLiteral("QLabel#safetyBadge { background: rgba(%1,%2,%3,38); border-radius: 4px; padding: 2px 6px; }")
                             .arg(bc.red())
                             .arg(bc.green())
                             .arg(bc.blue()));
    marks->addWidget(badge);
    // One sighting adds no mark, while three give "visto 3×"; for the cleaning mark a single past
    // cleaning is enough.
    if (finding.timesSeen >= 2)
        marks->addWidget(textLabel(QStringLiteral("visto ") + QString::number(finding.timesSeen) + u'×', 10,
                                   QFont::Normal, OrvTheme::textSecondary(), row));
    if (finding.timesCleaned >= 1)
        marks->addWidget(textLabel(QStringLiteral("limpo ") + QString::number(finding.timesCleaned) + u'×', 10,
                                   QFont::Normal, OrvTheme::textSecondary(), row));
    if (finding.cacheHit)
        marks->addWidget(textLabel(QStringLiteral("cache"), 10, QFont::Normal, mint(), row));
    marks->addStretch(1);
    v->addLayout(marks);

    auto *reason = textLabel(finding.reason, 11, QFont::Normal, OrvTheme::textSecondary(), row);
    reason->setWordWrap(true);
    v->addWidget(reason);
    // The line exists only when the finding has a formatted change. Growth of a byte or more is
    // orange; zero or a shrink is green.
    if (const auto delta = finding.formattedDelta())
        v->addWidget(textLabel(*delta, 10, QFont::Medium,
                               finding.lastDeltaBytes >= 1 ? OrvTheme::orange() : OrvTheme::green(), row));
    if (finding.warning) {
        auto *warning = textLabel(*finding.warning, 10, QFont::Medium, OrvTheme::orange(), row);
        warning->setWordWrap(true);
        v->addWidget(warning);
    }

    auto *actions = new QHBoxLayout();
    auto *reveal = new QPushButton(QStringLiteral("Mostrar no gerenciador de arquivos"), row);
    QFont mini = reveal->font();
    mini.setPointSizeF(9);
    reveal->setFont(mini);
    connect(reveal, &QPushButton::clicked, this, [paths = finding.paths] {
        if (!paths.isEmpty())
            DiskViewSupport::reveal(paths.first());
    });
    actions->addWidget(reveal);
    actions->addStretch(1);
    auto *move = new QPushButton(moveButtonTitle(finding), row);
    move->setObjectName(QStringLiteral("moveButton"));
    const QColor tint = safetyColor(finding.safety);
    move->setStyleSheet(QStringLiteral("QPushButton#moveButton { background: %1; color: white; border-radius: 5px; "
                                       "padding: 3px 10px; } QPushButton#moveButton:disabled { background: %2; }")
                            .arg(tint.name(), withAlpha(tint, 0.4).name(QColor::HexArgb)));
    // A finding with a warning can be read but not moved from its row; trashAllSafe leaves such
    // findings out as well.
    move->setEnabled(!finding.warning.has_value());
    // The finding is captured by value because a rebuild may follow a change of the service's list
    // while this button still exists.
    connect(move, &QPushButton::clicked, this, [this, finding] { requestTrash(finding); });
    actions->addWidget(move);
    v->addLayout(actions);

    auto *wrapper = new QWidget(parent);
    auto *w = new QVBoxLayout(wrapper);
    w->setContentsMargins(0, 0, 0, 0);
    w->setSpacing(0);
    w->addWidget(row);
    w->addWidget(dividerLine(Qt::Horizontal, wrapper));
    wrapper->setObjectName(QStringLiteral("reclaimRowWrapper"));
    wrapper->setProperty("signatureId", finding.signatureId);
    return wrapper;
}

void DiskReclaimView::requestTrash(const DiskReclaimFinding &finding)
{
    // Emptying the trash asks whatever the rating; a move asks only for a finding rated review.
    const bool needsConfirmation =
        finding.safety == DiskReclaimSafety::review || finding.action == DiskReclaimAction::emptyTrash;
    if (!needsConfirmation) {
        trash(finding);
        return;
    }
    // One question at a time: a new request overwrites the waiting finding and deletes the earlier
    // box. With no earlier box the pointer is null and the delete does nothing.
    m_pendingReview = finding;
    delete m_confirmation;
    const bool empties = finding.action == DiskReclaimAction::emptyTrash;
    m_confirmation = new QMessageBox(this);
    m_confirmation->setIcon(QMessageBox::Warning);
    m_confirmation->setText(empties ? QStringLiteral("Esvaziar a lixeira?")
                                    : QStringLiteral("Mover ") + finding.title + QStringLiteral(" para a Lixeira?"));
    m_confirmation->setInformativeText(DiskViewSupport::bytes(finding.bytes) + QStringLiteral(" — ") + finding.reason);
    QPushButton *yes = m_confirmation->addButton(empties ? QStringLiteral("Esvaziar a lixeira")
                                                         : QStringLiteral("Mover para a Lixeira"),
                                                 QMessageBox::DestructiveRole);
    QPushButton *no = m_confirmation->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    m_confirmation->setDefaultButton(no);
    // Cancelling means the clicked button is not yes, which counts as a refusal. The comparison
    // with m_confirmation ignores a box already answered or replaced, for instance when
    // resolvePendingReview was called from outside.
    connect(m_confirmation, &QMessageBox::finished, this, [this, box = m_confirmation, yes] {
        if (box == m_confirmation)
            resolvePendingReview(box->clickedButton() == static_cast<QAbstractButton *>(yes));
    });
    m_confirmation->open();
}

void DiskReclaimView::resolvePendingReview(bool confirmed)
{
    // Both members are emptied before the box is hidden, so a second answer finds nothing pending
    // and a late finished signal from the old box is ignored.
    const std::optional<DiskReclaimFinding> pending = std::exchange(m_pendingReview, std::nullopt);
    if (m_confirmation) {
        QMessageBox *box = std::exchange(m_confirmation, nullptr);
        box->hide();
        box->deleteLater();
    }
    if (confirmed && pending)
        trash(*pending);
}

void DiskReclaimView::trash(const DiskReclaimFinding &finding)
{
    if (finding.action == DiskReclaimAction::emptyTrash) {
        // The handler holds copies of the callbacks and the size text, not this or the finding, so
        // it does not depend on either still existing when it runs. Only a success is reported as
        // a change.
        m_hotspot.emptyTrash(finding, [onMessage = m_onMessage, onMutated = m_onMutated,
                                       bytes = DiskViewSupport::bytes(finding.bytes)](bool ok) {
            if (onMessage)
                onMessage(ok ? QStringLiteral("Lixeira esvaziada (") + bytes + u')'
                             : QStringLiteral("Falha ao esvaziar a lixeira"));
            if (ok && onMutated)
                onMutated();
        });
        return;
    }
    // A move is announced as queued without waiting for an outcome, and the change callback
    // follows at once.
    m_hotspot.trash({finding});
    if (m_onMessage)
        m_onMessage(QStringLiteral("Na fila da Lixeira: ") + finding.title + QStringLiteral(" (")
                    + DiskViewSupport::bytes(finding.bytes) + u')');
    if (m_onMutated)
        m_onMutated();
}

void DiskReclaimView::trashAllSafe()
{
    // Collected into a local list first: the service drops what it is sent, so sending while
    // looping over its own list would walk a changing container. Emptying the trash is left out
    // because it needs a confirmation.
    QList<DiskReclaimFinding> kept;
    for (const DiskReclaimFinding &f : m_hotspot.findings()) {
        if (f.safety == DiskReclaimSafety::safe && !f.warning && f.action != DiskReclaimAction::emptyTrash)
            kept << f;
    }
    if (kept.isEmpty())
        return;
    qint64 sum = 0;
    for (const DiskReclaimFinding &f : kept) {
        m_hotspot.trash({f}); // each finding its own batch
        sum += f.bytes;
    }
    // One message and one change call cover the whole set: findings of 10, 20 and 30 MB make three
    // batches but a single report of 3 items and 60 MB.
    if (m_onMessage)
        m_onMessage(QStringLiteral("Na fila da Lixeira: ") + QString::number(kept.size())
                    + QStringLiteral(" itens seguros (") + DiskViewSupport::bytes(sum) + u')');
    if (m_onMutated)
        m_onMutated();
}

} // namespace orv

#include "moc_DiskReclaimView.cpp"
