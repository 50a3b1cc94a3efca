/*
 * Draws the Toolbox panel and ties its widgets to a ToolboxLogic. Typing writes straight into the
 * logic's fields; a button runs one action and then calls refresh(), which copies the whole state
 * back to the widgets. The section buttons' ids, the stacked pages and the shared parts all follow
 * the order of ToolboxLogic::Tool, so a new tool needs its section at the matching place in the
 * constructor. The logic reaches the tabs, the settings and the clipboard only through the
 * environment filled in there.
 */
#include "ui/agent/ToolboxView.h"

#include "app/ContentStores.h"
#include "app/TabListState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "files/FileOperationCenter.h"
#include "tools/ClipboardHistoryStore.h"
#include "ui/base/MarkdownContentView.h"
#include "ui/base/OrvTheme.h"
#include "files/FilePicking.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orv {

namespace {

// Reads from Qt's clipboard but writes through the history store, so that store must outlive this
// object.
class SystemClipboard final : public ToolboxClipboard {
public:
    explicit SystemClipboard(ClipboardHistoryStore &history) : m_history(history) {}

    std::optional<QString> text() const override
    {
        const QString t = QGuiApplication::clipboard()->text();
        // A null string becomes "no text", while an empty but non-null string is returned as text.
        if (t.isNull())
            return std::nullopt;
        return t;
    }
    // An own copy: the clipboard history does not record it.
    void copy(const QString &text) override { m_history.copyText(text); }

private:
    ClipboardHistoryStore &m_history;
};

QFont monospace(int points)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(points);
    return f;
}

// The application's default font at the given point size; monospace() is its fixed-width
// counterpart.
QFont small(int points)
{
    QFont f;
    f.setPointSize(points);
    return f;
}

// The shared parts each section shows: status line, result area, copy button. The
// fingerprint is Markdown and reads formatted; the other results are plain text.
struct SharedParts {
    QLabel *status = nullptr;
    // makeShared sets either result or formatted together with markdown. The folder section sets
    // none of them, so refresh() tests the pointers before use.
    QPlainTextEdit *result = nullptr;
    QScrollArea *formatted = nullptr;
    MarkdownContentView *markdown = nullptr;
    // Null in the URL and folder sections, which have no button for copying the result.
    QPushButton *copy = nullptr;
};

} // namespace

struct ToolboxView::Private {
    Services services;
    std::function<void()> onClose;
    // Declared before logic because the logic holds a pointer to it; members are destroyed in
    // reverse order, so the logic goes first.
    SystemClipboard clipboard;
    std::unique_ptr<ToolboxLogic> logic;

    QButtonGroup *selector = nullptr;
    QStackedWidget *stack = nullptr;
    QPlainTextEdit *jsonEditor = nullptr;
    QLineEdit *timestampField = nullptr;
    QLineEdit *urlField = nullptr;
    QPushButton *tabFileButton = nullptr;
    QComboBox *templatePicker = nullptr;
    QLineEdit *folderNameField = nullptr;
    QPushButton *createButton = nullptr;
    QLabel *destinationCaption = nullptr;
    QPlainTextEdit *plannedList = nullptr;
    // One entry per section in the order of Tool. While the sections are built, its size also
    // tells makeShared which tool comes next.
    QList<SharedParts> shared;

    explicit Private(Services s) : services(s), clipboard(s.contents.clipboard()) {}
};

