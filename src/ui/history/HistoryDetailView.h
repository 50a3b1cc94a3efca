#pragma once
// The detail sheet of one history entry: the request as typed, every executed step as
// a card, and the final result, with "Reenviar" (replays, then closes), "Copiar tudo"
// and a close button. Only reads the entry. GUI thread only.
#include "models/HistoryEntry.h"

#include <QDialog>

#include <functional>

class QLabel;

namespace orv {

class ClipboardHistoryStore;
class PlainButton;
class StepDetailCard;
class SymbolLabel;

class HistoryDetailView : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{650, 450};
    static constexpr QSize kIdealSize{800, 600};

    HistoryDetailView(const HistoryEntry &entry, std::function<void()> onReplay, ClipboardHistoryStore &clipboard,
                      QWidget *parent = nullptr);

    bool isCopiedAll() const { return m_copiedAll; }
    PlainButton *replayButton() const { return m_replay; }
    PlainButton *copyAllButton() const { return m_copyAll; }
    PlainButton *closeButton() const { return m_close; }
    QList<StepDetailCard *> cards() const;
    // Null when the entry has no summary.
    QLabel *summaryLabel() const { return m_summary; }

private:
    void copyAll();
    void setCopiedAll(bool copied);

    HistoryEntry m_entry;
    std::function<void()> m_onReplay;
    ClipboardHistoryStore &m_clipboard;
    bool m_copiedAll = false;
    PlainButton *m_replay = nullptr;
    PlainButton *m_copyAll = nullptr;
    SymbolLabel *m_copyAllSymbol = nullptr;
    QLabel *m_copyAllText = nullptr;
    PlainButton *m_close = nullptr;
    QLabel *m_summary = nullptr;
};

} // namespace orv
