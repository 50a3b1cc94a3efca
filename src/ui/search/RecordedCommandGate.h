#pragma once
// The one way a recorded command line is typed again for the user (a search result, a
// palette row, a history entry): a blocked line never runs and its reason shows in the
// window's status line; a read-only line runs at once; anything higher runs only after
// the user said yes to a question that shows the whole line. GUI thread.
#include <QString>
#include <functional>

class QWidget;

namespace orv {

class PanelState;
class TabOperations;

class RecordedCommandGate {
public:
    // Asks about `line` and calls `answer` at most once with the user's choice; an ask
    // that goes away unanswered (its window closed) runs nothing.
    using Ask =
        std::function<void(const QString &line, const QString &reason, std::function<void(bool run)> answer)>;

    // The question's object name, and that of the read-only field showing the line.
    static constexpr char kConfirmationName[] = "recordedCommandConfirmation";
    static constexpr char kLineName[] = "recordedCommandLine";
    // The status of a line whose secret was masked when it was recorded.
    static inline const QString kMaskedLine =
        QStringLiteral("Este comando foi guardado com um segredo oculto e não pode ser executado de novo.");

    // `tabs` types the line into the selected tab's shell; `panels` shows why a line was
    // refused. An empty `ask` is a no to every line above read-only.
    RecordedCommandGate(TabOperations &tabs, PanelState &panels, Ask ask);

    void run(const QString &line) const;

    // The question as a window-modal dialog over `parent`, the line whole and as plain
    // text in a read-only field that wraps anywhere; "Cancelar" is the default.
    static Ask dialog(QWidget *parent);

private:
    TabOperations *m_tabs;
    PanelState *m_panels;
    Ask m_ask;
};

} // namespace orv
