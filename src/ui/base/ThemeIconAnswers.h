#pragma once
// Which of the symbols' names the icon theme has, kept between runs: looking every name up
// (some 700; under a plain theme nearly all miss, and a miss walks the theme's folders)
// took 6-20 ms of a thread the first window waits for, at every start. The answers hold
// for the same names, Qt, theme settings and search paths while the folders, indexes and
// caches of the theme, its fallback and hicolor are unchanged; installing or updating an
// icon theme changes one of them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::ThemeIconAnswers {

struct Setup {
    QString themeName;
    QString fallbackThemeName;
    QStringList searchPaths;
};

// What the answers depend on: the setup, the names asked, Qt's version, and the time of
// change of each theme folder, index and cache in the search paths.
QByteArray stamp(const Setup &setup, const QStringList &names);
// The file's bytes: the stamp and the names the theme has.
QByteArray encode(const QByteArray &stamp, const QStringList &found);
// The names the theme has, when `bytes` is a whole file made with this stamp; none for
// anything else (another stamp, a cut or foreign file).
std::optional<QStringList> decode(const QByteArray &bytes, const QByteArray &stamp);

} // namespace orv::ThemeIconAnswers
