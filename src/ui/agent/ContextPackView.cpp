/*
 * Shows a form on the left and the built context pack on the right. The form's widgets write
 * straight into m_options; build() copies those options to a worker thread, and the result comes
 * back to the GUI thread, where it becomes m_pack. rebuildPreview() draws from m_isBuilding and
 * m_pack alone, so both must be set before it is called. copy() and save() work on the finished
 * pack, so later edits to the form reach them only after another build.
 */
#include "ui/agent/ContextPackView.h"

#include "app/ContentStores.h"
#include "app/PanelState.h"
#include "app/TabListState.h"
#include "app/WorkspaceState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/OrvWorkspace.h"
#include "config/ShelfStore.h"
#include "models/CommandOutput.h"
#include "terminal/TerminalBlockArchive.h"
#include "tools/ClipboardHistoryStore.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "files/FilePicking.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;

namespace orv {

namespace {

// The height may range from two to five lines plus 12 pixels: a line spacing of 16 allows 44 to
// 92.
QPlainTextEdit *growingField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QPlainTextEdit(parent);
    field->setPlaceholderText(placeholder);
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(2 * line + 12);
    field->setMaximumHeight(5 * line + 12);
    return field;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    setFontSize(label, 11, QFont::DemiBold);
    OrvTheme::setTextColor(label, OrvTheme::textSecondary());
    return label;
}

} // namespace

