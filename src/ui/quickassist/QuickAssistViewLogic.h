#pragma once
// The panel's rules that decide what it shows, kept apart from the widgets: captions,
// placeholders, labels by mode, shortcut digits, image sizes, the fidelity rows and the
// recents' titles. Pure functions of the session's values; tested without a window.
#include "models/QuickAssistAction.h"
#include "quickassist/QuickAssistIntent.h"

#include <QChar>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace orv {

struct QuickAssistFidelityFinding;

namespace QuickAssistViewLogic {

// Digit of Alt+Ctrl+digit for an action: its first position in the chips followed by
// the "Mais" actions; "1"…"9", then "0"; none from the eleventh on or when absent.
std::optional<QChar> shortcutDigit(QuickAssistAction action, const QList<QuickAssistAction> &primary,
                                   const QList<QuickAssistAction> &overflow);

// What kind of text the capture is.
QString situationText(QuickAssistSituation situation);

struct CaptionInput {
    bool running = false;
    bool hasReplaceable = false;
    bool hasTurns = false;
    bool hasRegion = false;
    bool supportsVision = false;
    bool hasText = false;
    QuickAssistOrigin origin = QuickAssistOrigin::none;
};
// "ESCREVENDO", "RASCUNHO", "RESPOSTA", "IMAGEM", "COMEÇAR" or the origin in capitals.
QString resultCaption(const CaptionInput &in);

// The header's title.
QString headerTitle(bool isOCR, bool hasText, const std::optional<QString> &sourceName);
// The source window's title beside the header's title, without the application's name
// where the title repeats it at either end ("OrvaneTerm — Terminal 2" under "OrvaneTerm"
// reads "Terminal 2"); empty when nothing is left.
QString windowTitleShown(const QString &windowTitle, const std::optional<QString> &sourceName);
// The host of a page address, none when it does not parse or has no host.
std::optional<QString> pageHost(const std::optional<QString> &pageURL);

// Height limit of the captured image in a result box `boxHeight` high.
qreal imageMaxHeight(qreal boxHeight, bool hasRegion, bool conversationStarted);
// The size an image is drawn at inside the bounds: never enlarged, proportions kept;
// 1 x 1 for a degenerate image or bounds.
QSizeF boundedImageSize(QSizeF image, qreal maxWidth, qreal maxHeight);

// The write-back button's label and tooltip by mode.
QString applyLabel(QuickAssistApplyMode mode);
QString applyToolTip(QuickAssistApplyMode mode);

struct PlaceholderInput {
    bool hasReplaceable = false;
    QuickAssistApplyMode applyMode = QuickAssistApplyMode::copyOnly;
    bool hasRegion = false;
    bool supportsVision = false;
    bool hasText = false;
};
QString placeholder(const PlaceholderInput &in);

// "Por que mudei?" with the number of change runs.
QString reviewToggleTitle(int changes);

// One row of the fidelity warnings.
struct FidelityGroup {
    QString headline;
    QString detail;
    bool operator==(const FidelityGroup &) const = default;
};
// At most one row for lost facts, then at most one for a changed commitment.
QList<FidelityGroup> grouped(const QList<QuickAssistFidelityFinding> &findings);

// A recent result's menu title: operation, " · ", the first 32 characters of the
// original on one line, "…".
QString recentTitle(const QString &operation, const QString &originalText);

} // namespace QuickAssistViewLogic
} // namespace orv
