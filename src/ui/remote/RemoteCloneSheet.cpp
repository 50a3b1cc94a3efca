/*
 * Shows a modal sheet that clones a batch of repositories into one destination folder. The
 * destination, the requests and the running state live in the clone model reached through
 * m_model.clone(); the path field, the folder picker, the new-folder form and the start button
 * call into it. Its changed signal runs refresh(), which copies the model's state back into the
 * widgets. The sheet itself holds little more than the new-folder form's text and m_shownRequests,
 * the requests last drawn, which tells refresh() whether the rows must be rebuilt.
 */
#include "ui/remote/RemoteCloneSheet.h"

#include "files/OrvFilePickerRequest.h"
#include "git/remote/RemoteCloneModel.h"
#include "git/remote/RemoteExplorerViewModel.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/git/GitWidgets.h"
#include "files/FilePicking.h"
#include "ui/remote/RemoteExplorerLogic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;

// A row is a snapshot of its request: the constructor picks the icon and texts once, and nothing
// updates them later. A new status appears because refresh() builds new rows.
CloneRepoRow::CloneRepoRow(const CloneRequest &request, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    switch (request.status.kind) {
    case CloneStatus::Kind::pending:
        layout->addWidget(W::symbol(u"circle"_s, 10, OrvTheme::textSecondary(), this));
        break;
    case CloneStatus::Kind::cloning:
        layout->addWidget(new MiniSpinner(this));
        break;
    case CloneStatus::Kind::completed:
        layout->addWidget(W::symbol(u"checkmark.circle.fill"_s, 12, OrvTheme::green(), this));
        break;
    case CloneStatus::Kind::failed:
        layout->addWidget(W::symbol(u"xmark.circle.fill"_s, 12, OrvTheme::red(), this));
        break;
    }
    auto *texts = new QWidget(this);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(W::text(request.repository.name, 11, OrvTheme::textPrimary(), texts, QFont::Medium));
    if (!request.destinationPath.isEmpty()) {
        QLabel *path = W::text(request.destinationPath, 9, OrvTheme::textSecondary(), texts);
        // Ignored lets the layout shrink the label below its text width. With the default policy a
        // long path would force the whole row, and the list with it, to be that wide.
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(path);
    }
    // The stretch gives the texts all spare width, which pushes a failure message to the right
    // edge.
    layout->addWidget(texts, 1);
    if (request.status.kind == CloneStatus::Kind::failed) {
        QLabel *failure = W::text(QString(), 9, OrvTheme::red(), this);
        failure->setObjectName(u"failure"_s);
        // Elided with the label's own font metrics, so the label must exist first. The 150 pixels
        // match the maximum width set next; the tooltip carries the full message.
        failure->setText(failure->fontMetrics().elidedText(request.status.message, Qt::ElideRight, 150));
        failure->setMaximumWidth(150);
        failure->setToolTip(request.status.message);
        layout->addWidget(failure);
    }
}