// m_alive is a flag shared with the running builds, which hold their own reference and can still
// read it after the view is gone. The form and the preview layout are created first, as the two
// rebuild calls at the end fill them.
ContextPackView::ContextPackView(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_alive(std::make_shared<bool>(true))
{
    setObjectName(u"contextPack"_s);
    setMinimumSize(820, 520);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *header = new QWidget(this);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(16, 12, 16, 12);
    h->addWidget(symbolLabel(u"shippingbox"_s, OrvTheme::accent(), 20, header));
    auto *titles = new QVBoxLayout;
    auto *title = plainLabel(u"Contexto para outro agente"_s, header);
    setFontSize(title, 14, QFont::DemiBold);
    titles->addWidget(title);
    // Cutting on the left keeps the end of the path, the folder's own name, in sight.
    m_directoryLabel = new ElidedLabel(directory(), Qt::ElideLeft, 1, header);
    m_directoryLabel->setObjectName(u"contextPackDirectory"_s);
    OrvTheme::setTextColor(m_directoryLabel, OrvTheme::textSecondary());
    titles->addWidget(m_directoryLabel);
    h->addLayout(titles, 1);
    auto *close = new QPushButton(u"Fechar"_s, header);
    // The view does not close itself; its host does so through this callback, which may be unset.
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_services.onClose)
            m_services.onClose();
    });
    h->addWidget(close);
    v->addWidget(header);
    v->addWidget(dividerLine(Qt::Horizontal, this));

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    // The form.
    auto *formBody = new QWidget;
    auto *form = new QVBoxLayout(formBody);
    form->setContentsMargins(16, 12, 16, 12);
    form->setSpacing(8);
    form->addWidget(caption(u"Objetivo"_s, formBody));
    m_objective = growingField(u"O que precisa ser resolvido"_s, formBody);
    m_objective->setObjectName(u"contextPackObjective"_s);
    // The options follow each edit, so build() need not read the widgets. Text set by
    // seedSelection() arrives by this same route.
    connect(m_objective, &QPlainTextEdit::textChanged, this,
            [this] { m_options.objective = m_objective->toPlainText(); });
    form->addWidget(m_objective);
    form->addWidget(caption(u"Critérios de aceite"_s, formBody));
    m_acceptance = growingField(u"Como saber que resolveu"_s, formBody);
    connect(m_acceptance, &QPlainTextEdit::textChanged, this,
            [this] { m_options.acceptance = m_acceptance->toPlainText(); });
    form->addWidget(m_acceptance);
    // Ties a check box to one flag of the options, named by a pointer to member. The box starts
    // from the option's default, so the defaults live in ContextPackOptions alone. The inner
    // lambda copies `flag`, because this function's argument is gone by the time the box is
    // clicked.
    const auto toggle = [&](const QString &text, bool ContextPackOptions::*flag) {
        auto *box = new QCheckBox(text, formBody);
        box->setChecked(m_options.*flag);
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) { m_options.*flag = on; });
        form->addWidget(box);
    };
    toggle(u"Regras do projeto (AGENTS.md, CLAUDE.md…)"_s, &ContextPackOptions::includeProjectRules);
    toggle(u"Diff atual do Git"_s, &ContextPackOptions::includeGitDiff);
    toggle(u"Comandos e erros recentes"_s, &ContextPackOptions::includeRecentCommands);
    auto *filesRow = new QHBoxLayout;
    m_filesTitle = caption({}, formBody);
    filesRow->addWidget(m_filesTitle);
    filesRow->addStretch();
    auto *choose = new QPushButton(u"Escolher"_s, formBody);
    connect(choose, &QPushButton::clicked, this, &ContextPackView::pickFiles);
    filesRow->addWidget(choose);
    // The button exists only when a shelf was supplied, and shows only while that shelf holds
    // something. The signal reports later changes, so the lambda is also called once for the state
    // at the start.
    if (ShelfStore *shelf = m_services.shelf) {
        m_fromShelf = new QPushButton(u"Da prateleira"_s, formBody);
        connect(m_fromShelf, &QPushButton::clicked, this, &ContextPackView::addShelfFiles);
        filesRow->addWidget(m_fromShelf);
        const auto showWhenHeld = [this, shelf] { m_fromShelf->setVisible(!shelf->items().isEmpty()); };
        connect(shelf, &ShelfStore::itemsChanged, this, showWhenHeld);
        showWhenHeld();
    }
    form->addLayout(filesRow);
    // An empty slot for the rows, which rebuildFiles() clears and fills while the rest of the form
    // stays.
    m_files = new QVBoxLayout;
    m_files->setSpacing(2);
    form->addLayout(m_files);
    m_buildButton = new QPushButton(u"Montar pacote"_s, formBody);
    m_buildButton->setObjectName(u"contextPackBuild"_s);
    // Lets Enter trigger the build where the view sits in a dialog; a multi-line field still takes
    // Enter as a line break.
    m_buildButton->setDefault(true);
    connect(m_buildButton, &QPushButton::clicked, this, &ContextPackView::build);
    form->addWidget(m_buildButton);
    form->addStretch();
    auto *formScroll = new QScrollArea;
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    // The form keeps this width and the preview takes what is left: at the minimum width of 820
    // that is about 500 pixels.
    formScroll->setFixedWidth(320);
    // formBody was made without a parent; the scroll area takes ownership of it here.
    formScroll->setWidget(formBody);
    body->addWidget(formScroll);
    body->addWidget(dividerLine(Qt::Vertical, this));

    // The preview.
    auto *previewBody = new QWidget;
    m_preview = new QVBoxLayout(previewBody);
    m_preview->setContentsMargins(16, 12, 16, 12);
    m_preview->setSpacing(8);
    body->addWidget(previewBody, 1);
    v->addLayout(body, 1);

    // Sets the file count in the title, which was created empty, and puts the first hint into the
    // preview.
    rebuildFiles();
    rebuildPreview();
}

// Tells a build still under way that its result has no receiver. The flag is a plain bool without
// a lock, which works because it is written here and read in the queued call, both on the GUI
// thread; the worker merely holds the pointer.
ContextPackView::~ContextPackView()
{
    *m_alive = false;
}

// Worked out anew at each call, so it follows the active tab. Without a tab the default folder
// from the settings is used.
QString ContextPackView::directory() const
{
    if (const auto tab = m_services.tabs.activeTab())
        return tab->currentDirectory;
    return m_services.config.get(Settings::defaultDirectory);
}

// Offers a starting point from the current workspace and tab. It can be called repeatedly: an
// objective already present is kept, and a file already listed is not added twice.
void ContextPackView::seedSelection()
{
    if (m_options.objective.isEmpty()) {
        // Sets the field and not the option; the field's textChanged signal then updates
        // m_options.objective, so the two cannot differ.
        if (const auto workspace = m_services.workspaces.activeWorkspace())
            m_objective->setPlainText(workspace->continuity.objective);
    }
    // Only a tab with a file open in its editor contributes one. The file goes to the end of the
    // list, and the next addFiles() sorts it in.
    if (const auto tab = m_services.tabs.activeTab(); tab && tab->editorFilePath) {
        if (!m_options.selectedFiles.contains(*tab->editorFilePath))
            m_options.selectedFiles.append(*tab->editorFilePath);
    }
    m_directoryLabel->setText(directory());
    rebuildFiles();
}

