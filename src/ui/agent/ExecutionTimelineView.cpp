#include "ui/agent/ExecutionTimelineView.h"

#include "ui/agent/AgentViewKit.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;
namespace P = orv::AgentRunPresentation;

namespace orv {

namespace {

constexpr P::TimelineFilter kFilters[] = {P::TimelineFilter::all, P::TimelineFilter::completed,
                                          P::TimelineFilter::failed, P::TimelineFilter::dryRun,
                                          P::TimelineFilter::rollbackable};

// A widget that reports clicks on itself (not on its buttons, which take their own).
class ClickRow : public QWidget {
public:
    explicit ClickRow(std::function<void()> onClick, QWidget *parent = nullptr)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            QTimer::singleShot(0, this, m_onClick); // the handler may rebuild this row
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

QLabel *smallLabel(const QString &text, const QColor &color, QWidget *parent, QFont::Weight weight = QFont::Normal,
                   bool monospaced = false)
{
    auto *label = plainLabel(text, parent);
    setFontSize(label, 11, weight, monospaced);
    OrvTheme::setTextColor(label, color);
    return label;
}

QScrollArea *scrollOf(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

ExecutionTimelineView::ExecutionTimelineView(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"executionTimeline"_s);
    setMinimumSize(800, 500);
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    root->addWidget(split);

    // Left: the sessions.
    auto *left = new QWidget(split);
    left->setObjectName(u"timelineSessions"_s);
    left->setMinimumWidth(240);
    left->setMaximumWidth(360);
    left->setAutoFillBackground(true);
    QPalette lp = left->palette();
    lp.setColor(QPalette::Window, withAlpha(palette().color(QPalette::Button), 0.5));
    left->setPalette(lp);
    auto *l = new QVBoxLayout(left);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(12, 8, 12, 8);
    head->addWidget(smallLabel(u"Sessões"_s, OrvTheme::textSecondary(), left, QFont::DemiBold));
    head->addStretch();
    auto *clear = symbolButton(u"trash"_s, u"Limpar tudo"_s, left);
    clear->setObjectName(u"timelineClear"_s);
    connect(clear, &QToolButton::clicked, this, &ExecutionTimelineView::confirmAndClear);
    head->addWidget(clear);
    l->addLayout(head);
    l->addWidget(dividerLine(Qt::Horizontal, left));

    m_sessionsEmpty = new QWidget(left);
    m_sessionsEmpty->setObjectName(u"timelineEmpty"_s);
    auto *e = new QVBoxLayout(m_sessionsEmpty);
    e->setSpacing(12);
    e->addStretch();
    e->addWidget(symbolLabel(u"clock.arrow.circlepath"_s, withAlpha(OrvTheme::textSecondary(), 0.4), 32,
                             m_sessionsEmpty),
                 0, Qt::AlignHCenter);
    auto *emptyTitle = plainLabel(u"Sem execuções ainda"_s, m_sessionsEmpty);
    setFontSize(emptyTitle, 13, QFont::Medium);
    OrvTheme::setTextColor(emptyTitle, OrvTheme::textSecondary());
    e->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto *emptyText = smallLabel(
        u"Cada ação do agente aparecerá aqui — com riscos, output e botão de rollback quando possível."_s,
        withAlpha(OrvTheme::textSecondary(), 0.7), m_sessionsEmpty);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyText->setContentsMargins(24, 0, 24, 0);
    e->addWidget(emptyText);
    e->addStretch();
    l->addWidget(m_sessionsEmpty, 1);

    auto *sessionsBody = new QWidget;
    m_sessions = new QVBoxLayout(sessionsBody);
    m_sessions->setContentsMargins(0, 0, 0, 0);
    m_sessions->setSpacing(0);
    m_sessionsScroll = scrollOf(sessionsBody, left);
    l->addWidget(m_sessionsScroll, 1);

    // Right: the chosen session's steps.
    auto *right = new QWidget(split);
    right->setObjectName(u"timelineSteps"_s);
    right->setMinimumWidth(480);
    auto *r = new QVBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    header->setSpacing(8);
    m_headerHint = smallLabel(u"Selecione uma sessão"_s, OrvTheme::textSecondary(), right);
    header->addWidget(m_headerHint);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_headerTitle = plainLabel({}, right);
    m_headerTitle->setObjectName(u"timelineHeaderTitle"_s);
    setFontSize(m_headerTitle, 13, QFont::DemiBold);
    titles->addWidget(m_headerTitle);
    m_headerCount = smallLabel({}, OrvTheme::textSecondary(), right);
    m_headerCount->setObjectName(u"timelineHeaderCount"_s);
    titles->addWidget(m_headerCount);
    header->addLayout(titles, 1);
    m_filterBar = new QWidget(right);
    auto *f = new QHBoxLayout(m_filterBar);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(0);
    m_filterButtons = new QButtonGroup(this);
    m_filterButtons->setExclusive(true);
    for (P::TimelineFilter filter : kFilters) {
        auto *segment = new QPushButton(P::filterLabel(filter), m_filterBar);
        segment->setCheckable(true);
        segment->setChecked(filter == m_filter);
        segment->setObjectName(u"timelineFilter"_s);
        m_filterButtons->addButton(segment, int(filter));
        f->addWidget(segment);
    }
    connect(m_filterButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setFilter(static_cast<P::TimelineFilter>(id)); });
    header->addWidget(m_filterBar);
    r->addLayout(header);
    r->addWidget(dividerLine(Qt::Horizontal, right));
    auto *stepsBody = new QWidget;
    m_steps = new QVBoxLayout(stepsBody);
    m_steps->setContentsMargins(12, 12, 12, 12);
    m_steps->setSpacing(6);
    r->addWidget(scrollOf(stepsBody, right), 1);

    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({280, 720});

