#pragma once
// The one builder of the environment that the application's own child programs get
// (probes, converters, ffmpeg, the Whisper runtime, the WhatsApp bridge, the
// installers): only what a program needs to find itself, its files and the user's
// language, copied from the application's environment. The rest of that environment
// (API keys, tokens, cloud credentials) reaches no such child. The user's shell, the
// user's own commands and the MCP servers are the user's tools: they keep the user's
// environment and are not built here. Pure; any thread.
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>

namespace orv::ChildEnvironment {

// PATH, HOME, USER, LOGNAME, SHELL, TMPDIR, LANG, LANGUAGE, every LC_*, the XDG base
// folders and XDG_RUNTIME_DIR. A name ending in '*' stands for every name it begins.
QStringList baseNames();

// Extras a caller hands on by name, for the programs that need them:
// the display, for programs that draw or grab the screen;
QStringList displayNames();
// the sound server, for programs that record or list audio devices;
QStringList soundNames();
// the desktop session, for programs that ask the desktop (its default applications);
QStringList desktopNames();
// proxies and extra certificate authorities, for programs that download.
QStringList networkNames();

// The opt-outs of telemetry and update checks that probes of installed tools run with,
// so that asking a tool its version never reaches the network.
QList<std::pair<QString, QString>> quietToolSettings();

// The variables of `from` named by baseNames() or `extraNames`, and nothing else;
// HOME and PATH get the usual values when `from` has none.
QProcessEnvironment minimal(const QProcessEnvironment &from, const QStringList &extraNames = {});
// Over the application's own environment.
QProcessEnvironment minimal(const QStringList &extraNames = {});

} // namespace orv::ChildEnvironment
