/*
 * Requests from outside become closures in a queue that the event loop works through one at a
 * time. Addresses are split by hand into scheme, host and parameters; the open and continue
 * methods turn their input into entries, and pump starts the front entry once a target is
 * attached. An entry holds the queue until its done callback runs, so a handler has to pass done
 * on or call it on each path. Entries with a confirmation key are also checked for duplicates and
 * counted against a limit when they arrive. The members are used without locking, so calls belong
 * on the thread that runs the event loop.
 */
#include "app/UrlDispatcher.h"

#include "platform/OrvLog.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Maps one hex digit of either case to 0 through 15 and gives -1 for other characters, which
// percentDecoded turns into a failed decode.
int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

// Strict percent-decoding (RFC 3986 2.1) into UTF-8 text; none for a malformed escape
// or bytes that are not UTF-8. '+' stays '+': the scheme's senders encode spaces as %20.
std::optional<QString> percentDecoded(QStringView text)
{
    // Escapes are gathered as raw bytes and decoded at the end, because one character can span
    // several of them: "%C3%A9" is two bytes but the single letter é.
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype percent = text.indexOf(u'%', i);
        // Plain runs are converted whole, so a surrogate pair is never split.
        bytes.append(text.sliced(i, (percent < 0 ? text.size() : percent) - i).toUtf8());
        if (percent < 0)
            break;
        // Both digits must lie inside the text. For "%2" the size is 2 and 0 + 2 >= 2 fails the
        // decode, while "%20" passes with size 3.
        if (percent + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[percent + 1]);
        const int low = hexValue(text[percent + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i = percent + 3;
    }
    // Stateless makes a sequence cut off at the end of the input count as an error instead of
    // being held back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<QHash<QString, QString>> queryParameters(QStringView query)
{
    QHash<QString, QString> parameters;
    // Items apply from left to right: "a=1&a=2" leaves a as 2, and "a=1&a" leaves no a at all. One
    // item that does not decode discards the whole query, so a handler does not act on half of the
    // parameters.
    for (QStringView item : query.split(u'&')) {
        // The first '=' ends the name, so "command=x=1" gives the value "x=1". Splitting comes
        // before decoding, which lets a value carry an escaped '&' or '='.
        const qsizetype equals = item.indexOf(u'=');
        const auto name = percentDecoded(equals < 0 ? item : item.first(equals));
        if (!name)
            return std::nullopt;
        if (equals < 0) {
            parameters.remove(*name);
            continue;
        }
        const auto value = percentDecoded(item.sliced(equals + 1));
        if (!value)
            return std::nullopt;
        parameters.insert(*name, *value);
    }
    return parameters;
}

bool isSchemeText(QStringView scheme)
{
    if (scheme.isEmpty() || !scheme.front().isLetter())
        return false;
    for (QChar c : scheme) {
        // isLetterOrNumber also accepts letters outside ASCII, so the upper bound is needed to
        // keep those out, the first character included.
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.') || c.unicode() > 0x7f)
            return false;
    }
    return true;
}

bool pathExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

// Delegates with ShareInbox::take as the source of shared items; the other constructor lets a
// caller supply its own.
UrlDispatcher::UrlDispatcher(QObject *parent)
    : UrlDispatcher([](const QString &id) { return ShareInbox::take(id); }, parent)
{
}

UrlDispatcher::UrlDispatcher(ShareTaker shareTaker, QObject *parent)
    : QObject(parent), m_shareTaker(std::move(shareTaker))
{
}

UrlDispatcher::~UrlDispatcher() = default;

void UrlDispatcher::setTarget(UrlActionTarget *target)
{
    m_target = target;
    // Attaching has to start the pump, since an earlier turn without a target returned and left
    // its entries queued with no timer pending.
    if (m_target)
        schedulePump();
}

void UrlDispatcher::setConfirmHandler(ConfirmHandler handler)
{
    m_confirm = std::move(handler);
}

std::optional<UrlDispatcher::ParsedAddress> UrlDispatcher::parseAddress(QStringView text)
{
    // A colon at position 0 means an empty scheme and is rejected together with a missing colon.
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !isSchemeText(text.first(colon)))
        return std::nullopt;
    ParsedAddress address;
    address.scheme = text.first(colon).toString();
    QStringView rest = text.sliced(colon + 1);

    // The fragment goes first, because a '?' behind '#' belongs to it and must not start a query.
    // The query is cut off next, so that a '/', '@' or ':' inside a parameter cannot be mistaken
    // for part of the authority.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest = rest.first(hash);
    QStringView query;
    bool hasQuery = false;
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        query = rest.sliced(question + 1);
        hasQuery = true;
        rest = rest.first(question);
    }

    // "user@run:80/x" shrinks to "user@run:80", then "run:80", then "run". Without the two
    // slashes, or when nothing decodable remains, host stays unset and handleAddress does nothing
    // with the address.
    if (rest.startsWith(u"//")) {
        QStringView authority = rest.sliced(2);
        if (const qsizetype slash = authority.indexOf(u'/'); slash >= 0)
            authority = authority.first(slash);
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
            authority = authority.sliced(at + 1);
        if (const qsizetype portColon = authority.lastIndexOf(u':'); portColon >= 0)
            authority = authority.first(portColon);
        if (!authority.isEmpty()) {
            if (auto host = percentDecoded(authority); host && !host->isEmpty())
                address.host = *host;
        }
    }

    if (hasQuery && !query.isEmpty()) {
        if (auto parameters = queryParameters(query))
            address.parameters = std::move(*parameters);
    }
    return address;
}