    // A running agent's steps come in bursts; one rebuild per turn of the loop.
    connect(&m_services.log, &ExecutionLogStore::stepsChanged, this, [this] {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    });
    rebuild();
}

ExecutionTimelineView::~ExecutionTimelineView() = default;

void ExecutionTimelineView::selectSession(const QUuid &sessionId)
{
    m_selected = sessionId;
    rebuild();
}

void ExecutionTimelineView::setFilter(P::TimelineFilter filter)
{
    m_filter = filter;
    if (QAbstractButton *b = m_filterButtons->button(int(filter)))
        b->setChecked(true);
    rebuildSteps();
}

void ExecutionTimelineView::toggleStep(const QUuid &stepId)
{
    m_expanded = m_expanded == stepId ? std::nullopt : std::optional<QUuid>(stepId);
    rebuildSteps();
}

void ExecutionTimelineView::revert(const QUuid &sessionId, const QUuid &stepId)
{
    const std::optional<ExecutionStep> step = m_services.log.step(sessionId, stepId);
    if (!step || !step->rollback)
        return;
    const auto done = m_services.rollback.undo(*step->rollback);
    if (done) {
        m_services.log.markRolledBack(sessionId, stepId);
        return;
    }
    m_rollbackError = done.error().message;
    if (m_services.showError)
        m_services.showError(u"Falha no rollback"_s, *m_rollbackError);
    else
        QMessageBox::warning(this, u"Falha no rollback"_s, *m_rollbackError);
}

void ExecutionTimelineView::confirmAndClear()
{
    const QString title = P::clearTimelineTitle();
    const QString message = P::clearTimelineMessage();
    bool yes = false;
    if (m_services.confirm) {
        yes = m_services.confirm(title, message);
    } else {
        QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, this);
        QPushButton *clear = box.addButton(u"Limpar"_s, QMessageBox::DestructiveRole);
        box.addButton(u"Cancelar"_s, QMessageBox::RejectRole);
        box.setDefaultButton(clear);
        box.exec();
        yes = box.clickedButton() == clear;
    }
    if (!yes)
        return;
    m_services.log.clearAll();
    m_selected.reset();
    rebuild();
}

void ExecutionTimelineView::rebuild()
{
    rebuildSessions();
    rebuildSteps();
}

void ExecutionTimelineView::rebuildSessions()
{
    clearLayout(m_sessions);
    const QList<ExecutionLogStore::SessionRow> sessions = m_services.log.sessions();
    m_sessionsEmpty->setVisible(sessions.isEmpty());
    m_sessionsScroll->setVisible(!sessions.isEmpty());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const ExecutionLogStore::SessionRow &session : sessions) {
        const QUuid id = session.sessionId;
        const bool selected = m_selected == id;
        auto *row = new ClickRow([this, id] { selectSession(id); });
        row->setObjectName(selected ? u"timelineSessionSelected"_s : u"timelineSession"_s);
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(selected ? u"#timelineSessionSelected { background: %1; border-left: 3px solid %2; }"_s.arg(
                                          OrvTheme::accentDim().name(QColor::HexArgb), OrvTheme::accent().name())
                                    : QString());
        auto *v = new QVBoxLayout(row);
        v->setContentsMargins(12, 8, 12, 8);
        v->setSpacing(4);
        auto *title = new ElidedLabel(P::sessionTitle(session.prompt), Qt::ElideRight, 2, row);
        setFontSize(title, 13, QFont::Medium);
        v->addWidget(title);
        const qsizetype count = m_services.log.steps(id).size();
        v->addWidget(smallLabel(P::relativeTime(session.latest, now) + u" • "_s + P::stepCountText(count),
                                OrvTheme::textSecondary(), row));
        m_sessions->addWidget(row);
    }
    m_sessions->addStretch();
}

