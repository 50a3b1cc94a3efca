#pragma once
// What the missing-tool card shows for a failed command: its heading and subtitle,
// the failed command, the suggestion's lines and the buttons with their answers, and
// the countdown that mirrors the run's own 90-second wait. The same lines make the
// note that tells the model about the missing program when a run asks for an amended
// plan. Pure values; any thread (the countdown: the GUI thread).
#include "tools/ToolAvailabilityChecker.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

enum class ToolInstallResponse { installTool, useAlternative, skip };

struct ToolInstallCard {
    struct Button {
        QString title;
        QString symbol;
        ToolInstallResponse answer = ToolInstallResponse::skip;
        std::optional<QString> tooltip;
        bool prominent = false;
        bool operator==(const Button &) const = default;
    };

    QString title;    // "Ferramenta não encontrada: <name>"
    QString subtitle; // by the suggestion's kind
    QString failedCommand;
    std::optional<QString> description;
    std::optional<QString> alternativeLine; // "Alternativa: <command>"
    std::optional<QString> installLine;     // "Instalar: <command>", packages and unknown names
    QList<Button> buttons;                  // "Usar alternativa", "Instalar", "Pular" as they apply

    static ToolInstallCard of(const MissingToolInfo &info);
    // The card's lines as one text for a request to the model.
    QString note() const;
    bool operator==(const ToolInstallCard &) const = default;
};

// The card's "Auto-pular em Ns" line: starts at 90, one step per tick, stops at 0.
class ToolInstallCountdown {
public:
    static constexpr int kSeconds = 90;
    void restart() { m_remaining = kSeconds; }
    void tick()
    {
        if (m_remaining > 0)
            --m_remaining;
    }
    int secondsRemaining() const { return m_remaining; }
    QString text() const;

private:
    int m_remaining = kSeconds;
};

} // namespace orv
