#pragma once
// The facts about this machine that the prompt texts state: what the machine is, how a
// program is installed here and how the desktop background is set. The texts were
// written with another system's facts; these give this machine's own, so that the
// commands the model writes run here. Every other word of the texts stays as written.
//
// A plain value. current() reads the platform layer and the environment once; tests
// build their own.
#include <QString>

namespace orv {

struct PromptPlatform {
    enum class Desktop { gnome, kde, other };

    QString machine = QStringLiteral("Linux");        // the machine as the texts name it ("este Linux")
    QString packageManager = QStringLiteral("apt");   // the program named in install advice
    QString installPrefix = QStringLiteral("sudo apt-get install -y");
    Desktop desktop = Desktop::gnome;

    // This machine: the package manager the platform layer finds (apt when none is
    // found, the system this application is made for) and the desktop of
    // XDG_CURRENT_DESKTOP.
    static const PromptPlatform &current();
    static Desktop desktopFrom(const QString &xdgCurrentDesktop);

    // "sudo apt-get install -y <package>".
    QString install(const QString &package) const;
    // How Ollama itself is installed here: its own install script, saved and then run,
    // unless the package manager is Homebrew.
    QString ollamaInstall() const;
    // The command that makes `pngPath` the background of every desktop, and what
    // happens without its second half.
    QString wallpaperCommand(const QString &pngPath) const;
    QString wallpaperPitfall() const;
    // What sets the background here, as an example names it.
    QString wallpaperTool() const;

    // `text` with its fact markers replaced: {machine}, {MACHINE} (upper case),
    // {packageManager}, {install:<package>} and {ollamaInstall}.
    QString apply(const QString &text) const;

    bool operator==(const PromptPlatform &) const = default;
};

} // namespace orv
