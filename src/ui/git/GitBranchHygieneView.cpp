/*
 * Draws the sheet for cleaning up local branches and runs its loads and bulk deletions. reload()
 * sends two git queries at once and stores their answers when the second one arrives; refresh()
 * then turns the stored state into page, rows, buttons and banner. deleteSelected() hands the
 * picked names to deleteNext(), which works through them one by one and ends with a new reload().
 * Two flags steer this: m_refreshing mutes the list's selection signal during a redraw, and
 * m_isBulkDeleting keeps the delete button off from the first deletion until the closing load has
 * answered.
 */
#include "ui/git/GitBranchHygieneView.h"

#include "git/GitUpkeepModel.h"
#include "ui/base/OrvTheme.h"
#include "ui/git/GitDiffLogic.h"
#include "ui/git/GitUpkeepLogic.h"
#include "ui/git/GitWidgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace orv {

namespace W = GitWidgets;
namespace U = GitUpkeepLogic;

namespace {
// Indexes into m_main. The constructor adds the pages in this same order, and both
// setCurrentIndex() and the currentIndex() tests rely on it, so a page inserted here must be
// inserted at the same place there.
enum MainPage { loadingPage, errorPage, listPage, emptyPage };
} // namespace

// Delegates with empty Queries, which makes the other constructor take both reads from the model.
GitBranchHygieneView::GitBranchHygieneView(GitUpkeepModel *upkeep, QWidget *parent)
    : GitBranchHygieneView(upkeep, Queries{}, parent)
{
}

