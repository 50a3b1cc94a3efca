// The desktop tools: applications from their .desktop files, notifications through
// org.freedesktop.Notifications, music players through MPRIS (D-Bus), addresses in the
// default browser through xdg-open, and the application's own browser panes.
#include "tools/BrowserPaneControl.h"
#include "tools/DesktopEntries.h"
#include "tools/NativeTools.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QUrl>

#include <cmath>

namespace orv::NativeTools {

namespace {

// An MPRIS player claims a session bus name that starts with this prefix, so the list of names on
// the bus is enough to tell which players are running.
const QString kMprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The limit holds for one blocking call, not for a whole action: a "status" request makes up to
// three calls, and each may wait this long.
constexpr int kDBusTimeoutMs = 5000;

// Picks the player to command from the names on the session bus. Spotify has to match its full
// name; without it, the first player that is not Spotify is taken, so the two choices cannot end
// up at the same service. No bus, a failed listing (which reads as an empty list) and no match all
// give nothing.
std::optional<QString> playerService(bool spotify)
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return std::nullopt;
    QStringList names = bus->registeredServiceNames().value();
    // The bus promises no order. Sorting makes repeated commands reach the same player while the
    // same ones are running: with "…firefox" and "…vlc" both present, "…firefox" is taken each
    // time.
    names.sort();
    const QString spotifyName = kMprisPrefix + QStringLiteral("spotify");
    for (const QString &name : names) {
        if (!name.startsWith(kMprisPrefix))
            continue;
        if (spotify ? name == spotifyName : name != spotifyName)
            return name;
    }
    return std::nullopt;
}

// Reads one property of the player interface through the standard Properties.Get call. `error` is
// written on failure alone, so a caller passes an empty string and tests whether it is still
// empty. With a null `error` the failure is dropped, and the invalid QVariant returned then
// converts to an empty text or 0.
QVariant property(const QString &service, const QString &name, QString *error)
{
    QDBusInterface props(service, kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QDBusConnection::sessionBus());
    props.setTimeout(kDBusTimeoutMs);
    const QDBusReply<QDBusVariant> reply = props.call(QStringLiteral("Get"), kPlayer, name);
    if (!reply.isValid()) {
        if (error)
            *error = reply.error().message();
        return {};
    }
    return reply.value().variant();
}

// A map nested in a D-Bus variant arrives as a QDBusArgument that is still marshalled; toMap()
// alone would give an empty map for it. A value that is already a map, or an invalid one, takes
// the plain conversion.
QVariantMap asMap(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

// The same two cases for lists. The plain conversion also turns a single string into a list of
// one, so an artist sent as bare text still appears.
QStringList asStringList(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(v.value<QDBusArgument>());
    return v.toStringList();
}

// The address travels as one argument, with no shell to interpret it. True means that xdg-open was
// started, not that anything opened. The address is not checked here: callers pass one that
// isWebAddress accepted or one whose scheme they wrote themselves.
bool openWithDefaultApplication(const QString &address)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {address});
}

// Only web addresses go to xdg-open: any other scheme could name a local file or a
// launcher that the desktop would run.
bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

// Failures also come back through Answer::ok: the text carries the reason first and "Falha ao
// abrir" with the requested name on the line after it.
Answer openApplication(Context &, const QString &name)
{
    const auto app = DesktopEntries::find(name);
    if (!app)
        return Answer::ok(QStringLiteral("Nenhum aplicativo chamado '") + name
                          + QStringLiteral("' foi encontrado entre os aplicativos instalados.\nFalha ao abrir ") + name);
    // launch() returns an error or nothing, so a value here means that the start failed.
    if (const auto error = DesktopEntries::launch(*app))
        return Answer::ok(*error + QStringLiteral("\nFalha ao abrir ") + name);
    return Answer::ok(QStringLiteral("Aplicativo ") + name + QStringLiteral(" aberto com sucesso"));
}