// Merges the paths into the selection: with b.txt listed, adding b.txt and a.txt leaves a.txt,
// b.txt. An empty list, as from a cancelled picker, changes nothing.
void ContextPackView::addFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    m_options.selectedFiles += paths;
    m_options.selectedFiles.removeDuplicates();
    m_options.selectedFiles.sort();
    rebuildFiles();
}

void ContextPackView::removeFile(const QString &path)
{
    m_options.selectedFiles.removeAll(path);
    rebuildFiles();
}

void ContextPackView::addShelfFiles()
{
    if (m_services.shelf)
        addFiles(m_services.shelf->existingPaths());
}

void ContextPackView::pickFiles()
{
    const QString start = directory();
    // A picker function in the services takes precedence over the application's own. Cancelling
    // either one yields an empty list, which addFiles() ignores.
    const QStringList paths = m_services.pickFiles
                                  ? m_services.pickFiles(this, start)
                                  : m_services.filePicker.run(OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openFiles,
                                                                      .title = u"Arquivos para o contexto"_s,
                                                                      .message = std::nullopt,
                                                                      .prompt = u"Adicionar"_s,
                                                                      .initialDirectory = start,
                                                                      .allowedContentTypes = {},
                                                                      .allowsMultipleSelection = true,
                                                                      .canCreateDirectories = false,
                                                                      .suggestedName = std::nullopt},
                                                    this)
                                        .value_or(QStringList());
    addFiles(paths);
}

// Collects the pack off the GUI thread, since reading files and running git can take seconds.
// Everything the worker needs is copied into locals first, and from then on it does not touch the
// view.
void ContextPackView::build()
{
    // One build at a time. The flag is cleared only when the result is delivered, so a second call
    // before that has no effect.
    if (m_isBuilding)
        return;
    m_isBuilding = true;
    m_buildButton->setEnabled(false);
    // Has to come after the flag is set, as it is the flag that makes the preview show the busy
    // text.
    rebuildPreview();
    const QString folder = directory();
    // A snapshot: the form stays usable during the build, and edits made meanwhile belong to the
    // next one.
    const ContextPackOptions options = m_options;
    auto recent = m_services.recentCommands;
    auto gitDiff = m_services.gitDiff;
    // The worker carries this pointer along without following it; it is tested and used back on
    // the GUI thread.
    QPointer<ContextPackView> self(this);
    std::shared_ptr<bool> alive = m_alive;
    // A bare pointer into the content stores, which must outlive a running build even when this
    // view does not.
    TerminalBlockArchive *archive = &m_services.contents.blocks();
    (void)QtConcurrent::run([self, alive, folder, options, recent, gitDiff, archive] {
        // Both ways of getting the commands run on the worker, so a `recent` function must be
        // callable from there. Waiting for the archive's result holds up this thread and not the
        // interface.
        const QList<TerminalBlock> blocks = recent ? recent() : archive->loadAll(40).result();
        ContextPackBuilder::DiffRunner runDiff;
        if (gitDiff) {
            // Fits the simple diff function to the form the builder expects: a diff turns into
            // exit code 0 with the text as standard output, and without one the output goes back
            // as it was constructed.
            runDiff = [gitDiff](const QString &directory, const CancellationToken &) {
                CommandOutput out;
                if (const std::optional<QString> diff = gitDiff(directory)) {
                    out.exitCode = 0;
                    out.stdoutText = *diff;
                }
                return out;
            };
        }
        ContextPack pack = ContextPackBuilder::build(folder, options, blocks, CancellationToken(), runDiff);
        // The call is queued on the application object, which lives in the GUI thread and outlasts
        // the view. Using the view as the target would mean touching it from the worker, when it
        // may already be destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, alive, pack = std::move(pack)]() mutable {
                // A sheet closed meanwhile drops the result.
                if (!*alive || !self)
                    return;
                // The pack is moved in, not copied, which is why the lambda is mutable.
                self->m_pack = std::move(pack);
                // Must be cleared before rebuildPreview(), which would otherwise draw the busy
                // text again and hide the new pack.
                self->m_isBuilding = false;
                self->m_buildButton->setEnabled(true);
                self->rebuildPreview();
                // Comes last, so that listeners find the pack, the button and the preview already
                // up to date.
                Q_EMIT self->packBuilt();
            },
            Qt::QueuedConnection);
    });
}