// Builds the panel in a fixed order: the environment and the logic first, since the widgets'
// handlers use them, then the header, then the five sections, and refresh() at the end.
ToolboxView::ToolboxView(Services services, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>(services))
{
    setObjectName(QStringLiteral("toolboxView"));
    setMinimumSize(640, 420);
    d->onClose = std::move(onClose);

    ToolboxLogic::Environment env;
    // The pointer stays valid when the view's own members move nothing: Private lives on the heap
    // for as long as the view does.
    env.clipboard = &d->clipboard;
    // Asked anew at each call, so the destination follows the active tab instead of staying with
    // the one that was active when the panel opened.
    env.destinationDirectory = [this] {
        if (const auto tab = d->services.tabs.activeTab())
            return tab->currentDirectory;
        return d->services.config.get(Settings::defaultDirectory);
    };
    env.tabFile = [this]() -> std::optional<QString> {
        if (const auto tab = d->services.tabs.activeTab())
            return tab->editorFilePath;
        return std::nullopt;
    };
    // The open file views list their folders again, as after a file operation.
    env.filesChanged = [center = &services.contents.fileOperations()] { Q_EMIT center->fileOperationsDidChange(); };
    d->logic = std::make_unique<ToolboxLogic>(std::move(env));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 16);
    root->setSpacing(10);

    // Header: the section selector, space, "Fechar".
    auto *header = new QHBoxLayout;
    auto *segments = new QWidget(this);
    segments->setFixedWidth(420);
    auto *segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    d->selector = new QButtonGroup(this);
    // The enum value serves as the button's id. idClicked hands it back to be turned into a Tool,
    // and refresh() uses the same number as the page index.
    for (ToolboxLogic::Tool tool : allCases<ToolboxLogic::Tool>()) {
        auto *button = new QPushButton(toRaw(tool), segments);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("toolbox.section.") + toRaw(tool));
        d->selector->addButton(button, int(tool));
        segmentsLayout->addWidget(button);
    }
    d->selector->button(int(ToolboxLogic::Tool::json))->setChecked(true);
    header->addWidget(segments);
    header->addStretch();
    auto *close = new QPushButton(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("toolbox.close"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (d->onClose)
            d->onClose();
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape clicks the button rather than calling onClose, so both ways of closing share one
    // path.
    connect(escape, &QShortcut::activated, close, &QPushButton::click);
    header->addWidget(close);
    root->addLayout(header);
    root->addWidget(dividerLine(Qt::Horizontal, this));

    d->stack = new QStackedWidget(this);
    root->addWidget(d->stack, 1);

    // Adds a section's status line and result area and records them in d->shared. Call it once per
    // section, in the order of Tool, after the section's own controls are in the layout.
    auto makeShared = [this](QWidget *section, QVBoxLayout *layout, bool withCopy, bool markdown = false) {
        // The size before the append is the index of the section being built. The first call sees
        // 0, which is json, and names the area "toolbox.result.JSON".
        const QString suffix = u'.' + toRaw(ToolboxLogic::Tool(d->shared.size()));
        SharedParts parts;
        parts.status = new QLabel(section);
        parts.status->setFont(small(11));
        parts.status->setTextFormat(Qt::PlainText);
        QWidget *area = nullptr;
        if (markdown) {
            parts.formatted = new QScrollArea(section);
            parts.formatted->setWidgetResizable(true);
            parts.formatted->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // The text starts at the top; the free height stays below it.
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            column->setContentsMargins(8, 8, 8, 8);
            parts.markdown = new MarkdownContentView(QString(), 11, 50, page);
            column->addWidget(parts.markdown);
            column->addStretch(1);
            parts.formatted->setWidget(page);
            area = parts.formatted;
        } else {
            parts.result = new QPlainTextEdit(section);
            parts.result->setReadOnly(true);
            parts.result->setFont(monospace(11));
            area = parts.result;
        }
        area->setObjectName(QStringLiteral("toolbox.result") + suffix);
        if (withCopy) {
            // The button gets the section as parent but no place in this layout; the caller puts
            // parts.copy into its own row of buttons.
            parts.copy = new QPushButton(QStringLiteral("Copiar resultado"), section);
            parts.copy->setObjectName(QStringLiteral("toolbox.copy") + suffix);
            connect(parts.copy, &QPushButton::clicked, this, [this] {
                d->logic->copyResult();
                refresh();
            });
        }
        layout->addWidget(parts.status);
        layout->addWidget(area, 1);
        // Takes the free height while the result area is hidden, none while it shows.
        layout->addStretch(0);
        d->shared.append(parts);
        return parts;
    };
    // Makes a button that runs its action and then redraws. The actions therefore need no
    // refresh() of their own, and one that changes nothing still ends in a harmless redraw.
    auto button = [this](const QString &text, QWidget *parent, std::function<void()> action) {
        auto *b = new QPushButton(text, parent);
        connect(b, &QPushButton::clicked, this, [this, action = std::move(action)] {
            action();
            refresh();
        });
        return b;
    };
    // Stores the text without a redraw, so typing stays cheap. The other two text fields receive
    // it at the next refresh().
    auto syncInput = [this](const QString &text) {
        d->logic->input = text;
    };

    // JSON
    {
        auto *section = new QWidget;
        auto *layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *caption = new QLabel(QStringLiteral("Cole o JSON"), section);
        caption->setFont(small(11));
        OrvTheme::setTextColor(caption, OrvTheme::textSecondary());
        layout->addWidget(caption);
        d->jsonEditor = new QPlainTextEdit(section);
        d->jsonEditor->setObjectName(QStringLiteral("toolbox.jsonEditor"));
        d->jsonEditor->setFont(monospace(11));
        d->jsonEditor->setFixedHeight(120);
        // textChanged also fires when the program sets the text, unlike the textEdited signal used
        // for the line edits. That is why refresh() blocks signals while it writes. syncInput is
        // copied into the handler because the constructor's local is gone by the time it runs.
        connect(d->jsonEditor, &QPlainTextEdit::textChanged, this,
                [this, syncInput] { syncInput(d->jsonEditor->toPlainText()); });
        layout->addWidget(d->jsonEditor);
        auto *row = new QHBoxLayout;
        row->addWidget(button(QStringLiteral("Validar e formatar"), section, [this] { d->logic->formatJSON(); }));
        row->addWidget(button(QStringLiteral("Minificar"), section, [this] { d->logic->minifyJSON(); }));
        row->addWidget(button(QStringLiteral("Colar segundo JSON e comparar"), section,
                              [this] { d->logic->compareWithClipboard(); }));
        row->addStretch();
        layout->addLayout(row);
        const SharedParts parts = makeShared(section, layout, true);
        // Added after the stretch, so the copy button sits at the right end of the row.
        row->addWidget(parts.copy);
        d->stack->addWidget(section);
    }
    // Timestamp
    {
        auto *section = new QWidget;
        auto *layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout;
        d->timestampField = new QLineEdit(section);
        d->timestampField->setObjectName(QStringLiteral("toolbox.timestampField"));
        d->timestampField->setFixedWidth(260);
        d->timestampField->setPlaceholderText(QStringLiteral("1735689600 (s, ms ou µs)"));
        connect(d->timestampField, &QLineEdit::textEdited, this, syncInput);
        row->addWidget(d->timestampField);
        row->addWidget(button(QStringLiteral("Converter"), section, [this] { d->logic->convertTimestamp(); }));
        // fillNow() changes only the logic's input; the redraw that follows the action puts the
        // number into the field.
        row->addWidget(button(QStringLiteral("Agora"), section, [this] { d->logic->fillNow(); }));
        row->addStretch();
        layout->addLayout(row);
        const SharedParts parts = makeShared(section, layout, true);
        row->addWidget(parts.copy);
        d->stack->addWidget(section);
    }
    // URL
    {
        auto *section = new QWidget;
        auto *layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout;
        d->urlField = new QLineEdit(section);
        d->urlField->setObjectName(QStringLiteral("toolbox.urlField"));
        d->urlField->setPlaceholderText(QStringLiteral("https://exemplo.com/pagina?utm_source=newsletter&id=42…"));
        connect(d->urlField, &QLineEdit::textEdited, this, syncInput);
        row->addWidget(d->urlField, 1);
        row->addWidget(button(QStringLiteral("Inspecionar"), section, [this] { d->logic->inspectURL(); }));
        row->addWidget(button(QStringLiteral("Copiar limpa"), section, [this] { d->logic->copyCleanURL(); }));
        layout->addLayout(row);
        // The returned parts are not needed, as there is no copy button to place; "Copiar limpa"
        // copies the cleaned URL instead of the whole report.
        makeShared(section, layout, false);
        d->stack->addWidget(section);
    }
    // Hash
    {
        auto *section = new QWidget;
        auto *layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout;
        row->addWidget(button(QStringLiteral("Escolher arquivo…"), section, [this] {
            const std::optional<QString> file = d->services.filePicker.runForOne(
                OrvFilePickerRequest{.purpose = OrvFilePickerRequest::Purpose::openFiles,
                                  .title = QStringLiteral("Escolher arquivo para impressão digital"),
                                  .message = std::nullopt,
                                  .prompt = QStringLiteral("Escolher"),
                                  .initialDirectory = std::nullopt,
                                  .allowedContentTypes = {},
                                  .allowsMultipleSelection = false,
                                  .canCreateDirectories = false,
                                  .suggestedName = std::nullopt},
                this);
            // Without a chosen file the last fingerprint and status stay as they are.
            if (file)
                d->logic->fingerprint(*file);
        }));
        d->tabFileButton = button(QStringLiteral("Arquivo da aba"), section, [this] {
            // The file is asked for again at the click, because the active tab may have changed
            // since refresh() decided whether to show the button.
            if (const auto file = d->logic->tabFile())
                d->logic->fingerprint(*file);
        });
        row->addWidget(d->tabFileButton);
        row->addStretch();
        layout->addLayout(row);
        // The last argument selects the Markdown area, which suits the text that fingerprint()
        // produces.
        const SharedParts parts = makeShared(section, layout, true, true);
        row->addWidget(parts.copy);
        d->stack->addWidget(section);
    }
    // Estrutura
    {
        auto *section = new QWidget;
        auto *layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *pickerRow = new QHBoxLayout;
        pickerRow->addWidget(new QLabel(QStringLiteral("Modelo"), section));
        d->templatePicker = new QComboBox(section);
        d->templatePicker->setFixedWidth(420);
        // Filled before the signal is connected: the first item added becomes the current one and
        // would otherwise call the handler. The logic already starts on the first template, so the
        // two agree from the start. Each item shows the label and carries the id as its data.
        for (const auto &[id, label] : ToolboxLogic::templateChoices())
            d->templatePicker->addItem(label, id);
        connect(d->templatePicker, &QComboBox::currentIndexChanged, this,
                [this] { d->logic->selectedTemplate = d->templatePicker->currentData().toString(); });
        pickerRow->addWidget(d->templatePicker);
        pickerRow->addStretch();
        layout->addLayout(pickerRow);
        auto *row = new QHBoxLayout;
        d->folderNameField = new QLineEdit(section);
        d->folderNameField->setPlaceholderText(QStringLiteral("Nome da pasta"));
        d->folderNameField->setFixedWidth(240);
        // Unlike the shared text fields, this one redraws on every edit, because the "Criar"
        // button is enabled or disabled by the name typed.
        connect(d->folderNameField, &QLineEdit::textEdited, this, [this](const QString &text) {
            d->logic->folderName = text;
            refresh();
        });
        row->addWidget(d->folderNameField);
        row->addWidget(button(QStringLiteral("Pré-visualizar"), section, [this] { d->logic->previewTemplate(); }));
        d->createButton = button(QStringLiteral("Criar"), section, [this] { d->logic->createTemplate(); });
        row->addWidget(d->createButton);
        row->addStretch();
        layout->addLayout(row);
        d->destinationCaption = new QLabel(section);
        d->destinationCaption->setFont(monospace(10));
        d->destinationCaption->setTextFormat(Qt::PlainText);
        OrvTheme::setTextColor(d->destinationCaption, OrvTheme::textSecondary());
        layout->addWidget(d->destinationCaption);
        // This section does without makeShared: it shows planned paths instead of a result. Its
        // entry holds only the status label and keeps the other pointers null.
        SharedParts parts;
        parts.status = new QLabel(section);
        parts.status->setFont(small(11));
        parts.status->setTextFormat(Qt::PlainText);
        layout->addWidget(parts.status);
        d->shared.append(parts);
        d->plannedList = new QPlainTextEdit(section);
        d->plannedList->setReadOnly(true);
        d->plannedList->setFont(monospace(11));
        layout->addWidget(d->plannedList, 1);
        layout->addStretch();
        d->stack->addWidget(section);
    }

    // idClicked reports clicks by the user and not setChecked, so the check mark set in refresh()
    // does not lead back here.
    connect(d->selector, &QButtonGroup::idClicked, this, [this](int id) {
        d->logic->setTool(ToolboxLogic::Tool(id));
        refresh();
    });
    // Needs all sections in place, since it uses widgets from each of them. It sets the first
    // visibility, enabled states and captions.
    refresh();
}

// Defined where Private is a complete type, which unique_ptr needs in order to delete it.
ToolboxView::~ToolboxView() = default;

// Gives direct access to the state. A caller that changes it must call refresh() for the change to
// show.
ToolboxLogic &ToolboxView::logic()
{
    return *d->logic;
}

// Redraws everything from the logic, hidden sections included. It changes only widgets, never the
// logic, so calling it more than once does no harm.
void ToolboxView::refresh()
{
    const ToolboxLogic &l = *d->logic;
    d->stack->setCurrentIndex(int(l.tool()));
    if (auto *b = d->selector->button(int(l.tool())))
        b->setChecked(true);
    // One input text for the three text sections.
    {
        const QSignalBlocker b1(d->jsonEditor), b2(d->timestampField), b3(d->urlField);
        // Rewriting equal text would move the cursor and drop the undo history, so each field is
        // set only when it differs. A field the user has just typed in already matches and keeps
        // its cursor.
        if (d->jsonEditor->toPlainText() != l.input)
            d->jsonEditor->setPlainText(l.input);
        if (d->timestampField->text() != l.input)
            d->timestampField->setText(l.input);
        if (d->urlField->text() != l.input)
            d->urlField->setText(l.input);
    }
    // The sections share one status and one output, so the same values go to each of them,
    // whichever page is in front.
    for (const SharedParts &parts : d->shared) {
        parts.status->setVisible(l.status.has_value());
        parts.status->setText(l.status.value_or(QString()));
        OrvTheme::setTextColor(parts.status, l.isError ? OrvTheme::orange() : OrvTheme::textSecondary());
        if (parts.result) {
            // An empty result hides its area entirely instead of showing an empty box.
            parts.result->setVisible(!l.output.isEmpty());
            if (parts.result->toPlainText() != l.output)
                parts.result->setPlainText(l.output);
        }
        if (parts.formatted) {
            parts.formatted->setVisible(!l.output.isEmpty());
            parts.markdown->setContent(l.output);
        }
        if (parts.copy)
            parts.copy->setEnabled(l.canCopyResult());
    }
    // Worked out only during a redraw, as is the destination caption below; a change of tab alone
    // does not update either of them.
    d->tabFileButton->setVisible(l.tabFile().has_value());
    d->createButton->setEnabled(l.canCreateTemplate());
    d->destinationCaption->setText(QStringLiteral("Em ") + l.destinationDirectory());
    // The list appears after a preview or a creation and disappears when a section button is
    // clicked, because setTool() clears the paths.
    d->plannedList->setVisible(!l.plannedPaths.isEmpty());
    d->plannedList->setPlainText(l.plannedPaths.join(u'\n'));
}

} // namespace orv

#include "moc_ToolboxView.cpp"
