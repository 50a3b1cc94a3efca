#include "ui/editor/BigFileEditorView.h"

#include "editor/BigFileEngine.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/editor/TextEditorTabController.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

constexpr int kBigRowHeight = 18;
constexpr qint64 kIndexReloadIntervalMs = 100;

QFont bigFileFont(qreal points)
{
    return scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), points);
}

} // namespace

// ---- Model ------------------------------------------------------------------------------

BigFileLineModel::BigFileLineModel(BigFileEngine &engine, QObject *parent) : QAbstractTableModel(parent), m_engine(engine)
{
    m_lastRows = rows();
}

qint64 BigFileLineModel::rows() const
{
    return m_engine.isIndexing() ? std::max<qint64>(0, m_engine.byteSize() / 80) : m_engine.lineCount();
}

int BigFileLineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::min<qint64>(m_lastRows, std::numeric_limits<int>::max()));
}

int BigFileLineModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QString BigFileLineModel::cellText(qint64 line) const
{
    const std::optional<QString> text = m_engine.line(line);
    if (!text)
        return {};
    const std::optional<EditorRange> range = m_engine.lineByteRange(line);
    QString shown = *text;
    // The engine decodes the whole line; long lines (minified files) are cut for the cell.
    const bool cut = range && range->length > kCellByteLimit;
    if (cut) {
        const QByteArray bytes = shown.toUtf8().left(kCellByteLimit);
        shown = QString::fromUtf8(bytes);
        if (shown.endsWith(QChar::ReplacementCharacter))
            shown.chop(1);
    }
    shown.remove(u'\r');
    if (cut)
        shown += u"…"_s;
    return shown;
}

QVariant BigFileLineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const qint64 line = qint64(index.row()) + 1;
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? QString::number(line) : cellText(line);
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        return bigFileFont(index.column() == 0 ? 11 : 12);
    case Qt::ForegroundRole:
        return index.column() == 0 ? QVariant(withAlpha(OrvTheme::textSecondary(), 0.6)) : QVariant();
    default:
        return {};
    }
}

void BigFileLineModel::refreshIfNeeded()
{
    if (rows() != m_lastRows)
        reloadAll();
}

void BigFileLineModel::reloadAll()
{
    beginResetModel();
    m_lastRows = rows();
    endResetModel();
}

// ---- View -------------------------------------------------------------------------------

BigFileEditorView::BigFileEditorView(TextEditorTabController &controller, std::shared_ptr<BigFileEngine> engine,
                                     QWidget *parent)
    : QWidget(parent), m_controller(controller), m_engine(std::move(engine))
{
    setObjectName(u"bigFileEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_model = new BigFileLineModel(*m_engine, this);
    m_table = new QTableView(this);
    m_table->setObjectName(u"bigFileTable"_s);
    m_table->setModel(m_model);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kBigRowHeight);
    m_table->verticalHeader()->setMinimumSectionSize(kBigRowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setColumnWidth(0, 60);
    m_table->setColumnWidth(1, 1200);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideNone);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(m_table);
    m_sinceIndexReload.start();

    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_controller.setCaret(current.row() + 1, 1);
            });
    connect(m_table, &QTableView::doubleClicked, this, [this] { editSelectedLine(); });
    connect(m_engine.get(), &EditorBuffer::eventPublished, this, [this](const EditorBufferEvent &event) {
        using Kind = EditorBufferEvent::Kind;
        switch (event.kind) {
        case Kind::textReplaced:
        case Kind::fullReload:
        case Kind::indexingComplete:
            m_model->reloadAll();
            break;
        case Kind::indexingProgress:
            if (m_sinceIndexReload.elapsed() > kIndexReloadIntervalMs) {
                m_model->reloadAll();
                m_sinceIndexReload.restart();
            }
            break;
        default:
            break;
        }
    });
}

void BigFileEditorView::replaceLine(qint64 number, const QString &text)
{
    const std::optional<EditorRange> range = m_engine->lineByteRange(number);
    if (!range)
        return;
    if (const auto replaced = m_engine->replaceRange(*range, text, m_engine->undoStack()); !replaced) {
        m_controller.noteError(replaced.error());
        return;
    }
    m_model->reloadAll();
}

void BigFileEditorView::editSelectedLine()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid())
        return;
    const qint64 number = qint64(current.row()) + 1;
    QDialog dialog(this);
    dialog.setObjectName(u"bigFileLineDialog"_s);
    dialog.setWindowTitle(u"Editar linha "_s + QString::number(number));
    auto *v = new QVBoxLayout(&dialog);
    auto *title = new QLabel(u"Editar linha "_s + QString::number(number), &dialog);
    title->setFont(scaledFont(title->font(), 13, QFont::Bold));
    v->addWidget(title);
    v->addWidget(new QLabel(u"Edição linha-a-linha (V1). Use o prompt da IA para refactors maiores."_s, &dialog));
    auto *text = new QPlainTextEdit(m_engine->line(number).value_or(QString()), &dialog);
    text->setObjectName(u"bigFileLineText"_s);
    text->setFont(bigFileFont(12));
    text->setFixedSize(600, 100);
    v->addWidget(text);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(u"Salvar"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"Cancelar"_s, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    v->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted)
        replaceLine(number, text->toPlainText());
}

} // namespace orv