// The cases here must match the branches of handleAddress that can reach confirmThen. A branch
// that asks without having a key here would escape both the duplicate check and the limit in
// enqueue.
std::optional<QString> UrlDispatcher::confirmationKey(const ParsedAddress &address)
{
    if (!address.host)
        return std::nullopt;
    const auto &parameters = address.parameters;
    // Fields joined by NUL, which no decoded parameter holds apart from its own bytes;
    // a missing path differs from an empty one.
    const QChar separator(u'\0');
    const QString &host = *address.host;
    if (host == u"run" && parameters.contains(u"command"_s))
        return host + separator + parameters.value(u"command"_s);
    // With the prompt "x", a missing path ends the key in "-", an empty path in "+" and the path
    // "/a" in "+/a", so the three remain different requests.
    if (host == u"agent" && parameters.contains(u"prompt"_s)) {
        const auto path = parameters.constFind(u"path"_s);
        return host + separator + parameters.value(u"prompt"_s) + separator +
               (path == parameters.cend() ? u"-"_s : u"+"_s + *path);
    }
    if (host == u"share" && parameters.contains(u"id"_s))
        return host + separator + parameters.value(u"id"_s);
    return std::nullopt;
}

QString UrlDispatcher::directoryForContext(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return path;
    // cleanPath drops a trailing slash, which path() would otherwise take as the end of the
    // parent: for a missing "/a/b/" the result is "/a" and not "/a/b". The path need not exist.
    return QFileInfo(QDir::cleanPath(path)).path();
}

// ---- Arrival ---------------------------------------------------------------------

void UrlDispatcher::openAddresses(const QStringList &addresses, RequestOrigin origin)
{
    for (const QString &text : addresses) {
        auto address = parseAddress(text);
        if (!address)
            continue;
        // The file scheme matches in any case, while the application's own scheme below must match
        // exactly.
        if (address->scheme.compare(u"file", Qt::CaseInsensitive) == 0) {
            const QString path = QUrl(text).toLocalFile();
            if (pathExists(path))
                enqueueFile(path);
            continue;
        }
        if (address->scheme != QLatin1StringView(kScheme))
            continue;
        // Worked out before the address is moved into the closure below. Launcher requests get an
        // empty key, so they are not merged with equal ones or counted against the limit.
        const QString key =
            origin == RequestOrigin::outside ? confirmationKey(*address).value_or(QString()) : QString();
        enqueue({[this, address = std::move(*address), origin](UrlActionTarget &target, Done done) {
                     handleAddress(target, address, origin, std::move(done));
                 },
                 key});
    }
}

