#pragma once
// The scripts that the browser agent runs in a page and the texts its results carry.
// The embedded browser evaluates them; they hold no engine code, so they are the same
// for any web view.
//
// Every script here is one expression whose value is a JSON text {"v": ...} when it
// ran or {"e": message} when the page raised: the web view reports a thrown script
// only as an empty result, so the scripts catch for it.
#include <QString>

class QUrl;
class QVariant;

namespace orv::BrowserPageScripts {

// Made safe for a single-quoted script literal: backslash, quote, line feed, carriage
// return, in that order; also U+2028/U+2029, which end a script line too.
QString quoted(const QString &text);

// The page snapshot: {"v": "<snapshot JSON text>"} or {"e": message}.
QString snapshot();

QString click(const QString &selector);
QString fill(const QString &selector, const QString &value);
QString extract(const QString &selector);
// "top", "bottom", "up"; anything else (or nothing) scrolls down.
QString scroll(const QString &value);
// The page's image addresses (no data: and no empty ones) as a JSON array text.
QString imageAddresses();
// The model's own script, run unchanged in the page's scope; the value is its textual
// form ("undefined" when it gave none).
QString runScript(const QString &source);

// What a wrapped script answered: the value (a text, or nothing when the script's
// result was no text) or the page's error message.
struct Outcome {
    bool ran = false;
    bool hasText = false;
    QString text;  // the value when hasText
    QString error; // when !ran
};
Outcome read(const QVariant &result);

// {"error": message} written by a JSON writer.
QString errorObject(const QString &message);

// "img_<position>.<ext>": the address's path extension when it is 1–5 letters or
// digits, else "jpg".
QString imageFileName(int position, const QUrl &url);
QString screenshotFileName(qint64 secondsSinceEpoch);
// The images folder inside the user's Downloads folder.
QString imageFolder();
// "<n> imagens baixadas em <folder>/ (de <m> encontradas)", the folder under "~".
QString downloadCountText(int written, int found);

// Result texts.
inline constexpr char16_t kNotAttached[] = u"Browser not attached";
inline constexpr char16_t kInvalidResult[] = u"Invalid JS result";
QString browserNotOpen();
QString unknownAction(const QString &name);
QString noSelector();
QString noSelectorOrValue();
QString noScript();
QString invalidURL();
QString navigated(const QString &value);
QString failed(const QString &description); // "Erro: " + description
QString noImages();
QString pngFailed();
QString screenshotSaved(const QString &path);

inline constexpr int kMaxImages = 20;
inline constexpr int kScriptResultLimit = 5000;
// An image body larger than this is not written.
inline constexpr qint64 kMaxImageBytes = 25 * 1024 * 1024;

} // namespace orv::BrowserPageScripts
