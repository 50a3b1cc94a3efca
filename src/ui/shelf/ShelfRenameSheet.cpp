/*
 * Asks for a prefix, a suffix and optional numbering, and previews the new file names before
 * anything is applied. Each change of a field runs refresh(), which builds a new plan from the
 * paths and options() and derives the preview, the notice and the state of the apply button from
 * it. apply() builds the plan once more and hands its executable mappings to the callback; the
 * sheet renames nothing itself.
 */
#include "ui/shelf/ShelfRenameSheet.h"

#include "platform/DisplayFormat.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The fixed width and right alignment keep the labels of the different grid rows in line with each
// other.
QLabel *fieldLabel(const char *key, QWidget *parent)
{
    auto *label = new QLabel(localized(key), parent);
    label->setFixedWidth(62);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    OrvTheme::setTextColor(label, OrvTheme::textSecondary());
    return label;
}

} // namespace

ShelfRenameSheet::ShelfRenameSheet(const QStringList &paths, Apply onApply, QWidget *parent)
    : QDialog(parent), m_paths(paths), m_onApply(std::move(onApply))
{
    setWindowTitle(localized("shelf.rename.title"));
    resize(660, 500);
    auto *column = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(u"textformat"_s, 17, OrvTheme::accent(), devicePixelRatioF()));
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(localized("shelf.rename.title"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titles->addWidget(title);
    auto *subtitle = new QLabel(localized("shelf.rename.subtitle.format").arg(DisplayFormat::integer(paths.size())), this);
    OrvTheme::setTextColor(subtitle, OrvTheme::textSecondary());
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    column->addLayout(header);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(9);
    m_prefix = new QLineEdit(this);
    m_prefix->setPlaceholderText(localized("shelf.rename.prefixPlaceholder"));
    m_suffix = new QLineEdit(this);
    m_suffix->setPlaceholderText(localized("shelf.rename.suffixPlaceholder"));
    m_sequence = new QCheckBox(localized("shelf.rename.sequence"), this);
    m_start = new QSpinBox(this);
    // The spin boxes also hold typed values to their ranges, so the plan gets a start from 0 to
    // 999999 and a padding from 1 to 8.
    m_start->setRange(0, 999999);
    m_start->setValue(1);
    m_padding = new QSpinBox(this);
    m_padding->setRange(1, 8);
    m_padding->setValue(2);
    grid->addWidget(fieldLabel("shelf.rename.prefix", this), 0, 0);
    grid->addWidget(m_prefix, 0, 1);
    grid->addWidget(fieldLabel("shelf.rename.suffix", this), 0, 2);
    grid->addWidget(m_suffix, 0, 3);
    grid->addWidget(m_sequence, 1, 0, 1, 2);
    grid->addWidget(fieldLabel("shelf.rename.start", this), 1, 2);
    grid->addWidget(m_start, 1, 3);
    grid->addWidget(fieldLabel("shelf.rename.padding", this), 2, 2);
    grid->addWidget(m_padding, 2, 3);
    column->addLayout(grid);

    auto *previewTitle = new QLabel(localized("shelf.rename.preview"), this);
    OrvTheme::setTextColor(previewTitle, OrvTheme::textSecondary());
    column->addWidget(previewTitle);
    m_preview = new QListWidget(this);
    m_preview->setTextElideMode(Qt::ElideMiddle);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    // The stretch factor gives the preview the spare height when the sheet grows.
    column->addWidget(m_preview, 1);

    auto *footer = new QHBoxLayout;
    m_noChanges = new QLabel(localized("shelf.rename.noChanges"), this);
    OrvTheme::setTextColor(m_noChanges, OrvTheme::textSecondary());
    footer->addWidget(m_noChanges);
    footer->addStretch(1);
    auto *cancel = new QPushButton(localized("common.cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    m_apply = new QPushButton(localized("shelf.rename.apply"), this);
    // Enter in a text field presses this button, and does nothing while refresh() keeps it
    // disabled.
    m_apply->setDefault(true);
    connect(m_apply, &QPushButton::clicked, this, &ShelfRenameSheet::apply);
    footer->addWidget(m_apply);
    column->addLayout(footer);

    // Connected only after the widgets exist and hold their first values, so that setting those
    // values does not run refresh() on a half-built sheet. The direct call below then fills the
    // preview for the first time.
    connect(m_prefix, &QLineEdit::textChanged, this, &ShelfRenameSheet::refresh);
    connect(m_suffix, &QLineEdit::textChanged, this, &ShelfRenameSheet::refresh);
    connect(m_sequence, &QCheckBox::toggled, this, &ShelfRenameSheet::refresh);
    connect(m_start, &QSpinBox::valueChanged, this, &ShelfRenameSheet::refresh);
    connect(m_padding, &QSpinBox::valueChanged, this, &ShelfRenameSheet::refresh);
    refresh();
}

ShelfRenameOptions ShelfRenameSheet::options() const
{
    // The values are matched by position, so their order must follow the fields of
    // ShelfRenameOptions. Start and padding are passed even when numbering is off.
    return {m_prefix->text(), m_suffix->text(), m_sequence->isChecked(), m_start->value(), m_padding->value()};
}

void ShelfRenameSheet::refresh()
{
    // Disabled boxes keep their numbers, which return to use when numbering is switched on again.
    m_start->setEnabled(m_sequence->isChecked());
    m_padding->setEnabled(m_sequence->isChecked());
    const ShelfRenamePlan plan = ShelfRenamePlan::make(m_paths, options());
    m_preview->clear();
    for (const ShelfRenameEntry &entry : plan.entries) {
        QString text = QFileInfo(entry.source).fileName() + u"  →  "_s + QFileInfo(entry.destination).fileName();
        if (entry.issue)
            text += u"    ⚠ "_s + message(*entry.issue);
        auto *row = new QListWidgetItem(text, m_preview);
        // Only the height counts. A width of 0 keeps long names from widening the list, so they
        // are elided in the middle instead of scrolling sideways.
        row->setSizeHint(QSize(0, 29));
        if (entry.issue)
            row->setForeground(OrvTheme::orange());
    }
    // A single issue blocks the whole batch, even if other files could be renamed. Without issues,
    // an empty mapping list shows the notice and keeps the button off. With issues the notice
    // stays hidden, as the marked rows already give the reason.
    const bool issues = plan.hasIssues();
    const bool nothing = plan.executableMappings().isEmpty();
    m_noChanges->setVisible(nothing && !issues);
    m_apply->setEnabled(!issues && !nothing);
}

void ShelfRenameSheet::apply()
{
    // Taken from the fields as they are now, not read back from the preview rows, which hold only
    // display text.
    const QList<ShelfRenameMapping> mappings = ShelfRenamePlan::make(m_paths, options()).executableMappings();
    // Runs while the sheet is still open. No result is read from it, so the sheet closes as
    // accepted whenever the callback returns.
    if (m_onApply)
        m_onApply(mappings);
    accept();
}

} // namespace orv

#include "moc_ShelfRenameSheet.cpp"
