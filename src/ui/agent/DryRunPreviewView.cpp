/*
 * Lays out a run's plan for approval and passes the answer on. openSheet() wraps the view in a
 * window-modal dialog and returns without waiting for the answer. The constructor builds the
 * header, scroll area and footer once, then rebuild() fills the scrolled part from m_plan and
 * m_expanded. toggle() changes m_expanded and calls rebuild() again, so the widgets in the
 * scrolled part must not hold state of their own. The view's buttons and keys end in m_onApprove
 * or m_onCancel and do not close the dialog; that is left to the owner.
 */
#include "ui/agent/DryRunPreviewView.h"

#include "platform/VisibleText.h"
#include "ui/agent/AgentRunPresentation.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;
namespace P = orv::AgentRunPresentation;

namespace orv {

QDialog *DryRunPreviewView::openSheet(QWidget *parent, ExecutionPlan plan, std::function<void()> onApprove,
                                     std::function<void()> onCancel)
{
    // CustomizeWindowHint turns off the default window buttons, and only the title bar is asked
    // for again.
    auto *sheet = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    sheet->setObjectName(QStringLiteral("dryRunSheet"));
    sheet->setWindowTitle(QStringLiteral("Pré-visualização (Dry Run)"));
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // onCancel is copied here, not moved, because the connection below still needs it.
    layout->addWidget(new DryRunPreviewView(std::move(plan), std::move(onApprove), onCancel, sheet));
    // Escape can also reach the dialog itself, when no widget inside the view has the focus.
    // QDialog then rejects, and this connection turns that into the same cancel answer.
    QObject::connect(sheet, &QDialog::rejected, sheet, std::move(onCancel));
    // open() returns at once, so the answer arrives through the callbacks. The sheet is not set to
    // delete itself on close: it lives until the caller or its parent deletes it.
    sheet->open();
    return sheet;
}

DryRunPreviewView::DryRunPreviewView(ExecutionPlan plan, std::function<void()> onApprove,
                                     std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_plan(std::move(plan)), m_onApprove(std::move(onApprove)), m_onCancel(std::move(onCancel))
{
    setObjectName(u"dryRunPreview"_s);
    setMinimumSize(560, 420);
    resize(640, 540);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *header = new QWidget(this);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(16, 12, 16, 12);
    h->addWidget(symbolLabel(u"eye"_s, namedColor(u"purple"_s), 24, header), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    auto *title = plainLabel(u"Pré-visualização (Dry Run)"_s, header);
    setFontSize(title, 14, QFont::DemiBold);
    titles->addWidget(title);
    auto *prompt = new ElidedLabel(m_plan.userPrompt, Qt::ElideRight, 3, header);
    OrvTheme::setTextColor(prompt, OrvTheme::textSecondary());
    titles->addWidget(prompt);
    h->addLayout(titles, 1);
    const Look risk = P::riskLook(m_plan.maxRisk());
    auto *badge = pill(risk.symbol, risk.label, namedColor(risk.color), 0.12, header);
    badge->setObjectName(u"dryRunRisk"_s);
    h->addWidget(badge, 0, Qt::AlignTop);
    v->addWidget(header);
    v->addWidget(dividerLine(Qt::Horizontal, this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Needs no parent here: setWidget() below hands it to the scroll area, which then owns it.
    auto *body = new QWidget;
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(16, 12, 16, 12);
    m_content->setSpacing(10);
    scroll->setWidget(body);
    v->addWidget(scroll, 1);
    v->addWidget(dividerLine(Qt::Horizontal, this));

    auto *footer = new QWidget(this);
    auto *f = new QHBoxLayout(footer);
    f->setContentsMargins(16, 10, 16, 10);
    f->addWidget(symbolLabel(u"lock.fill"_s, OrvTheme::textSecondary(), 11, footer));
    auto *note = plainLabel(u"Nada será modificado até você aprovar"_s, footer);
    OrvTheme::setTextColor(note, OrvTheme::textSecondary());
    f->addWidget(note);
    f->addStretch();
    auto *cancel = new QPushButton(u"Cancelar"_s, footer);
    cancel->setObjectName(u"dryRunCancel"_s);
    // Neither callback is tested before the call, and calling an empty std::function throws, so
    // the owner must pass both.
    connect(cancel, &QPushButton::clicked, this, [this] { m_onCancel(); });
    f->addWidget(cancel);
    auto *run = new QPushButton(symbolIcon(u"play.fill"_s), u"Executar"_s, footer);
    run->setObjectName(u"dryRunApprove"_s);
    run->setDefault(true);
    connect(run, &QPushButton::clicked, this, [this] { m_onApprove(); });
    f->addWidget(run);
    v->addWidget(footer);
    // Comes last because it fills m_content, which has to exist by now. m_expanded is still empty,
    // so each section starts closed.
    rebuild();
}

// QSet::remove() returns true when the kind was there, so an open section closes and a closed one
// opens with a single lookup each way.
void DryRunPreviewView::toggle(ExecutionStepKind kind)
{
    if (!m_expanded.remove(int(kind)))
        m_expanded.insert(int(kind));
    rebuild();
}

// Builds the scrolled part again from nothing, so it can be called at any time after the
// constructor has set m_content.
void DryRunPreviewView::rebuild()
{
    clearLayout(m_content);
    const QStringList paths = m_plan.allAffectedPaths();
    auto *cards = new QHBoxLayout;
    // Makes one summary card and adds it to the row. The name serves as object name and as style
    // selector, and with "Value" added it names the number's label, so "pathsCard" gives
    // "pathsCardValue".
    const auto card = [&](const QString &name, const QString &title, qsizetype value, const QString &symbol,
                          const QColor &color) {
        auto *w = new QWidget;
        w->setObjectName(name);
        // The selector by object name keeps the border and background off the labels inside the
        // card. HexArgb is needed because the plain colour name would drop the alpha.
        w->setStyleSheet(u"#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"_s.arg(
            name, withAlpha(color, 0.06).name(QColor::HexArgb), withAlpha(color, 0.3).name(QColor::HexArgb)));
        auto *c = new QVBoxLayout(w);
        auto *top = new QHBoxLayout;
        top->addWidget(symbolLabel(symbol, color, 12, w));
        auto *t = plainLabel(title, w);
        OrvTheme::setTextColor(t, OrvTheme::textSecondary());
        top->addWidget(t, 1);
        c->addLayout(top);
        auto *number = plainLabel(QString::number(value), w);
        number->setObjectName(name + u"Value"_s);
        setFontSize(number, 22, QFont::Bold);
        c->addWidget(number);
        // Equal stretch shares the row's width evenly among the cards.
        cards->addWidget(w, 1);
    };
    card(u"totalCard"_s, u"Total de ações"_s, m_plan.steps.size(), u"list.bullet.rectangle"_s, OrvTheme::accent());
    card(u"pathsCard"_s, u"Caminhos afetados"_s, paths.size(), u"doc.text"_s, namedColor(u"blue"_s));
    card(u"reversibleCard"_s, u"Reversíveis"_s, P::reversibleCount(m_plan), u"arrow.uturn.backward.circle"_s,
         OrvTheme::green());
    m_content->addLayout(cards);

    for (const auto &[kind, steps] : m_plan.stepsByKind()) {
        const bool open = isExpanded(kind);
        auto *section = new QWidget;
        section->setObjectName(u"dryRunSection"_s);
        auto *s = new QVBoxLayout(section);
        s->setContentsMargins(0, 0, 0, 0);
        auto *head = new QPushButton(symbolIcon(iconName(kind), OrvTheme::accent()),
                                     displayName(kind) + u" ("_s + QString::number(steps.size()) + u")"_s +
                                         (open ? u"  ▾"_s : u"  ›"_s),
                                     section);
        head->setFlat(true);
        head->setStyleSheet(u"text-align: left; font-weight: 600; padding: 6px;"_s);
        // The click comes long after the loop has ended, so the lambda captures a plain copy of
        // the kind and not the loop's reference.
        const ExecutionStepKind k = kind;
        connect(head, &QPushButton::clicked, this, [this, k] { toggle(k); });
        s->addWidget(head);
        // Rows are made only for an open section; a closed one is just its header button, whose
        // text still gives the number of steps.
        if (open) {
            for (const ExecutionStep &step : steps) {
                auto *row = new QHBoxLayout;
                const Look r = P::riskLook(step.risk);
                row->addWidget(symbolLabel(u"circle"_s, withAlpha(namedColor(r.color), 0.6), 6, section));
                auto *texts = new QVBoxLayout;
                texts->addWidget(new ElidedLabel(VisibleText::shown(step.title, VisibleText::Lines::joined),
                                                 Qt::ElideRight, 1, section));
                if (!step.detail.isEmpty()) {
                    auto *detail = new ElidedLabel(VisibleText::shown(step.detail, VisibleText::Lines::joined),
                                                   Qt::ElideRight, 2, section);
                    OrvTheme::setTextColor(detail, OrvTheme::textSecondary());
                    texts->addWidget(detail);
                }
                row->addLayout(texts, 1);
                auto *word = plainLabel(r.label, section);
                OrvTheme::setTextColor(word, namedColor(r.color));
                row->addWidget(word);
                s->addLayout(row);
            }
        }
        m_content->addWidget(section);
    }
    if (!paths.isEmpty()) {
        auto *box = new QWidget;
        box->setObjectName(u"affectedPaths"_s);
        auto *b = new QVBoxLayout(box);
        auto *heading = plainLabel(u"Caminhos afetados ("_s + QString::number(paths.size()) + u')', box);
        setFontSize(heading, 11, QFont::DemiBold);
        OrvTheme::setTextColor(heading, OrvTheme::textSecondary());
        b->addWidget(heading);
        // The heading above counts all paths, while the rows come from list.shown; the line after
        // them appears only when moreLine is set.
        const P::PathList list = P::affectedPathList(paths);
        for (const QString &path : list.shown) {
            // Eliding on the left keeps the end of a long path, with the file name, in view.
            auto *line = new ElidedLabel(path, Qt::ElideLeft, 1, box);
            setFontSize(line, 11, QFont::Normal, true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            b->addWidget(line);
        }
        if (list.moreLine) {
            auto *more = plainLabel(*list.moreLine, box);
            more->setObjectName(u"morePaths"_s);
            OrvTheme::setTextColor(more, OrvTheme::textSecondary());
            b->addWidget(more);
        }
        m_content->addWidget(box);
    }
    // Takes up the spare height, so that closed sections stay at the top instead of spreading out.
    m_content->addStretch();
}

void DryRunPreviewView::keyPressEvent(QKeyEvent *event)
{
    // Returning without ignoring the event keeps it from the dialog, whose own Escape handling
    // would reject the sheet and run the cancel callback a second time.
    if (event->key() == Qt::Key_Escape) {
        m_onCancel();
        return;
    }
    // Only a key the focused widget did not use arrives here. In a dialog a focused push button
    // clicks itself on Return, so Return on "Cancelar" cancels and on a section header toggles
    // that section.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_onApprove();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace orv

#include "moc_DryRunPreviewView.cpp"