void UrlDispatcher::openPaths(const QStringList &paths, RequestOrigin)
{
    for (const QString &path : paths) {
        // Relative paths are resolved on arrival, because the entry may run much later, when the
        // current directory could be another one.
        if (pathExists(path))
            enqueueFile(QFileInfo(path).absoluteFilePath());
    }
}

void UrlDispatcher::openServicesItems(const QList<ServicesItem> &items)
{
    for (const ServicesItem &item : items) {
        std::optional<QString> path;
        if (item.fileUrl) {
            const QUrl url(*item.fileUrl, QUrl::StrictMode);
            if (url.isValid() && !url.scheme().isEmpty())
                path = url.isLocalFile() ? url.toLocalFile() : url.path();
        }
        if (!path && item.plainText) {
            const QString trimmed = item.plainText->trimmed();
            if (pathExists(trimmed))
                path = trimmed;
        }
        // An item that yields no path is passed over; the first one that does ends the search, so
        // a call queues at most one tab.
        if (!path)
            continue;
        enqueueTerminalTab(*path);
        return;
    }
}

bool UrlDispatcher::continueSpotlightActivity(const QString &identifier)
{
    static constexpr QStringView prefix = u"dir:";
    if (!identifier.startsWith(prefix))
        return false;
    enqueueTerminalTab(identifier.sliced(prefix.size()));
    return true;
}

// ---- The queue -------------------------------------------------------------------

qsizetype UrlDispatcher::waitingConfirmations() const
{
    // The entry being asked about has already left m_entries, so it is added through m_runningKey.
    const auto queued = std::count_if(m_entries.begin(), m_entries.end(),
                                      [](const Entry &entry) { return !entry.confirmKey.isEmpty(); });
    return qsizetype(queued) + (m_runningKey.isEmpty() ? 0 : 1);
}

void UrlDispatcher::refuseWaitingConfirmations()
{
    // Entries without a key keep their place and order. The running request is not in m_entries
    // and stays open for its own answer. The removed entries were never started, so no done
    // callback is owed for them.
    const auto end = std::remove_if(m_entries.begin(), m_entries.end(),
                                    [](const Entry &entry) { return !entry.confirmKey.isEmpty(); });
    if (end == m_entries.end())
        return;
    qCInfo(OrvLog::general, "The user refused %d waiting outside request(s)", int(m_entries.end() - end));
    m_entries.erase(end, m_entries.end());
    Q_EMIT confirmationBacklogChanged();
}

void UrlDispatcher::enqueue(Entry entry)
{
    // Duplicates are looked for before the limit is tested, so a repeat of a waiting request joins
    // it even when the backlog is full and is not counted as refused.
    if (!entry.confirmKey.isEmpty()) {
        // A burst of links must not become a row of dialogs.
        const bool waiting = entry.confirmKey == m_runningKey ||
                             std::any_of(m_entries.begin(), m_entries.end(),
                                         [&](const Entry &e) { return e.confirmKey == entry.confirmKey; });
        if (waiting) {
            ++m_joined;
            return;
        }
        // With one request being asked and four queued the count is 5, so a sixth different one is
        // dropped. Only the first refusal of a burst is logged, but each one emits the signal so
        // that the displayed count can follow.
        if (waitingConfirmations() >= kMaxWaitingConfirmations) {
            if (m_refused++ == 0)
                qCWarning(OrvLog::general, "Too many outside requests at once: refusing more until they are answered");
            Q_EMIT confirmationBacklogChanged();
            return;
        }
        m_entries.push_back(std::move(entry));
        Q_EMIT confirmationBacklogChanged();
        schedulePump();
        return;
    }
    m_entries.push_back(std::move(entry));
    schedulePump();
}

void UrlDispatcher::enqueueFile(const QString &path)
{
    enqueue({[this, path](UrlActionTarget &target, Done done) {
                 handleFile(target, path);
                 done();
             },
             {}});
}

void UrlDispatcher::enqueueTerminalTab(const QString &directory)
{
    enqueue({[directory](UrlActionTarget &target, Done done) {
                 target.openTab(TabMode::terminal, directory);
                 target.showMainWindow();
                 done();
             },
             {}});
}