void ExecutionTimelineView::rebuildSteps()
{
    clearLayout(m_steps);
    m_headerHint->setVisible(!m_selected);
    m_headerTitle->setVisible(m_selected.has_value());
    m_headerCount->setVisible(m_selected.has_value());
    m_filterBar->setVisible(m_selected.has_value());
    if (!m_selected) {
        m_steps->addStretch();
        return;
    }
    const QList<ExecutionStep> all = m_services.log.steps(*m_selected);
    QString title = u"Sessão"_s;
    for (const ExecutionStep &step : all) {
        if (step.userPrompt) {
            title = *step.userPrompt;
            break;
        }
    }
    m_headerTitle->setText(title);
    m_headerCount->setText(QString::number(all.size()) + u" ações registradas"_s);
    const QList<ExecutionStep> shown = P::filteredSteps(all, m_filter);
    if (shown.isEmpty()) {
        m_steps->addStretch();
        auto *none = smallLabel(u"Nenhum step com esse filtro."_s, OrvTheme::textSecondary(), nullptr);
        none->setObjectName(u"timelineNoSteps"_s);
        m_steps->addWidget(none, 0, Qt::AlignCenter);
        m_steps->addStretch();
        return;
    }
    for (const ExecutionStep &step : shown)
        m_steps->addWidget(stepCard(step));
    m_steps->addStretch();
}

