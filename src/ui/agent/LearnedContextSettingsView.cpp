/*
 * Shows what the agent learnt as cards in a scrolling page and lets the user filter, undo, pin,
 * promote, edit and delete it. A filter change or a finished action calls refresh(), which reads
 * the stores and the project folder into member fields, and rebuild() then makes new widgets from
 * those fields. The filter card is built once in the constructor and moved into the new widget
 * tree at each rebuild. The edit and delete dialogs open without blocking, and their callbacks
 * write to the stores and then refresh.
 */
#include "ui/agent/LearnedContextSettingsView.h"

#include "memory/LearningStore.h"
#include "memory/MemoryStore.h"
#include "memory/ProjectRulesLoader.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/OrvTheme.h"
#include "ui/agent/LearnedItemEditorView.h"
#include "ui/settings/SettingsStyle.h"

#include <QButtonGroup>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orv {

namespace {

// Makes one button of a filter row. The checked state is set before the caller connects to
// toggled, so the initial selection causes no refresh while the constructor is still building. The
// group is exclusive by default, so checking one button unchecks the previous one.
QPushButton *segment(const QString &text, bool checked, QButtonGroup *group, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setChecked(checked);
    group->addButton(b);
    return b;
}

QLabel *badge(const QString &text, QWidget *parent)
{
    QLabel *l = SettingsStyle::label(text, 9, withAlpha(OrvTheme::textSecondary(), 0.7), parent);
    l->setContentsMargins(5, 1, 5, 1);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    l->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(OrvTheme::bg().name()));
    return l;
}

SettingsStyle::RoundedFrame *rowFrame(QWidget *parent)
{
    return new SettingsStyle::RoundedFrame(8, OrvTheme::surface(), OrvTheme::border(), parent);
}

} // namespace

// The environment holds references to the stores and the rules loader, so these must outlive the
// pane. The refresh() at the end has to wait until m_filters exists, because rebuild() adds that
// card to its column.
LearnedContextSettingsView::LearnedContextSettingsView(Environment environment, QWidget *parent)
    : QWidget(parent), m_env(std::move(environment))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    m_page = new QVBoxLayout(page);
    m_page->setContentsMargins(20, 20, 20, 20);
    m_page->setSpacing(16);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // The filters stay while the rest is rebuilt, so typing keeps the focus.
    auto *filters = new SettingsStyle::SectionCard(QStringLiteral("Filtros"), QStringLiteral("line.3.horizontal.decrease.circle"),
                                                   QStringLiteral("Refine a lista abaixo por origem, escopo ou texto."), page);
    m_filters = filters;
    auto *origins = new QHBoxLayout;
    origins->addWidget(SettingsStyle::label(QStringLiteral("Origem"), 12, OrvTheme::textPrimary(), filters));
    auto *originGroup = new QButtonGroup(filters);
    const std::pair<std::optional<LearnedItem::Origin>, QString> originChoices[] = {
        {std::nullopt, QStringLiteral("Todas")},
        {LearnedItem::Origin::memory, QStringLiteral("Memórias")},
        {LearnedItem::Origin::learning, QStringLiteral("Lições")},
        {LearnedItem::Origin::insight, QStringLiteral("Padrões")}};
    for (const auto &[origin, text] : originChoices) {
        // The choice without an origin starts checked to match m_origin, which starts empty; the
        // scope row below does the same with S::all and m_scope.
        QPushButton *b = segment(text, !origin, originGroup, filters);
        // One click toggles two buttons, the old one off and the new one on. Reacting to the
        // checked one alone gives a single refresh per choice. The value is copied into the lambda
        // because the array of choices is local to the constructor.
        connect(b, &QPushButton::toggled, this, [this, o = origin](bool on) {
            if (on)
                setOriginFilter(o);
        });
        origins->addWidget(b);
    }
    origins->addStretch();
    filters->content()->addLayout(origins);
    auto *scopes = new QHBoxLayout;
    scopes->addWidget(SettingsStyle::label(QStringLiteral("Escopo"), 12, OrvTheme::textPrimary(), filters));
    auto *scopeGroup = new QButtonGroup(filters);
    using S = LearnedContextLogic::ScopeOption;
    const std::pair<S, QString> scopeChoices[] = {
        {S::all, QStringLiteral("Todos")}, {S::global, QStringLiteral("Global")}, {S::currentProject, QStringLiteral("Projeto atual")}};
    for (const auto &[option, text] : scopeChoices) {
        QPushButton *b = segment(text, option == S::all, scopeGroup, filters);
        connect(b, &QPushButton::toggled, this, [this, o = option](bool on) {
            if (on)
                setScopeOption(o);
        });
        scopes->addWidget(b);
    }
    scopes->addStretch();
    filters->content()->addLayout(scopes);
    m_search = new QLineEdit(filters);
    m_search->setPlaceholderText(QStringLiteral("Buscar…"));
    connect(m_search, &QLineEdit::textChanged, this, &LearnedContextSettingsView::setSearchQuery);
    filters->content()->addWidget(m_search);

    // The stretch stays last, since rebuild() inserts its sections at index 0; it takes up the
    // spare height when the cards are shorter than the page.
    m_page->addStretch();
    refresh();
}

