#include "ui/shell/QtTranslations.h"

#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace orv::QtTranslations {

QLocale interfaceLocale(const QLocale &user)
{
    if (user.language() == QLocale::Portuguese)
        return user;
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

QTranslator *install(QCoreApplication &app, const QLocale &user, const QString &folder)
{
    const QLocale locale = interfaceLocale(user);
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto *translator = new QTranslator(&app);
    // qtbase holds the dialogs' texts; the older all-in-one "qt" catalogue covers the
    // variants that have no qtbase file of their own (pt_PT).
    for (const QString &catalogue : {QStringLiteral("qtbase"), QStringLiteral("qt")}) {
        if (translator->load(locale, catalogue, QStringLiteral("_"), from)) {
            QCoreApplication::installTranslator(translator);
            return translator;
        }
    }
    delete translator;
    qCWarning(OrvLog::general, "No Qt translations for %s in %s: Qt's dialogs stay in English",
              qUtf8Printable(locale.name()), qUtf8Printable(from));
    return nullptr;
}

} // namespace orv::QtTranslations