QWidget *ExecutionTimelineView::stepCard(const ExecutionStep &step)
{
    auto *card = new QWidget;
    card->setObjectName(u"timelineStep"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"#timelineStep { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
        withAlpha(palette().color(QPalette::Button), 0.5).name(QColor::HexArgb),
        withAlpha(OrvTheme::border(), 0.4).name(QColor::HexArgb)));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const bool open = m_expanded == step.id;
    const Look risk = P::riskLook(step.risk);
    const QColor riskColor = namedColor(risk.color);

    const QUuid id = step.id;
    auto *header = new ClickRow([this, id] { toggleStep(id); }, card);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(10);
    auto *kindIcon = symbolLabel(iconName(step.kind), riskColor, 16, header);
    kindIcon->setFixedWidth(22);
    h->addWidget(kindIcon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(step.title, Qt::ElideRight, 1, header);
    setFontSize(title, 13, QFont::Medium);
    texts->addWidget(title);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(smallLabel(displayName(step.kind), OrvTheme::textSecondary(), header));
    meta->addWidget(smallLabel(u"·"_s, OrvTheme::textSecondary(), header));
    const QColor statusColor = namedColor(colorName(step.status));
    meta->addWidget(symbolLabel(iconName(step.status), statusColor, 10, header));
    auto *status = smallLabel(displayName(step.status), statusColor, header, QFont::Medium);
    status->setObjectName(u"timelineStepStatus"_s);
    meta->addWidget(status);
    meta->addWidget(smallLabel(u"·"_s, OrvTheme::textSecondary(), header));
    meta->addWidget(symbolLabel(risk.symbol, riskColor, 10, header));
    meta->addWidget(smallLabel(risk.label, riskColor, header));
    if (step.dryRun)
        meta->addWidget(smallLabel(u"· dry-run"_s, namedColor(u"purple"_s), header, QFont::DemiBold));
    meta->addStretch();
    texts->addLayout(meta);
    h->addLayout(texts, 1);
    if (step.canRollback()) {
        auto *undo = new QPushButton(symbolIcon(u"arrow.uturn.backward"_s), u"Reverter"_s, header);
        undo->setObjectName(u"timelineRevert"_s);
        undo->setToolTip(step.rollback ? step.rollback->summary() : u"Reverter"_s);
        const QUuid session = step.sessionId;
        connect(undo, &QPushButton::clicked, this, [this, session, id] { revert(session, id); });
        h->addWidget(undo);
    }
    h->addWidget(symbolLabel(open ? u"chevron.down"_s : u"chevron.right"_s, OrvTheme::textSecondary(), 10, header));
    v->addWidget(header);
    if (!open)
        return card;

    v->addWidget(dividerLine(Qt::Horizontal, card));
    auto *details = new QWidget(card);
    details->setObjectName(u"timelineDetails"_s);
    auto *d = new QVBoxLayout(details);
    d->setContentsMargins(12, 10, 12, 10);
    d->setSpacing(8);
    const auto field = [&](const QString &caption, const QString &value, bool monospaced, const QColor &color) {
        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        column->addWidget(smallLabel(caption, OrvTheme::textSecondary(), details, QFont::DemiBold));
        auto *text = new ElidedLabel(value, Qt::ElideRight, 8, details);
        setFontSize(text, 11, QFont::Normal, monospaced);
        OrvTheme::setTextColor(text, color);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
        d->addLayout(column);
    };
    if (!step.detail.isEmpty())
        field(u"Razão"_s, step.detail, false, OrvTheme::textPrimary());
    if (!step.affectedPaths.isEmpty()) {
        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        column->addWidget(smallLabel(u"Caminhos afetados"_s, OrvTheme::textSecondary(), details, QFont::DemiBold));
        for (const QString &path : step.affectedPaths) {
            auto *line = new ElidedLabel(path, Qt::ElideLeft, 1, details);
            setFontSize(line, 11, QFont::Normal, true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(line);
        }
        d->addLayout(column);
    }
    if (!step.output.isEmpty())
        field(u"Saída"_s, step.output, true, OrvTheme::textPrimary());
    if (step.errorMessage && !step.errorMessage->isEmpty())
        field(u"Erro"_s, *step.errorMessage, false, OrvTheme::red());
    if (step.rolledBackAt) {
        auto *reverted = new QHBoxLayout;
        reverted->addWidget(symbolLabel(u"arrow.uturn.backward.circle.fill"_s, namedColor(u"purple"_s), 11, details));
        reverted->addWidget(smallLabel(u"Revertido em "_s +
                                           P::relativeTime(*step.rolledBackAt, QDateTime::currentDateTimeUtc()),
                                       namedColor(u"purple"_s), details));
        reverted->addStretch();
        d->addLayout(reverted);
    }
    auto *copyRow = new QHBoxLayout;
    copyRow->addStretch();
    auto *copy = textButton(u"doc.on.doc"_s, u"Copiar detalhes"_s, OrvTheme::textSecondary(), details);
    copy->setObjectName(u"timelineCopy"_s);
    connect(copy, &QToolButton::clicked, this, [step] { copyPlainText(P::copiedStepDetails(step)); });
    copyRow->addWidget(copy);
    d->addLayout(copyRow);
    v->addWidget(details);
    return card;
}

} // namespace orv