// Nothing here listens to the stores or to tab changes, so what changed while the pane was hidden
// is picked up by reading again on show.
void LearnedContextSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// Stores the choice and reads the list again. The buttons are not touched, so a call from
// elsewhere changes the list but leaves the checked segment as it was.
void LearnedContextSettingsView::setOriginFilter(std::optional<LearnedItem::Origin> origin)
{
    m_origin = origin;
    refresh();
}

void LearnedContextSettingsView::setScopeOption(LearnedContextLogic::ScopeOption option)
{
    m_scope = option;
    refresh();
}

void LearnedContextSettingsView::setSearchQuery(const QString &query)
{
    m_query = query;
    refresh();
}

// Reads the whole state again, then redraws it. The folder is asked for once and used for both the
// rules and the scope filter, so they refer to the same project; without a folder the two rules
// fields become empty. The filters apply to m_items alone, so the recent captures and the rules
// card do not depend on them.
void LearnedContextSettingsView::refresh()
{
    const std::optional<QString> dir = m_env.projectDirectory();
    m_recentCaptures = m_env.store.recentAutoCaptures(24);
    m_rulesRaw = dir ? m_env.rules.rules(*dir) : std::nullopt;
    m_rulesItem = dir ? m_env.store.projectRulesItem(dir) : std::nullopt;
    m_items = m_env.store.all(m_origin, LearnedContextLogic::scopeFilter(m_scope, dir), m_query);
    rebuild();
}