Answer sendNotification(Context &, const QString &title, const QString &message, const std::optional<QString> &subtitle,
                        bool sound)
{
    QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications"), QDBusConnection::sessionBus());
    notifications.setTimeout(kDBusTimeoutMs);
    // Desktop notifications have no subtitle; it leads the body instead.
    const QString body = subtitle ? (subtitle->isEmpty() ? message : *subtitle + u'\n' + message) : message;
    // Sound is asked for by a hint in both directions, a named sound or explicit silence; leaving
    // both out would let the notification server decide.
    QVariantMap hints;
    if (sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // Argument types and order must match the signature of Notify. The id is uint(0) because a
    // plain 0 would travel as a signed integer; zero asks for a new notification instead of
    // replacing an earlier one. The empty strings and list mean no icon and no actions, and -1
    // leaves the display time to the server.
    const QDBusReply<uint> reply =
        notifications.call(QStringLiteral("Notify"), QStringLiteral("OrvOperator"), uint(0), QString(), title, body,
                           QStringList(), hints, int(-1));
    if (!reply.isValid())
        return Answer::ok(QStringLiteral("Erro ao enviar notificação: ") + reply.error().message());
    return Answer::ok(QStringLiteral("Notificação enviada: ") + title);
}

// Checks the action, handles "play_track" apart because it can work without a running player, then
// finds the service that the remaining actions share. Errors reported by the player are passed on
// as the answer's text.
Answer controlMusic(Context &, const QString &action, const std::optional<QString> &query, const QString &app)
{
    // Any value other than "music", an empty one included, selects Spotify.
    const bool spotify = app != u"music";
    static const QStringList known{QStringLiteral("play"),   QStringLiteral("pause"),      QStringLiteral("next"),
                                   QStringLiteral("previous"), QStringLiteral("status"),   QStringLiteral("play_track"),
                                   QStringLiteral("volume_up"), QStringLiteral("volume_down")};
    // Refusing unknown actions before the bus is touched also lets the end of the function treat
    // whatever is left as a volume step. A new action needs an entry here and a branch below.
    if (!known.contains(action))
        return Answer::ok(QStringLiteral("Ação music não reconhecida: ") + action);

    if (action == u"play_track") {
        if (!query || query->isEmpty())
            return Answer::ok(QStringLiteral("Erro: query é obrigatório"));
        if (!spotify)
            return Answer::unavailable(QStringLiteral("control_music (play_track fora do Spotify)"));
        const QString address = QStringLiteral("spotify:search:") + percentEncodedQuery(*query);
        // A running Spotify gets the search address directly over D-Bus. Otherwise xdg-open hands
        // it to whatever handles the "spotify:" scheme, which is why this branch comes before the
        // check that a player is running.
        if (const auto service = playerService(true)) {
            QDBusInterface player(*service, kMprisPath, kPlayer, QDBusConnection::sessionBus());
            player.setTimeout(kDBusTimeoutMs);
            const QDBusMessage reply = player.call(QStringLiteral("OpenUri"), address);
            if (reply.type() == QDBusMessage::ErrorMessage)
                return Answer::ok(reply.errorMessage());
        } else if (!openWithDefaultApplication(address)) {
            return Answer::ok(QStringLiteral("Erro: não foi possível abrir ") + address);
        }
        // Confirms that the search was handed over, not that a track is playing.
        return Answer::ok(QStringLiteral("Buscando no Spotify: ") + *query);
    }

    const auto service = playerService(spotify);
    if (!service)
        return Answer::ok(spotify ? QStringLiteral("Erro: o Spotify não está em execução.")
                                  : QStringLiteral("Erro: nenhum player de música (MPRIS) está em execução."));

    // Sends a player method that takes no arguments and answers with `done` unless the reply is an
    // error. `done` is decoded as UTF-8 because the texts hold emoji and accents; method names are
    // plain ASCII.
    auto command = [&](const char *method, const char *done) {
        QDBusInterface player(*service, kMprisPath, kPlayer, QDBusConnection::sessionBus());
        player.setTimeout(kDBusTimeoutMs);
        const QDBusMessage reply = player.call(QString::fromLatin1(method));
        if (reply.type() == QDBusMessage::ErrorMessage)
            return Answer::ok(reply.errorMessage());
        return Answer::ok(QString::fromUtf8(done));
    };
    if (action == u"play")
        return command("Play", "▶️ Reproduzindo");
    if (action == u"pause")
        return command("Pause", "⏸️ Pausado");
    if (action == u"next")
        return command("Next", "⏭️ Próxima faixa");
    if (action == u"previous")
        return command("Previous", "⏮️ Faixa anterior");

    // Has to start empty: property() writes to it on failure alone, and the tests below take any
    // text in it as a failed read.
    QString error;
    if (action == u"status") {
        const QString state = property(*service, QStringLiteral("PlaybackStatus"), &error).toString();
        if (!error.isEmpty())
            return Answer::ok(error);
        // Paused and stopped get the same answer; track details are given for "Playing" alone.
        if (state != u"Playing")
            return Answer::ok(spotify ? QStringLiteral("⏹️ Nenhuma música tocando no Spotify")
                                      : QStringLiteral("⏹️ Nenhuma música tocando"));
        // Keys that the player leaves out of its metadata become empty text or 0, so the answer
        // keeps its shape.
        const QVariantMap meta = asMap(property(*service, QStringLiteral("Metadata"), &error));
        // MPRIS gives position and length in microseconds: 83,500,000 is divided by 1e6 to 83.5
        // and shown as 84 s.
        const qint64 position = property(*service, QStringLiteral("Position"), nullptr).toLongLong();
        const qint64 length = meta.value(QStringLiteral("mpris:length")).toLongLong();
        return Answer::ok(QStringLiteral("▶️ ") + meta.value(QStringLiteral("xesam:title")).toString() + QStringLiteral(" - ")
                          + asStringList(meta.value(QStringLiteral("xesam:artist"))).join(QStringLiteral(", "))
                          + QStringLiteral("\nÁlbum: ") + meta.value(QStringLiteral("xesam:album")).toString()
                          + QStringLiteral("\nPosição: ") + QString::number(std::llround(position / 1e6))
                          + QStringLiteral("s / ") + QString::number(std::llround(length / 1e6)) + u's');
    }

    // volume_up / volume_down: MPRIS volume runs from 0 to 1; steps of 10 on 0..100.
    const double volume = property(*service, QStringLiteral("Volume"), &error).toDouble();
    if (!error.isEmpty())
        return Answer::ok(error);
    const bool up = action == u"volume_up";
    // The clamp keeps a step inside the scale: 0.95 going up gives 1.0, not 1.05, and 0.05 going
    // down gives 0.
    const double next = std::clamp(volume + (up ? 0.1 : -0.1), 0.0, 1.0);
    QDBusInterface props(*service, kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QDBusConnection::sessionBus());
    props.setTimeout(kDBusTimeoutMs);
    // Set expects its value as a D-Bus variant. The QDBusVariant wrapper provides that; a bare
    // double would be sent as type "d" and not match the signature.
    const QDBusMessage reply =
        props.call(QStringLiteral("Set"), kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(next)));
    if (reply.type() == QDBusMessage::ErrorMessage)
        return Answer::ok(reply.errorMessage());
    // Read back from the player, which may round or limit what it was sent, so the percentage
    // shown is the player's own: 0.43 becomes 43.
    const double now = property(*service, QStringLiteral("Volume"), nullptr).toDouble();
    return Answer::ok((up ? QStringLiteral("🔊 Volume: ") : QStringLiteral("🔉 Volume: "))
                      + QString::number(std::lround(now * 100)));
}

