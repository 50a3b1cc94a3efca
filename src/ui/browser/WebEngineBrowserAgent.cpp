/*
 * Carries out the browser agent's actions on the web view and answers each through a callback.
 * executeAction() checks the arguments and picks the path by name; script actions go through
 * runScript(), which turns the script's outcome into a result. Image downloads form a chain:
 * downloadNext() starts one transfer and its finished handler calls it again, with one
 * ImageDownloads job passed along. The private methods use m_view untested and rely on the check
 * at the top of executeAction(). A callback may run before the call returns, as for refused
 * arguments, or later from the event loop.
 */
#include "ui/browser/WebEngineBrowserAgent.h"

#include "agent/BrowserPageScripts.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"
#include "ui/browser/BrowserWebView.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace orv {

namespace S = BrowserPageScripts;

// The state of one batch, shared by its successive replies. `next` is the index of the next
// address to look at and moves past skipped ones too; `written` counts only files that were
// stored.
struct ImageDownloads {
    BrowserAction action;
    std::function<void(const BrowserActionResult &)> done;
    QStringList addresses;
    QString folder;
    int next = 0;
    int written = 0;
};

namespace {

void evaluate(BrowserWebView *view, const QString &script, bool pageWorld, std::function<void(const QVariant &)> done)
{
    view->runJavaScript(script, pageWorld, std::move(done));
}

// A relative address such as "img/a.png" has no scheme and fails here, as does an http address
// without a host.
bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

} // namespace

WebEngineBrowserAgent::WebEngineBrowserAgent(BrowserWebView *view) : m_view(view) {}

WebEngineBrowserAgent::~WebEngineBrowserAgent() = default;

// This callback has no success flag, so a failure travels as an error object in the text itself.
void WebEngineBrowserAgent::getPageInfo(std::function<void(const QString &)> done)
{
    if (!m_view) {
        done(S::errorObject(QString::fromUtf16(S::kNotAttached)));
        return;
    }
    evaluate(m_view, S::snapshot(), false, [done = std::move(done)](const QVariant &result) {
        const S::Outcome outcome = S::read(result);
        if (!outcome.ran)
            done(S::errorObject(outcome.error));
        else if (!outcome.hasText)
            done(S::errorObject(QString::fromUtf16(S::kInvalidResult)));
        else
            done(outcome.text);
    });
}

// The action is copied into the handler because the caller's reference may be gone when the page
// answers. A script that ran without giving a text still succeeds, with `fallback` as its output:
// a click then answers "OK".
void WebEngineBrowserAgent::runScript(const BrowserAction &action, const QString &script, bool pageWorld,
                                      const QString &fallback, Done done)
{
    evaluate(m_view, script, pageWorld, [action, fallback, done = std::move(done)](const QVariant &result) {
        const S::Outcome outcome = S::read(result);
        if (!outcome.ran)
            done({action, S::failed(outcome.error), false});
        else
            done({action, outcome.hasText ? outcome.text : fallback, true});
    });
}

void WebEngineBrowserAgent::executeAction(const BrowserAction &action, Done done)
{
    if (!m_view) {
        done({action, S::browserNotOpen(), false});
        return;
    }
    const QString &name = action.action;
    const QString selector = action.selector.value_or(QString());
    // A missing selector and an empty one are different cases: the first is refused below, the
    // second is passed on to the script.
    const bool hasSelector = action.selector.has_value();
    const bool hasValue = action.value.has_value();
    if (name == u"getPageInfo") {
        getPageInfo([action, done](const QString &info) { done({action, info, true}); });
    } else if (name == u"click" || name == u"extract") {
        if (!hasSelector) {
            done({action, S::noSelector(), false});
            return;
        }
        const bool click = name == u"click";
        // The fallback fits what the caller expects to read: a plain "OK" for a click, an empty
        // JSON array for an extraction.
        runScript(action, click ? S::click(selector) : S::extract(selector), false, click ? u"OK"_s : u"[]"_s,
                  std::move(done));
    } else if (name == u"fill") {
        if (!hasSelector || !hasValue) {
            done({action, S::noSelectorOrValue(), false});
            return;
        }
        runScript(action, S::fill(selector, *action.value), false, u"OK"_s, std::move(done));
    } else if (name == u"scroll") {
        runScript(action, S::scroll(action.value.value_or(u"down"_s)), false, u"OK"_s, std::move(done));
    } else if (name == u"runJS") {
        if (!hasValue) {
            done({action, S::noScript(), false});
            return;
        }
        // The callback is wrapped so that the output is cut to the limit before it leaves. Results
        // and error texts both pass through here, so both are cut.
        runScript(action, S::runScript(*action.value), true, u"undefined"_s,
                  [done = std::move(done)](BrowserActionResult result) {
                      result.output.truncate(S::kScriptResultLimit);
                      done(result);
                  });
    } else if (name == u"navigate") {
        const QUrl url(action.value.value_or(QString()), QUrl::StrictMode);
        // hasValue has to be tested first, because the next test dereferences the value.
        if (!hasValue || action.value->isEmpty() || !url.isValid()) {
            done({action, S::invalidURL(), false});
            return;
        }
        m_view->load(url);
        // The load's own outcome is not awaited; the next snapshot shows what the page holds.
        QTimer::singleShot(2000, [action, done = std::move(done)] {
            done({action, S::navigated(*action.value), true});
        });
    } else if (name == u"downloadImages") {
        downloadImages(action, std::move(done));
    } else if (name == u"screenshot") {
        screenshot(action, std::move(done));
    } else {
        done({action, S::unknownAction(name), false});
    }
}