// Builds the widgets once and ends with a refresh(), but loads nothing: the first load waits for
// showEvent(). With a null upkeep the folder label gets an empty path, and reload() and
// deleteSelected() return at once.
GitBranchHygieneView::GitBranchHygieneView(GitUpkeepModel *upkeep, Queries queries, QWidget *parent)
    : QDialog(parent), m_upkeep(upkeep), m_queries(std::move(queries))
{
    // The upkeep part's reads; a read of a gone model never answers.
    QPointer<GitUpkeepModel> model(upkeep);
    // The two reads are tested separately, so a caller can supply one and leave the other to the
    // model. The lambdas hold a QPointer because the model may be destroyed before the sheet is.
    if (!m_queries.merged)
        m_queries.merged = [model](const QString &target, std::function<void(GitResult<QStringList>)> answer) {
            if (model)
                model->mergedBranchesList(target, std::move(answer));
        };
    if (!m_queries.ages)
        m_queries.ages = [model](std::function<void(GitResult<QList<GitBranchAge>>)> answer) {
            if (model)
                model->branchAgeList(std::move(answer));
        };
    setWindowTitle(QStringLiteral("Higiene de Branches"));
    setMinimumSize(560, 460);
    W::fill(this, OrvTheme::bg());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    header->setSpacing(10);
    header->addWidget(W::symbol(QStringLiteral("scissors"), 14, OrvTheme::accent(), this));
    header->addWidget(W::text(QStringLiteral("Higiene de Branches"), 14, OrvTheme::textPrimary(), this, QFont::Bold));
    header->addWidget(W::text(GitDiffLogic::shortFolder(m_upkeep ? m_upkeep->repoPath() : QString()), 10,
                              OrvTheme::textSecondary(), this, QFont::Normal, true));
    header->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Fechar"), this);
    // Push buttons in a QDialog are auto-default, so Return in the target field could press this
    // one and close the sheet instead of just starting a load.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject); // Escape presses it too
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(W::divider(Qt::Horizontal, this));

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(14, 8, 14, 8);
    controls->setSpacing(12);
    auto *picker = new QWidget(this);
    picker->setFixedWidth(240);
    auto *pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    // A QButtonGroup is exclusive by default, so checking one tab unchecks the other.
    auto *group = new QButtonGroup(picker);
    // Capturing by reference is fine for this helper because it runs only inside the constructor.
    // The click handler it connects lives on, so that one captures the section by value.
    const auto segment = [&](const QString &text, const QString &symbol, Section section) {
        QToolButton *button = W::textButton(symbol, text, 11, OrvTheme::textPrimary(), picker);
        button->setCheckable(true);
        button->setChecked(section == m_section);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        pickerRow->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, section] { setSection(section); });
        return button;
    };
    m_mergedTab = segment(QStringLiteral("Mergeadas"), QStringLiteral("checkmark.seal"), Section::merged);
    m_staleTab = segment(QStringLiteral("Stale"), QStringLiteral("clock.badge.exclamationmark"), Section::stale);
    controls->addWidget(picker);
    m_targetRow = new QWidget(this);
    auto *targetRow = new QHBoxLayout(m_targetRow);
    targetRow->setContentsMargins(0, 0, 0, 0);
    targetRow->setSpacing(4);
    targetRow->addWidget(W::text(QStringLiteral("em"), 11, OrvTheme::textSecondary(), m_targetRow));
    m_target = new QLineEdit(QStringLiteral("main"), m_targetRow);
    m_target->setPlaceholderText(QStringLiteral("main"));
    m_target->setFixedWidth(120);
    m_target->setFont(W::font(11, QFont::Normal, true));
    // Return starts a load with the typed target, while an edit just redraws. The field got its
    // initial text before these connections, so no refresh() runs while the widgets created
    // further down are still null.
    connect(m_target, &QLineEdit::returnPressed, this, &GitBranchHygieneView::reload);
    connect(m_target, &QLineEdit::textChanged, this, &GitBranchHygieneView::refresh);
    targetRow->addWidget(m_target);
    controls->addWidget(m_targetRow);
    m_staleRow = new QWidget(this);
    auto *staleRow = new QHBoxLayout(m_staleRow);
    staleRow->setContentsMargins(0, 0, 0, 0);
    staleRow->setSpacing(4);
    staleRow->addWidget(W::text(QStringLiteral("sem commit há"), 11, OrvTheme::textSecondary(), m_staleRow));
    m_days = new QSpinBox(m_staleRow);
    // The range comes before the value because setValue() clamps to the range in force, and a new
    // QSpinBox ends at 99. The value is set before valueChanged is connected, since refresh() uses
    // m_main, which does not exist yet.
    m_days->setRange(int(U::kMinStaleDays), int(U::kMaxStaleDays));
    m_days->setSingleStep(int(U::kStaleStep));
    m_days->setValue(60);
    m_days->setSuffix(QStringLiteral("d"));
    m_days->setFont(W::font(11));
    // A new threshold needs no git query: m_ageList keeps the ages as loaded, and refresh()
    // filters them again with the new number of days.
    connect(m_days, &QSpinBox::valueChanged, this, &GitBranchHygieneView::refresh);
    staleRow->addWidget(m_days);
    controls->addWidget(m_staleRow);
    controls->addStretch(1);
    QToolButton *update = W::textButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Atualizar"), 11,
                                        OrvTheme::textPrimary(), this);
    connect(update, &QToolButton::clicked, this, &GitBranchHygieneView::reload);
    controls->addWidget(update);
    m_delete = new QPushButton(QStringLiteral("Apagar selecionadas"), this);
    // Return in the target field must not start a deletion, so auto-default is off here as well.
    m_delete->setAutoDefault(false);
    m_delete->setFont(W::font(11, QFont::DemiBold));
    // The translucent colours are written with HexArgb because plain name() drops the alpha: red
    // at 0.15 for the background and at 0.4 for the disabled text.
    m_delete->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 5px;"
                                           " padding: 4px 10px; } QPushButton:disabled { color: %3; }")
                                .arg(OrvTheme::red().name(), withAlpha(OrvTheme::red(), 0.15).name(QColor::HexArgb),
                                     withAlpha(OrvTheme::red(), 0.4).name(QColor::HexArgb)));
    connect(m_delete, &QPushButton::clicked, this, &GitBranchHygieneView::deleteSelected);
    controls->addWidget(m_delete);
    column->addLayout(controls);
    column->addWidget(W::divider(Qt::Horizontal, this));

    m_main = new QStackedWidget(this);
    auto *loading = new QWidget(m_main);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto *bar = new QProgressBar(loading);
    // An empty range turns the bar into a busy indicator, as the load has no measurable progress.
    bar->setRange(0, 0);
    bar->setFixedWidth(160);
    loadingColumn->addWidget(bar, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(W::text(QStringLiteral("Calculando…"), 11, OrvTheme::textSecondary(), loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_main->addWidget(loading);
    auto *error = new QWidget(m_main);
    auto *errorColumn = new QVBoxLayout(error);
    errorColumn->setSpacing(8);
    errorColumn->addStretch(1);
    errorColumn->addWidget(W::symbol(QStringLiteral("xmark.octagon.fill"), 28, OrvTheme::red(), error), 0, Qt::AlignHCenter);
    errorColumn->addWidget(W::text(QStringLiteral("Falha ao carregar"), 12, OrvTheme::textPrimary(), error, QFont::DemiBold), 0,
                           Qt::AlignHCenter);
    m_error = W::text({}, 10, OrvTheme::textSecondary(), error, QFont::Normal, true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(24, 0, 24, 0);
    errorColumn->addWidget(m_error);
    auto *retry = new QPushButton(QStringLiteral("Tentar de novo"), error);
    connect(retry, &QPushButton::clicked, this, &GitBranchHygieneView::reload);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_main->addWidget(error);
    m_list = new QListWidget(m_main);
    // In this mode a plain click toggles a row, so several branches can be picked without modifier
    // keys.
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Copies the user's picks into the set of the open section. During refresh() the signal also
    // fires from clear() and setSelected(); without the guard a half-built list would overwrite
    // the set that refresh() is restoring.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_refreshing)
            return;
        QSet<QString> names;
        for (const QListWidgetItem *item : m_list->selectedItems())
            names.insert(item->data(Qt::UserRole).toString());
        (m_section == Section::stale ? m_selectedStale : m_selectedMerged) = names;
        // Updates the button directly: a refresh() here would clear and rebuild the list from
        // inside its own selection signal.
        m_delete->setEnabled(!names.isEmpty() && !m_isBulkDeleting);
    });
    m_main->addWidget(m_list);
    auto *empty = new QWidget(m_main);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    m_emptyIcon = W::symbol(QStringLiteral("checkmark.seal.fill"), 32, withAlpha(OrvTheme::textSecondary(), 0.5), empty);
    emptyColumn->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyTitle = W::text({}, 12, OrvTheme::textPrimary(), empty, QFont::DemiBold);
    emptyColumn->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptySubtitle = W::text({}, 10, OrvTheme::textSecondary(), empty);
    emptyColumn->addWidget(m_emptySubtitle, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_main->addWidget(empty);
    column->addWidget(m_main, 1);

    m_bannerBox = new QWidget(this);
    auto *bannerColumn = new QVBoxLayout(m_bannerBox);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerColumn->setSpacing(0);
    bannerColumn->addWidget(W::divider(Qt::Horizontal, m_bannerBox));
    auto *banner = new QWidget(m_bannerBox);
    W::fill(banner, OrvTheme::surface());
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(14, 8, 14, 8);
    bannerRow->setSpacing(10);
    m_bannerIcon = new QLabel(banner);
    bannerRow->addWidget(m_bannerIcon);
    m_banner = W::text({}, 11, OrvTheme::textPrimary(), banner, QFont::DemiBold);
    bannerRow->addWidget(m_banner);
    m_bannerError = W::text({}, 10, OrvTheme::textSecondary(), banner);
    bannerRow->addWidget(m_bannerError, 1);
    QToolButton *dismiss = W::iconButton(QStringLiteral("xmark"), 9, OrvTheme::textSecondary(), QStringLiteral("Fechar"), 22,
                                         banner);
    // Dropping the summary is what hides the banner, since refresh() ties the box's visibility to
    // m_summary.
    connect(dismiss, &QToolButton::clicked, this, [this] {
        m_summary.reset();
        refresh();
    });
    bannerRow->addWidget(dismiss);
    bannerColumn->addWidget(banner);
    column->addWidget(m_bannerBox);
    // Has to stay last: refresh() dereferences widgets from every part of the layout above.
    refresh();
}

void GitBranchHygieneView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loads on the first show only. If the same object is shown again it keeps its lists and picks
    // until something calls reload().
    if (!m_started) {
        m_started = true;
        reload();
    }
}

void GitBranchHygieneView::setSection(Section section)
{
    m_section = section;
    // An exclusive group ignores unchecking its checked button. Going to stale, the first call
    // therefore does nothing and the second moves the check; going to merged, the first call
    // already does both.
    m_mergedTab->setChecked(section == Section::merged);
    m_staleTab->setChecked(section == Section::stale);
    refresh();
}

QString GitBranchHygieneView::mergedTarget() const { return m_target->text(); }
// Changes the text, and through textChanged the drawing, but asks git nothing; call reload()
// afterwards to query the new target.
void GitBranchHygieneView::setMergedTarget(const QString &target) { m_target->setText(target); }
qint64 GitBranchHygieneView::staleDaysThreshold() const { return m_days->value(); }
// The spin box clamps the number to the range set in the constructor, so staleDaysThreshold() can
// return something other than what was passed.
void GitBranchHygieneView::setStaleDaysThreshold(qint64 days) { m_days->setValue(int(days)); }

// The two sections keep separate sets, so picks made under one tab survive a visit to the other.
QSet<QString> GitBranchHygieneView::currentSelection() const
{
    return m_section == Section::stale ? m_selectedStale : m_selectedMerged;
}

// Replaces the open section's picks in the set, not in the widget; the refresh() that follows
// marks the rows with matching names.
void GitBranchHygieneView::select(const QStringList &names)
{
    (m_section == Section::stale ? m_selectedStale : m_selectedMerged) = QSet<QString>(names.begin(), names.end());
    refresh();
}

QStringList GitBranchHygieneView::rowNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->data(Qt::UserRole).toString();
    // The list widget is cleared only when new rows are drawn, so behind the loading, error or
    // empty page it still holds old ones. The page test keeps those from being reported.
    return m_main->currentIndex() == listPage ? names : QStringList();
}