// Builds the widgets from top to bottom and connects the model last, because refresh() uses nearly
// all the member widgets and would meet null pointers if it ran earlier.
RemoteCloneSheet::RemoteCloneSheet(RemoteExplorerViewModel &model, FilePicking &files, QWidget *parent)
    : QDialog(parent), m_model(model), m_files(files)
{
    setWindowTitle(localized("Clonar Repositórios"));
    setModal(true);
    setMinimumSize(550, 400);
    setAutoFillBackground(true);
    W::fill(this, OrvTheme::bg());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    W::fill(header, OrvTheme::surface());
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 16, 10);
    headerRow->addWidget(W::symbol(u"arrow.down.circle"_s, 14, OrvTheme::accent(), header));
    headerRow->addWidget(W::text(localized("Clonar Repositórios"), 14, OrvTheme::textPrimary(), header, QFont::DemiBold));
    headerRow->addStretch();
    m_count = W::text(QString(), 11, OrvTheme::textSecondary(), header);
    headerRow->addWidget(m_count);
    layout->addWidget(header);
    layout->addWidget(dividerLine(Qt::Horizontal, this));

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto *destination = new QWidget(content);
    auto *destinationColumn = new QVBoxLayout(destination);
    destinationColumn->setContentsMargins(0, 0, 0, 0);
    destinationColumn->setSpacing(8);
    destinationColumn->addWidget(W::text(localized("PASTA DESTINO"), 10, OrvTheme::textSecondary(), destination, QFont::DemiBold));
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(8);
    m_path = new QLineEdit(destination);
    m_path->setPlaceholderText(localized("Caminho da pasta"));
    m_path->setFont(W::font(12));
    // textEdited fires for the user's typing but not for setText(), so the text refresh() puts
    // into the field is not sent back to the model.
    connect(m_path, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.clone().setCloneBasePath(text); });
    pathRow->addWidget(m_path, 1);
    QToolButton *choose = W::iconButton(u"folder"_s, 12, OrvTheme::textSecondary(), localized("Escolher pasta"), 24, destination);
    choose->setObjectName(u"chooseFolder"_s);
    connect(choose, &QToolButton::clicked, this, &RemoteCloneSheet::selectFolder);
    pathRow->addWidget(choose);
    QToolButton *newFolder =
        W::iconButton(u"folder.badge.plus"_s, 12, OrvTheme::textSecondary(), localized("Criar nova pasta"), 24, destination);
    newFolder->setObjectName(u"newFolder"_s);
    connect(newFolder, &QToolButton::clicked, this, &RemoteCloneSheet::showNewFolderForm);
    pathRow->addWidget(newFolder);
    destinationColumn->addLayout(pathRow);

    m_newFolder = new QWidget(destination);
    auto *formRow = new QHBoxLayout(m_newFolder);
    formRow->setContentsMargins(0, 0, 0, 0);
    formRow->setSpacing(6);
    m_newFolderName = new QLineEdit(m_newFolder);
    m_newFolderName->setPlaceholderText(localized("Nome da nova pasta"));
    m_newFolderName->setFont(W::font(11));
    // The lambda uses m_create, which is created just below. That works because the field's text
    // does not change before then.
    connect(m_newFolderName, &QLineEdit::textChanged, this, [this](const QString &text) { m_create->setEnabled(!text.isEmpty()); });
    connect(m_newFolderName, &QLineEdit::returnPressed, this, &RemoteCloneSheet::createFolder);
    formRow->addWidget(m_newFolderName, 1);
    m_create = new QPushButton(localized("Criar"), m_newFolder);
    // The field starts empty without emitting textChanged, so the disabled state has to be set by
    // hand here.
    m_create->setEnabled(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // would then click one. Enter in the name field already reaches createFolder() through
    // returnPressed, so a click on top would run it twice. The sheet's other push buttons turn
    // this off too.
    m_create->setAutoDefault(false);
    connect(m_create, &QPushButton::clicked, this, &RemoteCloneSheet::createFolder);
    formRow->addWidget(m_create);
    auto *cancelFolder = new QPushButton(localized("Cancelar"), m_newFolder);
    cancelFolder->setObjectName(u"cancelNewFolder"_s);
    cancelFolder->setFlat(true);
    cancelFolder->setAutoDefault(false);
    cancelFolder->setFont(W::font(10));
    connect(cancelFolder, &QPushButton::clicked, this, [this] {
        m_newFolder->hide();
        // Clearing also emits textChanged when there was text, which disables m_create again for
        // the next time the form opens.
        m_newFolderName->clear();
    });
    formRow->addWidget(cancelFolder);
    m_newFolder->hide();
    destinationColumn->addWidget(m_newFolder);

    m_existsRow = new QWidget(destination);
    auto *existsRow = new QHBoxLayout(m_existsRow);
    existsRow->setContentsMargins(0, 0, 0, 0);
    existsRow->setSpacing(4);
    m_existsIcon = W::symbol(u"checkmark.circle.fill"_s, 9, OrvTheme::green(), m_existsRow);
    existsRow->addWidget(m_existsIcon);
    m_exists = W::text(QString(), 9, OrvTheme::green(), m_existsRow);
    existsRow->addWidget(m_exists);
    existsRow->addStretch();
    destinationColumn->addWidget(m_existsRow);
    column->addWidget(destination);

    auto *list = new QWidget(content);
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(6);
    listColumn->addWidget(W::text(localized("REPOSITÓRIOS"), 10, OrvTheme::textSecondary(), list, QFont::DemiBold));
    auto *frame = new W::Pill(list);
    frame->setColors(OrvTheme::surface(), OrvTheme::border());
    frame->setRadius(6);
    auto *frameLayout = new QVBoxLayout(frame);
    // The one-pixel margin keeps the scroll area off the frame's border.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    auto *scroll = new QScrollArea(frame);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(200);
    // The scroll area and the widget inside it are transparent so that the frame's surface colour
    // shows behind the rows.
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto *rowsHolder = new QWidget(scroll);
    rowsHolder->setStyleSheet(u"background: transparent;"_s);
    m_rows = new QVBoxLayout(rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(3);
    // The holder grows to fill the scroll area, so without this alignment a few rows would spread
    // over the full height.
    m_rows->setAlignment(Qt::AlignTop);
    scroll->setWidget(rowsHolder);
    frameLayout->addWidget(scroll);
    listColumn->addWidget(frame);
    column->addWidget(list);

    m_progress = new QWidget(content);
    auto *progressColumn = new QVBoxLayout(m_progress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(6);
    m_progressBar = new QProgressBar(m_progress);
    m_progressBar->setTextVisible(false);
    progressColumn->addWidget(m_progressBar);
    m_progressText = W::text(QString(), 10, OrvTheme::textSecondary(), m_progress);
    progressColumn->addWidget(m_progressText, 0, Qt::AlignHCenter);
    column->addWidget(m_progress);
    column->addStretch();
    layout->addWidget(content, 1);
    layout->addWidget(dividerLine(Qt::Horizontal, this));

    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 10, 16, 10);
    auto *cancel = new QPushButton(localized("Cancelar"), footer);
    cancel->setObjectName(u"cancelClone"_s);
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footerRow->addWidget(cancel);
    footerRow->addStretch();
    m_start = RemoteStyle::symbolTextButton(u"arrow.down.circle.fill"_s, localized("Iniciar Clone"), 12, Qt::white,
                                            QFont::Medium, footer);
    m_start->setStyleSheet(RemoteStyle::filledButton(OrvTheme::accent(), Qt::white, 5, 12, 5));
    m_start->setAutoDefault(false);
    // The click just asks the model to start; the button's text and enabled state follow in
    // refresh().
    connect(m_start, &QPushButton::clicked, this, [this] { m_model.clone().startClone(); });
    footerRow->addWidget(m_start);
    layout->addWidget(footer);

    // The direct call fills the widgets for the first time, without waiting for the model to
    // report a change.
    connect(&m_model.clone(), &RemoteCloneModel::changed, this, &RemoteCloneSheet::refresh);
    refresh();
}

// Pressing the button while the form is already open keeps the typed name; cancelling or a
// successful creation clears it.
void RemoteCloneSheet::showNewFolderForm()
{
    m_newFolder->show();
    m_newFolderName->setFocus();
}

// Runs the picker from the current destination and hands the first chosen folder to the model, not
// to the field. No answer or an empty list leaves the destination as it was.
void RemoteCloneSheet::selectFolder()
{
    OrvFilePickerRequest request;
    request.purpose = OrvFilePickerRequest::Purpose::openDirectories;
    request.title = localized("picker.context.cloneDestination.title");
    request.message = localized("picker.context.cloneDestination.message");
    request.prompt = localized("picker.action.choose");
    request.initialDirectory = m_model.clone().cloneBasePath();
    request.allowsMultipleSelection = false;
    request.canCreateDirectories = true;
    const std::optional<QStringList> chosen = m_files.run(request, this);
    if (chosen && !chosen->isEmpty())
        m_model.clone().setCloneBasePath(chosen->first());
}

void RemoteCloneSheet::createFolder()
{
    const QString name = m_newFolderName->text();
    // Enter in the field gets here even while m_create is disabled, so the empty name is checked
    // again.
    if (name.isEmpty())
        return;
    const QString path = RemoteExplorerLogic::newFolderPath(m_model.clone().cloneBasePath(), name);
    // A failure has shown its toast; the form stays open with the name.
    if (!m_model.clone().createDirectory(path))
        return;
    // The new folder becomes the destination, after its creation succeeded and before the form
    // closes.
    m_model.clone().setCloneBasePath(path);
    m_newFolder->hide();
    m_newFolderName->clear();
}

// Reads the rows back from the layout, in display order. Items without a widget give null, which
// the cast passes on, and are skipped.
QList<CloneRepoRow *> RemoteCloneSheet::rows() const
{
    QList<CloneRepoRow *> rows;
    for (int index = 0; index < m_rows->count(); ++index) {
        if (auto *row = qobject_cast<CloneRepoRow *>(m_rows->itemAt(index)->widget()))
            rows.append(row);
    }
    return rows;
}

// Safe to call repeatedly: it derives what it shows from the model each time and rebuilds rows
// when a request differs.
void RemoteCloneSheet::refresh()
{
    const RemoteCloneModel &clone = m_model.clone();
    const QList<CloneRequest> &requests = clone.cloneRequests();
    m_count->setText(RemoteExplorerLogic::fillCounts(localized("%lld repositórios"), {requests.size()}));
    // setText() moves the cursor to the end, so an equal text is left alone. Otherwise typing in
    // the middle of the path could throw the cursor to the end after each key.
    if (m_path->text() != clone.cloneBasePath())
        m_path->setText(clone.cloneBasePath());

    const QString base = clone.cloneBasePath();
    m_existsRow->setVisible(!base.isEmpty());
    // Evaluated on each refresh and not in between, so a folder created or removed elsewhere shows
    // up with the model's next change.
    const bool exists = RemoteExplorerLogic::destinationExists(base);
    const QColor color = exists ? OrvTheme::green() : OrvTheme::red();
    W::setSymbol(m_existsIcon, exists ? u"checkmark.circle.fill"_s : u"xmark.circle.fill"_s, 9, color);
    m_exists->setText(exists ? localized("Pasta existe") : localized("Pasta não encontrada"));
    W::setLabelColor(m_exists, color);

    // A different count settles it at once and keeps the loop from indexing past the shorter list:
    // with 3 requests now and 2 shown, the body never runs. Otherwise the first difference ends
    // the search. A further request field that CloneRepoRow displays has to join this comparison,
    // or its changes would not be drawn.
    bool changed = requests.size() != m_shownRequests.size();
    for (qsizetype index = 0; !changed && index < requests.size(); ++index) {
        const CloneRequest &now = requests[index];
        const CloneRequest &shown = m_shownRequests[index];
        changed = now.id != shown.id || now.status != shown.status || now.destinationPath != shown.destinationPath;
    }
    // One differing request rebuilds the whole list; with none, the existing rows stay, so a
    // running spinner is not restarted by unrelated changes.
    if (changed) {
        m_shownRequests = requests;
        RemoteStyle::clearLayoutLater(m_rows);
        // The rows are created without a parent; adding them to the layout gives them to the
        // widget that holds it.
        for (const CloneRequest &request : requests)
            m_rows->addWidget(new CloneRepoRow(request));
    }

    // Failed clones count as finished, so the bar can reach its end despite failures. With 5
    // requests, of which 2 completed, 1 failed, 1 is cloning and 1 is pending, it stands at 3 of
    // 5.
    qsizetype finished = 0;
    for (const CloneRequest &request : requests) {
        if (request.status.kind == CloneStatus::Kind::completed || request.status.kind == CloneStatus::Kind::failed)
            ++finished;
    }
    const bool running = clone.isCloningInProgress();
    m_progress->setVisible(running);
    // A range of 0 to 0 would turn the bar into a busy indicator, hence at least 1 for an empty
    // list. The range comes before the value because QProgressBar ignores a value outside its
    // current range.
    m_progressBar->setRange(0, int(qMax<qsizetype>(1, requests.size())));
    m_progressBar->setValue(int(finished));
    m_progressText->setText(RemoteExplorerLogic::cloneProgressText(finished, requests.size()));

    // Text and enabled state are both set on each refresh, so the button gets its idle text back
    // once the model reports no clone in progress.
    m_start->setText(running ? localized("Clonando...") : localized("Iniciar Clone"));
    m_start->setEnabled(RemoteExplorerLogic::cloneStartEnabled(base, running));
}

} // namespace orv

#include "moc_RemoteCloneSheet.cpp"
