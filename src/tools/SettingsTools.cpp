// manage_defaults over the desktop's preferences: a GSettings schema
// ("org.gnome.desktop.interface") through gsettings, or a dconf path
// ("/org/gnome/desktop/interface/") through dconf.
#include "tools/NativeTools.h"

#include <QStandardPaths>

namespace orv::NativeTools {

namespace {

namespace Arg = ToolArguments;

// A GVariant text string: the value exactly, whatever it holds.
QString variantString(const QString &value)
{
    QString out = QStringLiteral("'");
    for (const QChar ch : value) {
        if (ch == u'\\' || ch == u'\'')
            out += u'\\';
        if (ch == u'\n')
            out += QStringLiteral("\\n");
        else
            out += ch;
    }
    return out + u'\'';
}

// The value in GVariant text after `value_type`. A schema knows its keys' types, so
// there an untyped value goes as written (gsettings reads a text key's plain words as
// text); a dconf path has no schema and takes it as text.
QString variantText(const QString &value, const std::optional<QString> &valueType, bool schemaTyped)
{
    const QString type = valueType.value_or(QString());
    if (type == u"int")
        return value.trimmed();
    if (type == u"float") {
        const QString number = value.trimmed();
        // An integer literal would be stored as an integer where no schema says otherwise.
        if (!schemaTyped && Arg::parseInteger(number))
            return number + QStringLiteral(".0");
        return number;
    }
    if (type == u"bool") {
        const QString word = value.trimmed().toLower();
        if (word == u"true" || word == u"yes" || word == u"1")
            return QStringLiteral("true");
        if (word == u"false" || word == u"no" || word == u"0")
            return QStringLiteral("false");
        return value;
    }
    if (type == u"string" || !schemaTyped)
        return variantString(value);
    return value;
}

} // namespace

Answer manageDefaults(Context &c, const QString &action, const QString &domain, const std::optional<QString> &key,
                      const std::optional<QString> &value, const std::optional<QString> &valueType)
{
    if (action != u"read" && action != u"write")
        return Answer::ok(QStringLiteral("Ação defaults não reconhecida: ") + action);
    const bool hasKey = key && !key->isEmpty();
    if (action == u"write" && !hasKey)
        return Answer::ok(QStringLiteral("Erro: key é obrigatória para write"));
    if (action == u"write" && !value)
        return Answer::ok(QStringLiteral("Erro: value é obrigatório para write"));

    const bool dconfPath = domain.startsWith(u'/');
    if (QStandardPaths::findExecutable(dconfPath ? QStringLiteral("dconf") : QStringLiteral("gsettings")).isEmpty())
        return Answer::missingService(QStringLiteral("manage_defaults"),
                                      dconfPath ? QStringLiteral("o programa dconf (pacote dconf-cli) não está instalado")
                                                : QStringLiteral("o programa gsettings (pacote libglib2.0-bin) não está "
                                                                 "instalado"));
    const QString done = QStringLiteral(" 2>&1 && echo 'Preferência definida com sucesso'");

    if (dconfPath) {
        const QString folder = domain.endsWith(u'/') ? domain : domain + u'/';
        if (action == u"read" && !hasKey) {
            const QString dump = c.shell(QStringLiteral("dconf dump ") + Arg::shellQuoted(folder) + QStringLiteral(" 2>&1 | head -50"));
            return Answer::ok(dump.isEmpty() ? QStringLiteral("Nenhuma chave definida em ") + folder : dump);
        }
        const QString path = folder + *key;
        if (action == u"read") {
            const QString read = c.shell(QStringLiteral("dconf read ") + Arg::shellQuoted(path) + QStringLiteral(" 2>&1"));
            return Answer::ok(read.isEmpty() ? QStringLiteral("Chave sem valor definido: ") + path : read);
        }
        return Answer::ok(c.shell(QStringLiteral("dconf write ") + Arg::shellQuoted(path) + u' '
                                  + Arg::shellQuoted(variantText(*value, valueType, false)) + done));
    }

    const QString schema = Arg::shellQuoted(domain);
    if (action == u"read" && !hasKey)
        return Answer::ok(c.shell(QStringLiteral("gsettings list-recursively ") + schema + QStringLiteral(" 2>&1 | head -50")));
    if (action == u"read")
        return Answer::ok(c.shell(QStringLiteral("gsettings get ") + schema + u' ' + Arg::shellQuoted(*key)
                                  + QStringLiteral(" 2>&1")));
    return Answer::ok(c.shell(QStringLiteral("gsettings set ") + schema + u' ' + Arg::shellQuoted(*key) + u' '
                              + Arg::shellQuoted(variantText(*value, valueType, true)) + done));
}

} // namespace orv::NativeTools