QStringList GitBranchHygieneView::rowSubtitles() const
{
    QStringList subtitles;
    // Reads the second data role, where refresh() stores the subtitle apart from the two-line
    // display text.
    for (int i = 0; i < m_list->count(); ++i)
        subtitles << m_list->item(i)->data(Qt::UserRole + 1).toString();
    return m_main->currentIndex() == listPage ? subtitles : QStringList();
}

QString GitBranchHygieneView::bannerText() const
{
    // isHidden() reports the box's own flag, so the text is right even while the sheet itself is
    // not on screen; isVisible() would be false then.
    return m_bannerBox->isHidden() ? QString() : m_banner->text();
}

QString GitBranchHygieneView::emptyTitle() const
{
    return m_main->currentIndex() == emptyPage ? m_emptyTitle->text() : QString();
}

// Redraws everything from the members. A running load takes precedence over an error, an error
// over the rows, and a section without rows gets the empty page.
void GitBranchHygieneView::refresh()
{
    m_refreshing = true;
    m_targetRow->setVisible(m_section == Section::merged);
    m_staleRow->setVisible(m_section == Section::stale);
    m_delete->setEnabled(!currentSelection().isEmpty() && !m_isBulkDeleting);
    // One timestamp serves both the stale filter and the subtitles, so a branch cannot be filtered
    // by one age and labelled with another.
    const QDateTime now = QDateTime::currentDateTime();
    if (m_isLoading) {
        m_main->setCurrentIndex(loadingPage);
    } else if (m_errorText) {
        m_error->setText(*m_errorText);
        m_main->setCurrentIndex(errorPage);
    } else {
        struct Row {
            QString name;
            QString subtitle;
        };
        QList<Row> rows;
        if (m_section == Section::merged) {
            for (const QString &name : std::as_const(m_merged))
                rows << Row{name, U::mergedSubtitle(m_target->text())};
        } else {
            for (const GitBranchAge &branch : U::staleList(m_ageList, m_days->value(), now))
                rows << Row{branch.name, U::staleSubtitle(branch, now)};
        }
        if (rows.isEmpty()) {
            if (m_section == Section::merged) {
                W::setSymbol(m_emptyIcon, QStringLiteral("checkmark.seal.fill"), 32, withAlpha(OrvTheme::textSecondary(), 0.5));
                m_emptyTitle->setText(QStringLiteral("Nenhuma branch mergeada em ") + m_target->text());
                m_emptySubtitle->setText(QStringLiteral("Tudo limpo — nada a remover."));
            } else {
                W::setSymbol(m_emptyIcon, QStringLiteral("clock.badge.checkmark"), 32, withAlpha(OrvTheme::textSecondary(), 0.5));
                m_emptyTitle->setText(QStringLiteral("Nenhuma branch parada há ") + QString::number(m_days->value()) +
                                      QStringLiteral(" dias"));
                m_emptySubtitle->setText(QStringLiteral("Aumente o threshold ou rode em outros repos."));
            }
            m_main->setCurrentIndex(emptyPage);
        } else {
            const QSet<QString> selection = currentSelection();
            // clear() deletes the items and their selection with them, so the picks are put back
            // by name from the section's set.
            m_list->clear();
            for (const Row &row : std::as_const(rows)) {
                // Passing m_list as parent appends the item at once. setSelected() needs that, as
                // an item outside a list has no selection to join.
                auto *item = new QListWidgetItem(row.name + QLatin1Char('\n') + row.subtitle, m_list);
                item->setData(Qt::UserRole, row.name);
                item->setData(Qt::UserRole + 1, row.subtitle);
                item->setFont(W::font(12, QFont::Medium, true));
                item->setSelected(selection.contains(row.name));
            }
            m_main->setCurrentIndex(listPage);
        }
    }
    // The banner lies outside the page stack, so the result of a bulk deletion stays readable
    // while the list reloads beneath it.
    m_bannerBox->setVisible(m_summary.has_value());
    if (m_summary) {
        // One refusal is enough for the warning look: 4 deleted and 1 refused gives the orange
        // triangle, 5 and 0 the green seal.
        const bool clean = m_summary->fail == 0;
        W::setSymbol(m_bannerIcon, clean ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                     12, clean ? OrvTheme::green() : OrvTheme::orange());
        m_banner->setText(U::bannerText(m_summary->ok, m_summary->fail));
        m_bannerError->setVisible(m_summary->lastError.has_value());
        m_bannerError->setText(m_summary->lastError ? QStringLiteral("último: ") + *m_summary->lastError : QString());
    }
    m_refreshing = false;
}