void UrlDispatcher::schedulePump()
{
    // Several requests in one turn share a single timer. The flag is cleared before pump runs, so
    // an entry that finishes at once can schedule the next turn.
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_pumpScheduled = false;
        pump();
    });
}

void UrlDispatcher::pump()
{
    // While an entry waits for an answer, timers set off by new arrivals end here; its done
    // callback schedules the pump again.
    if (m_running || !m_target || m_entries.empty())
        return;
    // The entry is a local that is gone when pump returns, possibly long before the answer.
    // Handlers that wait must therefore copy what they need out of the address, as the lambdas
    // given to confirmThen do.
    Entry entry = std::move(m_entries.front());
    m_entries.pop_front();
    m_running = true;
    m_runningKey = entry.confirmKey;
    // Shared by all copies of the callback, so a second call cannot release the queue while a
    // later entry is running. The guarded pointer covers an answer that arrives after the
    // dispatcher is gone.
    auto finished = std::make_shared<bool>(false);
    QPointer<UrlDispatcher> self(this);
    entry.run(*m_target, [self, finished] {
        if (*finished || !self)
            return;
        *finished = true;
        self->m_running = false;
        if (!self->m_runningKey.isEmpty()) {
            // Cleared before confirmationAnswered, whose count would otherwise still include this
            // request and never reach zero.
            self->m_runningKey.clear();
            self->confirmationAnswered();
        }
        // Going through the timer rather than calling pump directly keeps a long run of immediate
        // entries from nesting on the stack.
        self->schedulePump();
    });
}

void UrlDispatcher::confirmationAnswered()
{
    // The burst is over once nothing waits: its refusals have been shown.
    if (waitingConfirmations() == 0 && (m_refused > 0 || m_joined > 0)) {
        qCInfo(OrvLog::general, "Outside requests at once: %d refused, %d joined an equal one", int(m_refused),
               int(m_joined));
        m_refused = 0;
        m_joined = 0;
    }
    Q_EMIT confirmationBacklogChanged();
}

void UrlDispatcher::confirmThen(const ExternalRequest &request, RequestOrigin origin,
                                std::function<void(UrlActionTarget &)> action, Done done)
{
    if (origin == RequestOrigin::launcher) {
        action(*m_target);
        done();
        return;
    }
    // The request is dropped, yet done still runs; without it the queue would stay blocked behind
    // this entry.
    if (!m_confirm) {
        qCWarning(OrvLog::general, "Refused an outside request: nobody can confirm it");
        done();
        return;
    }
    QPointer<UrlDispatcher> self(this);
    auto answered = std::make_shared<bool>(false);
    m_confirm(request, [self, answered, action = std::move(action), done = std::move(done)](bool accepted) {
        if (*answered)
            return;
        *answered = true;
        // The target is read again at the time of the answer, since it may have been detached or
        // replaced while the question was open. A no, or a yes without a target, skips the action
        // but still finishes the entry.
        if (accepted && self && self->m_target)
            action(*self->m_target);
        done();
    });
}

// ---- Handlers ----------------------------------------------------------------------

