#pragma once
// The text around a captured selection, read from the source application's
// accessibility tree and cut to a character budget: the rest of the field, the page
// around a paragraph, the conversation a message belongs to; also the paragraph at the
// caret, the window's readable text and a browser page's address. Every walk is
// bounded in depth, elements, characters and time. Blocks; capture thread.
#include "platform/AtSpiReader.h"
#include "quickassist/QuickAssistTypes.h"

#include <QString>

#include <optional>
#include <utility>

namespace orv::SurroundingContext {

struct Paragraph {
    QString before;
    QString text;
    QString after;
    bool operator==(const Paragraph &) const = default;
};

// Pure pieces.
std::pair<QString, QString> window(const QString &before, const QString &after, int budget);
QString trimHead(const QString &text, qsizetype n);
QString trimTail(const QString &text, qsizetype n);
// The paragraph around a caret (a range of length 0) of `value`; none for a selection,
// an empty line or a blank value.
std::optional<Paragraph> paragraphAt(const QString &value, AtSpiReader::Range range);
// The context kept around `selection` in a field's value, by its selection range.
std::optional<QuickAssistContext> fromValue(const QString &value, AtSpiReader::Range range, int budget);
// Splits `text` at the selection (or its first 40 characters) and cuts to the budget.
std::optional<QuickAssistContext> around(const QString &text, const QString &selection, int budget,
                                         QuickAssistContext::Kind kind);
QString removingComposer(const QString &composer, const QString &thread);

// Whether the source shows web content: its application id names a browser, or its
// program is packaged with Electron. False when no process has `pid`.
bool hostExposesWebContent(const std::optional<QString> &appId, qint64 pid);
// An Electron build: a "resources" folder of .asar archives beside the program.
bool isElectronLike(const QString &programFolder);

// Over the accessibility bus.
std::optional<QuickAssistContext> capture(AtSpiReader &reader, const AtSpiReader::Element &focused,
                                          const QString &selection, int budget);
// `webHost`: hostExposesWebContent of the source; only then is a window searched for
// its web area.
std::optional<QuickAssistContext> conversationThread(AtSpiReader &reader, const AtSpiReader::Element &app,
                                                     const QString &selection, const QString &composer, int budget,
                                                     bool webHost = false);
std::optional<QString> windowText(AtSpiReader &reader, const AtSpiReader::Element &app, int budget,
                                  bool webHost = false);
std::optional<QString> pageURL(AtSpiReader &reader, const std::optional<AtSpiReader::Element> &focused,
                               const std::optional<AtSpiReader::Element> &app = std::nullopt, bool webHost = false);
// The web area (a "document web" element) inside `root`, breadth-first within 0.5 s
// and 220 elements, children taken down to level 9; none when `webHost` is false.
std::optional<AtSpiReader::Element> webArea(AtSpiReader &reader, const AtSpiReader::Element &root, bool webHost);

} // namespace orv::SurroundingContext