// Starts a new load and makes any running one obsolete. m_merged and m_ageList keep their old
// contents until both answers have arrived and succeeded.
void GitBranchHygieneView::reload()
{
    if (!m_upkeep)
        return;
    m_isLoading = true;
    m_errorText.reset();
    refresh();
    // Numbers the load. If load 1 is still waiting when load 2 starts, the counter reads 2, and
    // finish() drops the answers that carry 1.
    const quint64 generation = ++m_loadGeneration;
    // Both queries run at once; the load ends when both have answered.
    struct Pending {
        std::optional<GitResult<QStringList>> merged;
        std::optional<GitResult<QList<GitBranchAge>>> ages;
    };
    // Shared by both callbacks, so it lives until the later one is done, whatever happens to this
    // function's frame or to the sheet.
    auto pending = std::make_shared<Pending>();
    QPointer<GitBranchHygieneView> self(this);
    const auto finish = [self, pending, generation] {
        // An older load's answers, arriving after a newer load began, are dropped.
        if (!self || generation != self->m_loadGeneration || !pending->merged || !pending->ages)
            return;
        // Reached by whichever answer comes second; the first one finds the other slot empty and
        // returns.
        self->m_isLoading = false;
        // The star opens the optional, and the result's own test tells success from failure. If
        // both queries failed, the merged query's error is the one shown. After a failure the
        // lists and picks stay as they were.
        if (!*pending->merged) {
            self->m_errorText = pending->merged->error().description();
        } else if (!*pending->ages) {
            self->m_errorText = pending->ages->error().description();
        } else {
            self->m_merged = **pending->merged;
            self->m_ageList = **pending->ages;
            // Keeps just the picks that git still lists, so a branch deleted or renamed since the
            // last load does not linger in the selection.
            QSet<QString> keptMerged;
            for (const QString &name : std::as_const(self->m_merged)) {
                if (self->m_selectedMerged.contains(name))
                    keptMerged.insert(name);
            }
            self->m_selectedMerged = keptMerged;
            QSet<QString> keptStale;
            const QDateTime now = QDateTime::currentDateTime();
            for (const GitBranchAge &branch : std::as_const(self->m_ageList)) {
                // A stale pick must still exist and still be old enough: at 60 days, a picked
                // branch aged 60 is kept and one aged 59 is dropped.
                if (self->m_selectedStale.contains(branch.name) && U::ageInDays(branch, now) >= self->m_days->value())
                    keptStale.insert(branch.name);
            }
            self->m_selectedStale = keptStale;
        }
        // The redraw comes before the signal, so listeners of loaded() find both state and widgets
        // up to date.
        self->refresh();
        Q_EMIT self->loaded();
    };
    // An answer may even arrive inside this call: finish() then sees no ages yet and leaves the
    // rest to the second query.
    m_queries.merged(m_target->text(), [pending, finish](GitResult<QStringList> result) {
        pending->merged = std::move(result);
        finish();
    });
    m_queries.ages([pending, finish](GitResult<QList<GitBranchAge>> result) {
        pending->ages = std::move(result);
        finish();
    });
}

