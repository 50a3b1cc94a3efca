#pragma once
// One sideways-scrolling row of chips above the input bar's text field, one per
// completion the engine proposed for the shell line, best first. The first chip is the
// one Tab accepts and is drawn as such.
//
// The bar applies a picked completion to the line it was given and reports the new
// line; the input bar sets its text from it, takes the focus back and asks for new
// completions after the next edit. It hides itself while it holds no completions.
// Screen readers get the chips as a list; a press picks one.
// GUI thread only.
#include "terminal/CommandCompletion.h"
#include "ui/base/PaintedListAccessible.h"

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace orv {

struct CompletionChip {
    QString value;
    QString symbol;
    QString toolTip;
    bool isPrimary = false; // accent background and the "Tab" badge
    bool operator==(const CompletionChip &) const = default;
};

// What the chips show; no widgets.
class CommandCompletionBarLogic {
public:
    static QList<CompletionChip> chips(const QList<CommandCompletion> &completions);
    static QString symbolFor(const CommandCompletion &completion);
    // The tooltip of a chip without a detail.
    static QString kindText(const CommandCompletion &completion);
};

class CommandCompletionBar : public QWidget, public PaintedRows {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;

    explicit CommandCompletionBar(QWidget *parent = nullptr);
    ~CommandCompletionBar() override;

    // The input's text the completions were asked for; a pick is applied to it.
    void setLine(const QString &line);
    QString line() const { return m_line; }
    // Shows these completions, in the order given; an empty list hides the bar.
    void setCompletions(const QList<CommandCompletion> &completions);
    const QList<CommandCompletion> &completions() const { return m_completions; }
    QList<CompletionChip> chips() const { return CommandCompletionBarLogic::chips(m_completions); }

    // Applies the completion at `index`, clears the list and reports the new line.
    void pick(qsizetype index);
    // Tab: picks the first completion; false (the key keeps its meaning) when none.
    bool acceptFirst();
    // Escape: clears the completions and keeps the line; false when there were none.
    bool dismiss();

    int accessibleRowCount() const override { return int(m_completions.size()); }
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override;
    int accessibleRowAt(const QPoint &point) const override;
    bool accessibleActivateRow(int row) override;
    QWidget *rowsWidget() const override;

Q_SIGNALS:
    void completionPicked(const orv::CommandCompletion &completion);
    // The input's text after the pick.
    void completionApplied(const QString &newLine);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    QString m_line;
    QList<CommandCompletion> m_completions;
    QScrollArea *m_strip = nullptr;
    QHBoxLayout *m_row = nullptr;
};

} // namespace orv
