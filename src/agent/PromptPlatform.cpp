/*
 * Collects what the prompt texts say about this machine and writes it into them. current() detects
 * the package manager and the desktop, the small methods turn those two facts into commands and
 * phrases, and apply() puts the facts into a text that carries markers.
 */
#include "agent/PromptPlatform.h"

#include "platform/SystemFacts.h"

#include <QRegularExpression>

namespace orv {

using namespace Qt::StringLiterals;

const PromptPlatform &PromptPlatform::current()
{
    // Built on the first call and then shared. The language makes this initialisation thread-safe,
    // and a later change of the environment variable is not noticed.
    static const PromptPlatform platform = [] {
        PromptPlatform p;
        // Name and prefix are replaced together so that they describe the same program. When
        // nothing is found, both keep their apt defaults.
        if (const std::optional<SystemFacts::PackageManager> pm = SystemFacts::packageManager()) {
            p.packageManager = pm->name;
            p.installPrefix = pm->installPrefix;
        }
        p.desktop = desktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
        return p;
    }();
    return platform;
}

PromptPlatform::Desktop PromptPlatform::desktopFrom(const QString &xdgCurrentDesktop)
{
    // A colon-separated list such as "ubuntu:GNOME"; the first known name decides.
    for (const QString &name : xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts)) {
        // Unknown names are skipped, not treated as a decision: "foo:KDE" still gives kde.
        const QString lower = name.trimmed().toLower();
        if (lower == u"gnome" || lower == u"ubuntu" || lower == u"unity" || lower == u"pop")
            return Desktop::gnome;
        if (lower == u"kde")
            return Desktop::kde;
    }
    // An unset variable falls back to gnome, while a list with no known name, such as "XFCE",
    // gives other.
    return xdgCurrentDesktop.trimmed().isEmpty() ? Desktop::gnome : Desktop::other;
}

QString PromptPlatform::install(const QString &package) const
{
    return installPrefix + u' ' + package;
}

QString PromptPlatform::ollamaInstall() const
{
    if (packageManager == u"brew")
        return install(u"ollama"_s);
    // Saved first so that the preview shows what runs, and nothing is piped into a shell.
    return u"curl -fsSL https://ollama.com/install.sh -o /tmp/orv_ollama_install.sh && sh /tmp/orv_ollama_install.sh"_s;
}

QString PromptPlatform::wallpaperCommand(const QString &pngPath) const
{
    switch (desktop) {
    case Desktop::kde:
        return u"plasma-apply-wallpaperimage "_s + pngPath;
    case Desktop::gnome:
    case Desktop::other:
        break;
    }
    const QString uri = u"\"file://"_s + pngPath + u'"';
    return u"gsettings set org.gnome.desktop.background picture-uri "_s + uri +
           u" && gsettings set org.gnome.desktop.background picture-uri-dark "_s + uri;
}

QString PromptPlatform::wallpaperPitfall() const
{
    switch (desktop) {
    case Desktop::kde:
        return u"Sem plasma-apply-wallpaperimage o Plasma ignora o arquivo"_s;
    case Desktop::gnome:
    case Desktop::other:
        break;
    }
    return u"Sem picture-uri-dark o GNOME no tema escuro ignora o arquivo"_s;
}

QString PromptPlatform::wallpaperTool() const
{
    return desktop == Desktop::kde ? u"plasma-apply-wallpaperimage"_s : u"gsettings picture-uri e picture-uri-dark"_s;
}

QString PromptPlatform::apply(const QString &text) const
{
    static const QRegularExpression installMarker(u"\\{install:([^}]*)\\}"_s);
    QString out = text;
    // The plain markers go first, so one nested in an install marker works:
    // "{install:{packageManager}}" becomes "{install:apt}" before the scan below.
    out.replace(u"{MACHINE}"_s, machine.toUpper());
    out.replace(u"{machine}"_s, machine);
    out.replace(u"{packageManager}"_s, packageManager);
    out.replace(u"{ollamaInstall}"_s, ollamaInstall());
    // The result grows apart from the scanned text, so match offsets stay valid and inserted
    // commands are not scanned again. In "use {install:jq}." the match spans 4 to 16: "use " is
    // copied, the command follows, and the final "." is taken from offset 16.
    QString result;
    qsizetype last = 0;
    for (auto it = installMarker.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(out).mid(last, m.capturedStart() - last);
        result += install(m.captured(1));
        last = m.capturedEnd();
    }
    // Copies the tail after the last marker, or the whole text when there was none.
    result += QStringView(out).mid(last);
    return result;
}

} // namespace orv