void ContextPackView::copy()
{
    // The copy and save buttons appear only along with a pack; this covers a call made before the
    // first build.
    if (!m_pack)
        return;
    // An own copy: the clipboard history does not record it.
    m_services.contents.clipboard().copyText(m_pack->markdown());
    m_services.panels.showTransientStatus(u"Pacote copiado"_s);
}

void ContextPackView::save()
{
    if (!m_pack)
        return;
    const QString start = directory();
    // As in pickFiles(), a function from the services replaces the application's picker. Both are
    // offered the same start folder and file name.
    const QString path = m_services.pickSaveFile
                             ? m_services.pickSaveFile(this, start, u"contexto.md"_s)
                             : m_services.filePicker.runForOne(OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::saveFile,
                                                                       .title = u"Salvar pacote de contexto"_s,
                                                                       .message = std::nullopt,
                                                                       .prompt = u"Salvar"_s,
                                                                       .initialDirectory = start,
                                                                       .allowedContentTypes = {u"text/markdown"_s},
                                                                       .allowsMultipleSelection = false,
                                                                       .canCreateDirectories = true,
                                                                       .suggestedName = u"contexto.md"_s},
                                                     this)
                                   .value_or(QString());
    // An empty path means that the user cancelled, so no message is shown.
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed save
    // leaves an existing file as it was.
    QSaveFile file(path);
    const QByteArray bytes = m_pack->markdown().toUtf8();
    // Each step runs only if the one before it succeeded. The result of commit() counts as well,
    // since some errors show up only when the file is completed. If a step fails, the temporary
    // file is discarded when `file` goes out of scope.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        m_services.panels.showTransientStatus(u"Pacote salvo em "_s + QFileInfo(path).fileName());
        return;
    }
    m_services.panels.showTransientStatus(u"Falha ao salvar: "_s + file.errorString());
}