// Replaces the sections with new widgets made from the fields that refresh() filled. From the top:
// recent captures if there are some, project rules, filters, list.
void LearnedContextSettingsView::rebuild()
{
    // The old tree is hidden at once but deleted later. refresh() often runs inside the click
    // handler of a button in this tree, which must survive until the handler returns. The filter
    // card is also still a child of the old tree and has to be moved out, further down, before the
    // tree dies.
    if (m_sections) {
        m_sections->hide();
        m_sections->deleteLater();
    }
    QWidget *page = m_page->parentWidget();
    m_sections = new QWidget(page);
    auto *column = new QVBoxLayout(m_sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    if (!m_recentCaptures.isEmpty()) {
        auto *recent = new SettingsStyle::SectionCard(
            QStringLiteral("Capturas Recentes (24h)"), QStringLiteral("clock.arrow.circlepath"),
            QStringLiteral("O agente salvou estas memórias automaticamente, sem pedir confirmação — inclusive enquanto "
                           "você está fora da tela, com a fila de execução. Revise e desfaça o que não fizer sentido."),
            m_sections);
        for (const LearnedItem &item : std::as_const(m_recentCaptures)) {
            auto *frame = rowFrame(recent);
            auto *row = new QHBoxLayout(frame);
            row->setContentsMargins(10, 8, 10, 8);
            row->setSpacing(10);
            QLabel *title = SettingsStyle::label(item.title, 12, OrvTheme::textPrimary(), frame);
            title->setWordWrap(true);
            row->addWidget(title, 1);
            auto *undo = SettingsStyle::smallButton(QStringLiteral("Desfazer"), {}, frame);
            // The lambda keeps its own copy of the item, because refresh() replaces
            // m_recentCaptures, to which the loop variable refers.
            connect(undo, &QPushButton::clicked, this, [this, item] {
                m_env.store.remove(item);
                refresh();
            });
            row->addWidget(undo);
            recent->content()->addWidget(frame);
        }
        column->addWidget(recent);
    }

    const std::optional<QString> dir = m_env.projectDirectory();
    auto *rules = new SettingsStyle::SectionCard(
        QStringLiteral("Regras do Projeto"), QStringLiteral("doc.text.magnifyingglass"),
        QStringLiteral("Instruções de ORVANE.md, lidas da raiz do repositório da aba ativa. Têm precedência sobre as "
                       "instruções globais, exceto regras de segurança."),
        m_sections);
    // Three cases: a rules item gives the card with preview and edit button; no folder gives a
    // hint to open a project tab; a folder without rules gives the button that creates the file.
    if (m_rulesItem) {
        auto *card = rowFrame(rules);
        auto *lines = new QVBoxLayout(card);
        lines->setContentsMargins(10, 10, 10, 10);
        lines->setSpacing(6);
        auto *header = new QHBoxLayout;
        auto *icon = new QLabel(card);
        icon->setPixmap(symbolPixmap(QStringLiteral("doc.text"), 14, OrvTheme::accent(), devicePixelRatioF()));
        header->addWidget(icon);
        header->addWidget(SettingsStyle::label(m_rulesItem->title, 12, OrvTheme::textPrimary(), card, QFont::Medium, true));
        header->addStretch();
        auto *edit = SettingsStyle::smallButton(QStringLiteral("Editar"), {}, card);
        const std::optional<QString> folder = m_rulesItem->projectPath;
        connect(edit, &QPushButton::clicked, this, [this, folder] {
            if (folder)
                m_env.openInEditor(QDir(*folder).filePath(QStringLiteral("ORVANE.md")));
        });
        header->addWidget(edit);
        lines->addLayout(header);
        if (!m_rulesItem->detail.isEmpty()) {
            QLabel *detail = SettingsStyle::label(m_rulesItem->detail, 11, OrvTheme::textSecondary(), card);
            detail->setWordWrap(true);
            // Limits the preview to about four lines: with a line spacing of 14 pixels the label
            // gets at most 14 * 4 + 4 = 60 pixels.
            detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 4 + 4);
            lines->addWidget(detail);
        }
        // The truncation flag comes from m_rulesRaw, while title and text come from m_rulesItem.
        // Separate calls fill the two, so the presence of one does not prove that of the other.
        if (m_rulesRaw && m_rulesRaw->truncated)
            lines->addWidget(SettingsStyle::label(LearnedContextLogic::truncationWarning(), 10, OrvTheme::orange(), card));
        rules->content()->addWidget(card);
    } else if (!dir) {
        rules->content()->addWidget(SettingsStyle::label(
            QStringLiteral("Abra uma aba de terminal em um projeto para ver ou criar as regras."), 11,
            OrvTheme::textSecondary(), rules));
    } else {
        auto *row = new QHBoxLayout;
        row->addWidget(SettingsStyle::label(QStringLiteral("Nenhum ORVANE.md encontrado neste projeto."), 11,
                                            OrvTheme::textSecondary(), rules));
        row->addStretch();
        auto *create = SettingsStyle::smallButton(QStringLiteral("Criar ORVANE.md neste projeto"), {}, rules);
        connect(create, &QPushButton::clicked, this, &LearnedContextSettingsView::createRulesFile);
        row->addWidget(create);
        rules->content()->addLayout(row);
    }
    column->addWidget(rules);
    // Adding the card to this layout makes m_sections its parent, which takes it out of the old
    // tree before that tree's deferred deletion. Without this line the card would be deleted with
    // the old tree, leaving m_filters and m_search dangling.
    column->addWidget(m_filters);

    auto *list = new SettingsStyle::SectionCard(
        LearnedContextLogic::listTitle(m_items.size()), QStringLiteral("list.bullet.rectangle"),
        QStringLiteral("Memórias, lições e padrões identificados pelo agente. Ações disponíveis variam por origem."),
        m_sections);
    if (m_items.isEmpty()) {
        auto *empty = new QWidget(list);
        auto *v = new QVBoxLayout(empty);
        v->setContentsMargins(0, 16, 0, 16);
        v->setSpacing(6);
        auto *icon = new QLabel(empty);
        icon->setPixmap(symbolPixmap(QStringLiteral("tray"), 22, OrvTheme::accent(), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        v->addWidget(icon);
        QLabel *text = SettingsStyle::label(QStringLiteral("Nada encontrado com os filtros atuais."), 12,
                                            OrvTheme::textSecondary(), empty);
        text->setAlignment(Qt::AlignCenter);
        v->addWidget(text);
        list->content()->addWidget(empty);
    } else {
        list->content()->setSpacing(4);
        for (const LearnedItem &item : std::as_const(m_items))
            list->content()->addWidget(itemRow(item, list));
    }
    column->addWidget(list);
    // Index 0 puts the new sections above the stretch. The old ones may still be in the layout at
    // this moment, but being hidden they take no space.
    m_page->insertWidget(0, m_sections);
}

// Builds one row: symbol tile, then badges, title and detail, then the column of actions. Pinning
// is offered for memories alone, while promote, edit and delete follow the flags the item carries.
// The next rebuild() discards the row, so the handlers capture copies of the item or its id.
QWidget *LearnedContextSettingsView::itemRow(const LearnedItem &item, QWidget *parent)
{
    auto *frame = rowFrame(parent);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto *tile = new QLabel(frame);
    tile->setFixedSize(24, 24);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(symbolPixmap(LearnedContextLogic::originSymbol(item.origin), 14, OrvTheme::accent(), devicePixelRatioF()));
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(OrvTheme::accentDim().name(QColor::HexArgb)));
    row->addWidget(tile, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(3);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    badges->setAlignment(Qt::AlignVCenter);
    badges->addWidget(badge(LearnedContextLogic::originLabel(item.origin), frame));
    badges->addWidget(badge(LearnedContextLogic::scopeBadge(item), frame));
    if (const auto count = LearnedContextLogic::occurrencesText(item.occurrences))
        badges->addWidget(SettingsStyle::label(*count, 9, withAlpha(OrvTheme::textSecondary(), 0.7), frame, QFont::Normal, true));
    if (item.pinned) {
        auto *pin = new QLabel(frame);
        pin->setPixmap(symbolPixmap(QStringLiteral("pin.fill"), 10, OrvTheme::orange(), devicePixelRatioF()));
        pin->setAccessibleName(QStringLiteral("Fixado"));
        badges->addWidget(pin);
    }
    badges->addStretch();
    badges->addWidget(SettingsStyle::label(SettingsStyle::shortDate(item.updatedAt), 9,
                                           withAlpha(OrvTheme::textSecondary(), 0.6), frame));
    text->addLayout(badges);
    QLabel *title = SettingsStyle::label(item.title, 12, OrvTheme::textPrimary(), frame);
    title->setWordWrap(true);
    text->addWidget(title);
    if (!item.detail.isEmpty()) {
        QLabel *detail = SettingsStyle::label(item.detail, 11, OrvTheme::textSecondary(), frame);
        detail->setWordWrap(true);
        text->addWidget(detail);
    }
    row->addLayout(text, 1);

    auto *actions = new QVBoxLayout;
    actions->setSpacing(2);
    if (item.origin == LearnedItem::Origin::memory) {
        auto *pin = SettingsStyle::iconButton(item.pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"),
                                              OrvTheme::textSecondary(),
                                              item.pinned ? QStringLiteral("Desafixar") : QStringLiteral("Fixar"), frame);
        connect(pin, &QPushButton::clicked, this, [this, id = item.id] {
            m_env.memories.togglePinned(id);
            refresh();
        });
        actions->addWidget(pin);
    }
    if (item.canPromote) {
        auto *promote = SettingsStyle::iconButton(QStringLiteral("arrow.up.circle"), OrvTheme::textSecondary(),
                                                  QStringLiteral("Promover a memória fixada"), frame);
        // setMenu() does not take ownership, so the menu is made a child of the button and is
        // deleted with it.
        auto *menu = new QMenu(promote);
        connect(menu->addAction(QStringLiteral("Promover para Global")), &QAction::triggered, this, [this, item] {
            m_env.store.promote(item, PinScope::global, std::nullopt);
            refresh();
        });
        // The folder is read when the row is built, and the same value decides whether the action
        // is enabled and where the item goes. Without a folder the action is disabled, so dir
        // holds a value when the user triggers it.
        const std::optional<QString> dir = m_env.projectDirectory();
        QAction *toProject = menu->addAction(QStringLiteral("Promover para Projeto Atual"));
        toProject->setEnabled(dir.has_value());
        connect(toProject, &QAction::triggered, this, [this, item, dir] {
            m_env.store.promote(item, PinScope::project, dir);
            refresh();
        });
        promote->setMenu(menu);
        actions->addWidget(promote);
    }
    if (item.canEdit) {
        auto *edit = SettingsStyle::iconButton(QStringLiteral("pencil"), OrvTheme::textSecondary(), QStringLiteral("Editar"), frame);
        connect(edit, &QPushButton::clicked, this, [this, item] { editItem(item); });
        actions->addWidget(edit);
    }
    if (item.canDelete) {
        auto *remove = SettingsStyle::iconButton(QStringLiteral("trash"), withAlpha(OrvTheme::red(), 0.7),
                                                 QStringLiteral("Excluir"), frame);
        connect(remove, &QPushButton::clicked, this, [this, item] { confirmDelete(item); });
        actions->addWidget(remove);
    }
    actions->addStretch();
    row->addLayout(actions);
    return frame;
}

// Creates the rules file and opens it. The folder is asked for again at the click, because the
// active tab may have changed since the button was drawn. On failure the error text is shown in a
// box, and neither the refresh nor the editor follows.
void LearnedContextSettingsView::createRulesFile()
{
    const std::optional<QString> dir = m_env.projectDirectory();
    if (!dir)
        return;
    // At the repository root of the project, where the loader looks first.
    const auto created = m_env.rules.createTemplate(ProjectRulesLoader::repositoryRoot(*dir));
    if (!created) {
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Não foi possível criar o arquivo"),
                                    created.error(), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    refresh();
    m_env.openInEditor(*created);
}

// Opens the editor sheet for one item. The callbacks must be able to close the sheet, yet they are
// passed to its constructor, before its address is known, so they share a holder that is filled
// right after construction. It contains a QPointer, which owns nothing and turns null when the
// sheet is deleted.
void LearnedContextSettingsView::editItem(const LearnedItem &item)
{
    auto holder = std::make_shared<QPointer<LearnedItemEditorView>>();
    auto *editor = new LearnedItemEditorView(
        item,
        [this, item, holder](const QString &text) {
            // The origin picks the store; for an origin other than these two nothing is written,
            // and the sheet still closes.
            if (item.origin == LearnedItem::Origin::memory)
                m_env.memories.updateContent(item.id, text, std::nullopt);
            else if (item.origin == LearnedItem::Origin::learning)
                m_env.learnings.update(item.id, text);
            if (*holder)
                (*holder)->accept();
            refresh();
        },
        [holder] {
            // reject() emits rejected, which the sheet connects to this same callback. By then the
            // sheet is hidden, so the second call stops at isVisible() instead of rejecting again
            // without end.
            if (*holder && (*holder)->isVisible())
                (*holder)->reject();
        },
        this);
    *holder = editor;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
}

void LearnedContextSettingsView::confirmDelete(const LearnedItem &item)
{
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Excluir item?"),
                                LearnedContextLogic::deleteMessage(item), QMessageBox::NoButton, this);
    // The message quotes the item's title, which may hold characters that look like markup; plain
    // text shows them as written.
    box->setTextFormat(Qt::PlainText);
    box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton *remove = box->addButton(QStringLiteral("Excluir"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Comparing the button pointer means that Cancelar leaves the item alone. The item is copied
    // because the box stays open after this function returns, when the caller's item may be gone.
    connect(box, &QMessageBox::buttonClicked, this, [this, item, remove](QAbstractButton *clicked) {
        if (clicked != remove)
            return;
        m_env.store.remove(item);
        refresh();
    });
    box->open();
}

} // namespace orv

#include "moc_LearnedContextSettingsView.cpp"
