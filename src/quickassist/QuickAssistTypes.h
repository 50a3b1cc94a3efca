#pragma once
// The plain values a Quick Assist session exchanges: the action catalogue, one capture
// and its source application, the text around it, the images of a request, one turn
// of the panel's thread, the session phase, the last write-back and the split of a
// rewrite answer into review and proposal. Any thread.
#include "models/QuickAssistAction.h"
#include "quickassist/QuickAssistIntent.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

// The button text, the SF Symbol name and the built-in instruction sent to the model.
QString label(QuickAssistAction action);
QString icon(QuickAssistAction action);
QString instruction(QuickAssistAction action);
// The first ten actions (fix … agentPrompt) and the last six (formal … translatePT).
QList<QuickAssistAction> quickAssistGoals();
QList<QuickAssistAction> quickAssistTransforms();
QList<QuickAssistAction> quickAssistAllActions();

// The application a text came from. On Linux `bundleID` is the id the desktop knows
// the application by, mapped to the id the stores and lists use (AppIdentities).
struct QuickAssistSource {
    QString name;
    std::optional<QString> bundleID;
    std::optional<QString> windowTitle;
    qint64 processID = 0;
    // The X11 window the text came from (0 when unknown), to bring it back for a paste.
    quint32 windowId = 0;
    // A freedesktop icon name; empty when unknown.
    QString iconName;
    std::optional<QString> pageURL;

    // Name, " — " window title, " — " page address (empty parts left out).
    QString contextLine() const;
    bool operator==(const QuickAssistSource &) const = default;
};

struct QuickAssistContext {
    enum class Kind { textField, document, conversation };
    QString before;
    QString after;
    Kind kind = Kind::textField;

    bool isEmpty() const;
    bool operator==(const QuickAssistContext &) const = default;
};

struct QuickAssistScreenshot {
    QString base64JPEG;
    QImage preview;
    QString mime = QStringLiteral("image/jpeg");

    bool operator==(const QuickAssistScreenshot &o) const
    {
        return base64JPEG == o.base64JPEG && mime == o.mime;
    }
};

struct QuickAssistCapture {
    QString text;
    std::optional<QuickAssistSource> source;
    bool usedClipboardFallback = false;
    std::optional<QuickAssistContext> context;
    QuickAssistOrigin origin = QuickAssistOrigin::none;
    bool targetIsEditable = false;
    bool hasSelection = false;
    // The accessibility role of the focused element; kPasswordRole for a password field.
    std::optional<QString> elementRole;

    static inline const QString kPasswordRole = QStringLiteral("AXSecureTextField");
    bool operator==(const QuickAssistCapture &) const = default;
};

struct QuickAssistTurn {
    QUuid id = QUuid::createUuid();
    QString request;
    QString response;
    std::optional<QString> review;
    bool isRewrite = false;
    bool operator==(const QuickAssistTurn &) const = default;
};

struct QuickAssistPhase {
    enum class Kind { capturing, ready, running, done, failed };
    Kind kind = Kind::capturing;
    QString message; // failed only

    static QuickAssistPhase capturing() { return {Kind::capturing, {}}; }
    static QuickAssistPhase ready() { return {Kind::ready, {}}; }
    static QuickAssistPhase running() { return {Kind::running, {}}; }
    static QuickAssistPhase done() { return {Kind::done, {}}; }
    static QuickAssistPhase failed(QString message) { return {Kind::failed, std::move(message)}; }
    bool is(Kind k) const { return kind == k; }
    bool operator==(const QuickAssistPhase &) const = default;
};

struct QuickAssistAppliedRecord {
    QString originalText;
    QString appliedText;
    QuickAssistApplyMode mode = QuickAssistApplyMode::copyOnly;
    bool didSubmit = false;
    bool operator==(const QuickAssistAppliedRecord &) const = default;
};

struct QuickAssistStructuredReply {
    std::optional<QString> review;
    QString proposal;

    static inline const QString reviewMarker = QStringLiteral("===REVISAO===");
    static inline const QString proposalMarker = QStringLiteral("===PROPOSTA===");
    static QuickAssistStructuredReply parse(const QString &text);
    bool operator==(const QuickAssistStructuredReply &) const = default;
};

namespace QuickAssistDraft {
// The newest rewrite turn's response that is not blank; none without one.
std::optional<QString> replaceableText(const QList<QuickAssistTurn> &turns);
} // namespace QuickAssistDraft

// Trimmed of white space and line breaks at both ends.
QString qaTrimmed(const QString &text);
bool qaIsBlank(const QString &text);

} // namespace orv