// Starts a bulk deletion of the open section's picks. A call during a running one is ignored, so
// two chains cannot overlap.
void GitBranchHygieneView::deleteSelected()
{
    const QSet<QString> selection = currentSelection();
    if (selection.isEmpty() || m_isBulkDeleting || !m_upkeep)
        return;
    m_isBulkDeleting = true;
    refresh();
    // The names are copied into a list, so later changes to the picks do not alter the run. Their
    // order is that of a QSet, which is unspecified.
    deleteNext(QStringList(selection.begin(), selection.end()), Summary{}, m_section);
}

// Deletes the first name and calls itself from the answer with the rest, passing the counts along
// in summary. With three names and the second refused, the last call gets an empty list, ok 2,
// fail 1 and the second name's error.
void GitBranchHygieneView::deleteNext(QStringList remaining, Summary summary, Section section)
{
    if (!m_upkeep)
        return;
    if (remaining.isEmpty()) {
        m_summary = summary;
        (m_section == Section::stale ? m_selectedStale : m_selectedMerged).clear();
        refresh();
        QPointer<GitBranchHygieneView> self(this);
        // Connected before reload(), because the queries may answer within that call. The
        // connection fires once, so ordinary loads later on do not emit bulkDeleted(). Until then
        // m_isBulkDeleting stays set and the delete button disabled.
        connect(this, &GitBranchHygieneView::loaded, this, [self] {
            if (!self)
                return;
            self->m_isBulkDeleting = false;
            self->refresh();
            Q_EMIT self->bulkDeleted();
        }, Qt::SingleShotConnection);
        reload();
        return;
    }
    const QString name = remaining.takeFirst();
    QPointer<GitBranchHygieneView> self(this);
    // One at a time: a refusal never stops the rest.
    m_upkeep->deleteBranchDirect(name, [self, name, remaining, summary, section](GitResult<void> result) mutable {
        // If the sheet is gone when git answers, the chain ends here and the remaining names are
        // not deleted.
        if (!self)
            return;
        if (result) {
            ++summary.ok;
        } else {
            ++summary.fail;
            // Overwritten at each refusal, so the banner shows the last one, prefixed with its
            // branch name.
            summary.lastError = name + QStringLiteral(": ") + result.error().description();
        }
        self->deleteNext(remaining, summary, section);
    });
}

} // namespace orv

#include "moc_GitBranchHygieneView.cpp"