void WebEngineBrowserAgent::downloadImages(const BrowserAction &action, Done done)
{
    // Keeps the agent alive until the page answers. The call throws if no shared_ptr owns the
    // agent.
    auto self = shared_from_this();
    evaluate(m_view, S::imageAddresses(), false, [self, action, done = std::move(done)](const QVariant &result) {
        const S::Outcome outcome = S::read(result);
        if (!outcome.ran) {
            done({action, S::failed(outcome.error), false});
            return;
        }
        // A script without a text counts as an empty list and ends with a count of zero; text that
        // is not a JSON array is answered with the no-images message.
        const QJsonDocument doc = QJsonDocument::fromJson(outcome.hasText ? outcome.text.toUtf8() : "[]");
        if (!doc.isArray()) {
            done({action, S::noImages(), false});
            return;
        }
        auto job = std::make_shared<ImageDownloads>();
        // One entry that is not a string rejects the whole list, before any folder is made or
        // request sent.
        for (const QJsonValue &v : doc.array()) {
            if (!v.isString()) {
                done({action, S::noImages(), false});
                return;
            }
            job->addresses.append(v.toString());
        }
        job->action = action;
        job->done = done;
        job->folder = S::imageFolder();
        QDir().mkpath(job->folder);
        self->downloadNext(job);
    });
}

// Handles one address per call, so at most one transfer of a batch runs at a time. Of three
// addresses under the cap, with a data address second, the first and third are fetched; if both
// are stored, the final text is made from 2 and 3.
void WebEngineBrowserAgent::downloadNext(std::shared_ptr<ImageDownloads> job)
{
    // The cap counts addresses looked at, not files written, so skipped ones use up places.
    const int limit = std::min<int>(S::kMaxImages, int(job->addresses.size()));
    // Only web addresses are fetched: no file, data or custom scheme reaches the disk.
    while (job->next < limit && !isWebAddress(QUrl(job->addresses.at(job->next), QUrl::StrictMode)))
        ++job->next;
    if (job->next >= limit) {
        // One stored file is enough for success. The total is the full list, including addresses
        // beyond the cap.
        job->done({job->action, S::downloadCountText(job->written, int(job->addresses.size())), job->written > 0});
        return;
    }
    // Counted from 1 and taken before `next` moves on, so a file's number follows the address's
    // place in the list, with gaps where addresses were skipped.
    const int position = job->next + 1;
    const QUrl url(job->addresses.at(job->next), QUrl::StrictMode);
    ++job->next;
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setTransferTimeout(BrowserWebView::kLoadTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, BrowserWebView::userAgent());
    QNetworkReply *reply = m_network->get(request);
    // Both handlers need the same flag after this method has returned, so it lives in shared
    // storage and not on the stack.
    auto tooBig = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooBig](qint64 received, qint64 total) {
        // The total is -1 while the size is unknown, so the bytes received are checked as well. A
        // declared size over the cap ends the transfer early.
        if (received > S::kMaxImageBytes || total > S::kMaxImageBytes) {
            *tooBig = true;
            // abort() leads to finished(), whose handler reads the flag, so the flag is set first.
            // The chain goes on from that handler.
            reply->abort();
        }
    });
    auto self = shared_from_this();
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, job, reply, position, url, tooBig] {
        reply->deleteLater();
        // The address may hold a key; the log keeps it private.
        // A body that came with any status is written as it came; only a transfer that
        // failed (no answer, cut off, over the cap) is skipped.
        const int code = reply->error();
        // These are QNetworkReply error numbers, not HTTP statuses: 201 to 299 are content errors
        // and 401 to 499 server errors. A 404 answer arrives as 203 and its body is written; a
        // timeout is 4 and is skipped.
        const bool httpStatus = (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
        if ((code != QNetworkReply::NoError && !httpStatus) || *tooBig) {
            qCCritical(OrvLog::ai) << "Failed to download image: <private>";
        } else {
            const QString path = job->folder + u'/' + S::imageFileName(position, url);
            if (writeFileAtomically(path, reply->readAll(), FileAccess::asBefore))
                ++job->written;
            else
                qCCritical(OrvLog::ai) << "Failed to download image: <private>";
        }
        // Reached after failures too, so one bad image does not end the batch.
        self->downloadNext(job);
    });
}

// Works without waiting for the page: the widget is drawn as it stands, so content scrolled out of
// view is not in the picture.
void WebEngineBrowserAgent::screenshot(const BrowserAction &action, Done done)
{
    const QImage image = m_view->pageWidget()->grab().toImage();
    if (image.isNull()) {
        done({action, S::failed(u"a página não pôde ser capturada"_s), false});
        return;
    }
    const QString folder = S::imageFolder();
    QDir().mkpath(folder);
    const QString path = folder + u'/' + S::screenshotFileName(QDateTime::currentSecsSinceEpoch());
    // The PNG is encoded in memory first, so a failed encoding leaves no file behind.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty()) {
        done({action, S::pngFailed(), false});
        return;
    }
    const auto written = writeFileAtomically(path, png, FileAccess::asBefore);
    if (!written) {
        done({action, S::failed(written.error()), false});
        return;
    }
    done({action, S::screenshotSaved(path), true});
}

// Null once the web view has been destroyed.
BrowserWebView *WebEngineBrowserAgent::view() const
{
    return m_view;
}

} // namespace orv
