#pragma once
// Qt's own texts (the buttons and labels of its file, colour and message dialogs, the
// context menu of a text field) in the language of the interface, which is Brazilian
// Portuguese: a user whose desktop speaks Portuguese gets that variant, everyone else
// Brazilian Portuguese, so that no English shows beside the application's own texts.
// The catalogues are Qt's (Debian's qt6-translations-l10n). GUI thread, at start-up.
#include <QLocale>
#include <QString>

class QCoreApplication;
class QTranslator;

namespace orv::QtTranslations {

// The locale whose catalogue Qt's texts come from, for a desktop in `user`.
QLocale interfaceLocale(const QLocale &user);

// Loads and installs the catalogue for `user` from `folder` (Qt's translations folder
// when empty). Returns the installed translator, owned by `app`; none when there was
// no catalogue to load, which is logged, and Qt's texts then stay in English.
QTranslator *install(QCoreApplication &app, const QLocale &user = QLocale::system(), const QString &folder = {});

} // namespace orv::QtTranslations