void UrlDispatcher::handleAddress(UrlActionTarget &target, const ParsedAddress &address, RequestOrigin origin,
                                  Done done)
{
    if (!address.host) {
        done();
        return;
    }
    const QString &host = *address.host;
    const auto &parameters = address.parameters;
    const auto parameter = [&](const QString &name) -> std::optional<QString> {
        const auto it = parameters.constFind(name);
        if (it == parameters.cend())
            return std::nullopt;
        return *it;
    };

    // Branches that hand done to confirmThen or handleSharedItem return right away. The others,
    // including unknown hosts and missing parameters, fall through to the single done at the end.
    if (host == u"open") {
        const QString path = parameter(u"path"_s).value_or(target.defaultDirectory());
        if (parameter(u"newTab"_s) == u"true"_s)
            target.openTab(TabMode::terminal, path);
        else if (target.hasTabs())
            target.setActiveTabDirectory(path);
        else
            target.openTab(TabMode::terminal, path);
        target.showMainWindow();
    } else if (host == u"run") {
        if (const auto command = parameter(u"command"_s)) {
            const ExternalRequest request{ExternalRequest::Kind::runCommand, *command, {}, {}};
            confirmThen(request, origin,
                        [command = *command](UrlActionTarget &t) {
                            t.showMainWindow();
                            t.sendTerminalCommand(command);
                        },
                        std::move(done));
            return;
        }
    } else if (host == u"newTab") {
        const QString type = parameter(u"type"_s).value_or(u"terminal"_s);
        const QString path = parameter(u"path"_s).value_or(target.defaultDirectory());
        // A type that no tab kind knows falls back to a terminal tab on the same folder.
        if (!target.openTabOfType(type, path))
            target.openTab(TabMode::terminal, path);
        target.showMainWindow();
    } else if (host == u"agent") {
        if (const auto prompt = parameter(u"prompt"_s)) {
            const auto path = parameter(u"path"_s);
            // The folder is settled before the question, so the one shown is the one used after
            // the yes. It stays empty without a path, and then no tab is opened.
            const QString directory = path ? directoryForContext(*path) : QString();
            const ExternalRequest request{ExternalRequest::Kind::agentRequest, *prompt, directory, {}};
            confirmThen(request, origin,
                        [prompt = *prompt, path, directory](UrlActionTarget &t) {
                            t.showMainWindow();
                            if (path)
                                t.openTab(TabMode::terminal, directory);
                            t.startAgentRequest(prompt);
                        },
                        std::move(done));
            return;
        }
    } else if (host == u"editor") {
        if (const auto path = parameter(u"path"_s)) {
            target.showMainWindow();
            target.openFileInEditor(*path);
        }
    } else if (host == u"reveal") {
        if (const auto path = parameter(u"path"_s)) {
            target.showMainWindow();
            target.revealInExplorer(*path);
        }
    } else if (host == u"share") {
        if (const auto id = parameter(u"id"_s)) {
            target.showMainWindow();
            handleSharedItem(target, *id, origin, std::move(done));
            return;
        }
    }
    done();
}

void UrlDispatcher::handleFile(UrlActionTarget &target, const QString &path)
{
    const QFileInfo info(path);
    // The kind is checked when the entry runs, not when it was queued. A file that the application
    // cannot show itself opens a terminal in its parent folder.
    if (info.isDir())
        target.openTab(TabMode::explorer, path);
    else if (target.opensInternally(path))
        target.openFileInEditor(path);
    else
        target.openTab(TabMode::terminal, info.absolutePath());
    target.showMainWindow();
}

void UrlDispatcher::handleSharedItem(UrlActionTarget &target, const QString &id, RequestOrigin origin, Done done)
{
    // The item is taken before any question, because only its content tells whether there is text
    // to confirm and what to show.
    const auto item = m_shareTaker ? m_shareTaker(id) : std::nullopt;
    if (!item) {
        qCWarning(OrvLog::general, "Compartilhamento %s não encontrado na caixa de entrada", qUtf8Printable(id));
        done();
        return;
    }
    QStringList existing;
    for (const QString &path : item->paths) {
        const QString local = QUrl::fromLocalFile(path).toLocalFile();
        if (pathExists(local))
            existing.append(local);
    }
    const bool hasRequest = item->text && !item->text->isEmpty();

    // The shared files open in entries of their own, behind those already waiting;
    // the request starts first, on the tab that is selected now.
    auto act = [this, existing, hasRequest, text = item->text.value_or(QString()),
                hasPaths = !item->paths.isEmpty()](UrlActionTarget &t) {
        for (const QString &path : existing)
            enqueueFile(path);
        if (!hasRequest)
            return;
        // Text shared on its own gets a terminal tab in the default folder. The test uses the
        // item's original paths, so paths that no longer exist still count here.
        if (!hasPaths)
            t.openTab(TabMode::terminal, t.defaultDirectory());
        t.startAgentRequest(text);
    };
    // Without text there is nothing to confirm, even for an outside request that was queued with a
    // key; the files are queued directly.
    if (!hasRequest) {
        act(target);
        done();
        return;
    }
    const ExternalRequest request{ExternalRequest::Kind::sharedRequest, *item->text, {}, existing};
    confirmThen(request, origin, std::move(act), std::move(done));
}

} // namespace orv

#include "moc_UrlDispatcher.cpp"