void ContextPackView::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken only when there is a callback to close with. Otherwise it goes to the base
    // class like other keys, and can travel on to the parent.
    if (event->key() == Qt::Key_Escape && m_services.onClose) {
        m_services.onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Draws the rows and the count in the title from the selection. Call it after each change to
// selectedFiles, since the list has no signal of its own.
void ContextPackView::rebuildFiles()
{
    clearLayout(m_files);
    m_filesTitle->setText(u"Arquivos ("_s + QString::number(m_options.selectedFiles.size()) + u')');
    for (const QString &path : std::as_const(m_options.selectedFiles)) {
        auto *row = new QHBoxLayout;
        // Only the file name is shown, so two files of the same name in different folders look
        // alike; the tool tip with the full path tells them apart.
        auto *name = new ElidedLabel(QFileInfo(path).fileName(), Qt::ElideRight, 1);
        name->setToolTip(path);
        row->addWidget(name, 1);
        auto *remove = symbolButton(u"xmark"_s, u"Remover"_s);
        // The row keeps its own copy of the path, as the list the loop walks over changes with
        // each removal.
        connect(remove, &QToolButton::clicked, this, [this, path] { removeFile(path); });
        row->addWidget(remove);
        // The widgets were made without a parent; adding the row to the form's layout gives them
        // one.
        m_files->addLayout(row);
    }
}

// Draws one of three states: building, no pack yet, or the finished pack. The first is tested
// before the others, so an earlier pack and its copy and save buttons disappear while a new one is
// being built.
void ContextPackView::rebuildPreview()
{
    clearLayout(m_preview);
    if (m_isBuilding) {
        // This stretch and the one after the label share the free height and so centre the text
        // vertically.
        m_preview->addStretch();
        auto *busy = plainLabel(u"Reunindo…"_s);
        OrvTheme::setTextColor(busy, OrvTheme::textSecondary());
        m_preview->addWidget(busy, 0, Qt::AlignCenter);
        m_preview->addStretch();
        return;
    }
    if (!m_pack) {
        m_preview->addStretch();
        m_preview->addWidget(symbolLabel(u"doc.badge.gearshape"_s, OrvTheme::textSecondary(), 32), 0,
                             Qt::AlignCenter);
        auto *hint = plainLabel(u"Escolha o que entra e monte o pacote."_s);
        OrvTheme::setTextColor(hint, OrvTheme::textSecondary());
        m_preview->addWidget(hint, 0, Qt::AlignCenter);
        m_preview->addStretch();
        return;
    }
    auto *summaryRow = new QHBoxLayout;
    // This total is that of the Markdown, headings and blank lines included, so it exceeds the sum
    // of the counts on the cards. A lone section "Onde" with a body of 6 characters counts 15: 9
    // for the heading and its blank line, then 6.
    auto *summary = plainLabel(QString::number(m_pack->sections.size()) + u" seção(ões) · "_s +
                               QString::number(m_pack->markdown().size()) + u" caracteres"_s);
    summary->setObjectName(u"contextPackSummary"_s);
    summaryRow->addWidget(summary, 1);
    auto *copyButton = new QPushButton(u"Copiar"_s);
    connect(copyButton, &QPushButton::clicked, this, &ContextPackView::copy);
    summaryRow->addWidget(copyButton);
    auto *saveButton = new QPushButton(u"Salvar .md"_s);
    connect(saveButton, &QPushButton::clicked, this, &ContextPackView::save);
    summaryRow->addWidget(saveButton);
    m_preview->addLayout(summaryRow);
    // Appears only if the redactor masked something, and names the kinds found, not the values.
    if (!m_pack->redactedSecrets.isEmpty()) {
        auto *notice = new QWidget;
        notice->setObjectName(u"contextPackSecrets"_s);
        auto *n = new QHBoxLayout(notice);
        n->addWidget(symbolLabel(u"exclamationmark.shield.fill"_s, OrvTheme::orange(), 12, notice), 0, Qt::AlignTop);
        auto *text = plainLabel(u"Conteúdo sensível encontrado e mascarado: "_s + m_pack->redactedSecrets.join(u", "_s) +
                                    u". Confira antes de enviar — a detecção automática não é garantia."_s,
                                notice);
        text->setWordWrap(true);
        OrvTheme::setTextColor(text, OrvTheme::orange());
        n->addWidget(text, 1);
        m_preview->addWidget(notice);
    }
    // The cards go into a scroll area of their own, so the summary and the notice above stay in
    // view while a long pack is scrolled.
    auto *cardsBody = new QWidget;
    auto *cards = new QVBoxLayout(cardsBody);
    cards->setContentsMargins(0, 0, 0, 0);
    for (const ContextPack::Section &section : m_pack->sections) {
        auto *card = new QWidget;
        card->setObjectName(u"contextPackSection"_s);
        card->setAttribute(Qt::WA_StyledBackground);
        // The selector uses the object name to keep the border off the labels inside, which a bare
        // property list would pass on to them. HexArgb writes the colour as #AARRGGBB, so the 0.6
        // opacity survives in the style sheet.
        card->setStyleSheet(u"#contextPackSection { border: 1px solid %1; border-radius: 8px; }"_s.arg(
            withAlpha(OrvTheme::border(), 0.6).name(QColor::HexArgb)));
        auto *c = new QVBoxLayout(card);
        auto *top = new QHBoxLayout;
        auto *t = plainLabel(section.title, card);
        setFontSize(t, 12, QFont::DemiBold);
        top->addWidget(t, 1);
        auto *count = plainLabel(QString::number(section.approximateCharacters) + u" car."_s, card);
        OrvTheme::setTextColor(count, OrvTheme::textSecondary());
        top->addWidget(count);
        c->addLayout(top);
        // The body appears as Markdown source, fences included, because that is the text copy()
        // and save() hand on.
        auto *text = plainLabel(section.body, card);
        text->setWordWrap(true);
        // Lets the user select part of a section with the mouse; a label's text is not selectable
        // by default.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setFontSize(text, 11, QFont::Normal, true);
        c->addWidget(text);
        cards->addWidget(card);
    }
    // Takes up spare height, so that a few short cards stay at the top and are not stretched to
    // fill the area.
    cards->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(cardsBody);
    m_preview->addWidget(scroll, 1);
}

} // namespace orv

#include "moc_ContextPackView.cpp"