// Actions that carry an address or a query go to the desktop's default browser; the others work on
// the application's own panes and need the GUI thread. The last parameter is not used.
Answer browserControl(Context &c, const QString &action, const std::optional<QString> &url,
                      const std::optional<QString> &query, const std::optional<QString> &tabIndex, const QString &)
{
    // The one way to the default browser for the three actions below, so each address passes the
    // web check before xdg-open is started. `done` is returned once the start has succeeded.
    auto open = [](const QString &address, const QString &done) {
        if (!isWebAddress(address))
            return Answer::ok(QStringLiteral("Erro: só endereços http(s) são abertos no navegador: ") + address);
        if (!openWithDefaultApplication(address))
            return Answer::ok(QStringLiteral("Erro: não foi possível abrir o navegador padrão (xdg-open)."));
        return Answer::ok(done);
    };
    if (action == u"open_url") {
        if (!url || url->isEmpty())
            return Answer::ok(QStringLiteral("Erro: url é obrigatório"));
        return open(*url, QStringLiteral("URL aberta no navegador padrão: ") + *url);
    }
    if (action == u"new_tab") {
        // A new tab without an address cannot be asked for through xdg-open, which needs something
        // to open; it is answered as unavailable rather than as a missing argument.
        if (!url || url->isEmpty())
            return Answer::unavailable(QStringLiteral("browser_control (new_tab sem url)"),
                                       QStringLiteral("o navegador padrão só recebe endereços"));
        return open(*url, QStringLiteral("Nova aba aberta no navegador padrão"));
    }
    if (action == u"search") {
        if (!query || query->isEmpty())
            return Answer::ok(QStringLiteral("Erro: query é obrigatório"));
        return open(QStringLiteral("https://www.google.com/search?q=") + percentEncodedQuery(*query),
                    QStringLiteral("Buscando: ") + *query);
    }
    static const QStringList paneActions{QStringLiteral("list_tabs"), QStringLiteral("current_url"),
                                         QStringLiteral("current_title"), QStringLiteral("close_tab"),
                                         QStringLiteral("reload")};
    // Checked before the panes are looked up, so an unknown action is named as such even when
    // there are no panes. It also leaves "close_tab" as the one case for the final else below.
    if (!paneActions.contains(action))
        return Answer::ok(QStringLiteral("Ação browser não reconhecida: ") + action);

    // The tabs here are the application's own browser panes; the desktop's browser
    // cannot be asked for its tabs.
    BrowserPaneControl *panes = c.environment.browserPanes;
    if (!panes)
        return Answer::ok(QStringLiteral("Erro: o navegador do OrvOperator não está disponível nesta execução."));
    const QString noPage = QStringLiteral("Erro: nenhuma página aberta no navegador do OrvOperator.");
    // Tabs count from 1 for the user. No index, or text that does not parse as an integer, means
    // the first tab. "close_tab" alone uses the number.
    const qint64 number = tabIndex ? ToolArguments::parseInteger(*tabIndex).value_or(1) : 1;
    // Stands as the answer when the work below does not get to run.
    QString answer = QStringLiteral("Cancelado pelo usuário");
    // The function captures locals by reference and writes `answer`, so it must not run after
    // browserControl has returned.
    runOnGuiThread(
        [&] {
            // One snapshot, taken on the GUI thread, serves the whole action, so the range check
            // and the count in the message agree. The name hides the address-opening lambda above.
            const QList<BrowserPaneControl::Pane> open = panes->panes();
            if (action == u"list_tabs") {
                answer.clear();
                // Numbered from 1, the same numbers that "close_tab" takes.
                for (qsizetype i = 0; i < open.size(); ++i)
                    answer += QString::number(i + 1) + QStringLiteral(". ") + open.at(i).title + QStringLiteral("\n   ")
                        + open.at(i).url + u'\n';
                if (answer.isEmpty())
                    answer = QStringLiteral("Nenhuma aba aberta.");
            } else if (action == u"current_url" || action == u"current_title") {
                // The "current" page is the first pane; reload uses index 0 in the same way, and
                // neither looks at the tab index.
                answer = open.isEmpty() ? noPage : action == u"current_url" ? open.first().url : open.first().title;
            } else if (action == u"reload") {
                answer = panes->reload(0) ? QStringLiteral("Página recarregada no navegador do OrvOperator") : noPage;
            } else {
                const QString n = QString::number(number);
                // The range is tested on the 64-bit number before it is narrowed to int, so a huge
                // index cannot wrap into a valid one. close() counts from 0: tab 3 is index 2, and
                // with two panes open tab 3 gives the error below.
                if (number >= 1 && number <= open.size() && panes->close(int(number - 1)))
                    answer = QStringLiteral("Aba ") + n + QStringLiteral(" fechada no navegador do OrvOperator");
                else
                    answer = QStringLiteral("Erro: não há aba ") + n + QStringLiteral(" no navegador do OrvOperator (")
                        + QString::number(open.size()) + QStringLiteral(" aberta(s)).");
            }
        },
        c.cancel);
    return Answer::ok(answer);
}

} // namespace orv::NativeTools
