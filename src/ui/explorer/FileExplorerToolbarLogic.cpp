/*
 * Turns the toolbar's flags, counts and package manager into the Portuguese texts, symbol names
 * and script commands it shows. The functions keep no changing state and call nothing on the pane,
 * so a caller asks again whenever a flag, the sort order or the folder changes.
 */
#include "ui/explorer/FileExplorerToolbarLogic.h"

namespace orv::FileExplorerToolbarLogic {

QString gitHelp(bool isGitRepository)
{
    return isGitRepository ? QStringLiteral("Abrir em Git (repositório detectado)") : QStringLiteral("Abrir em Git");
}

QString hiddenHelp(bool showHidden)
{
    // Names what a click will do, not the present state: with hidden files showing, the text
    // offers to hide them, and hiddenSymbol gives the struck-out eye to match.
    return showHidden ? QStringLiteral("Ocultar arquivos ocultos") : QStringLiteral("Mostrar arquivos ocultos");
}

QString hiddenSymbol(bool showHidden)
{
    return showHidden ? QStringLiteral("eye.slash") : QStringLiteral("eye");
}

QString searchSymbol(bool isSearching)
{
    return isSearching ? QStringLiteral("magnifyingglass.circle.fill") : QStringLiteral("magnifyingglass");
}

QString selectedCountText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" selecionado(s)");
}

QString scriptsHelp(NodePackageManager manager)
{
    return QStringLiteral("Rodar script do package.json (") + toRaw(manager) + u')';
}

QList<SortEntry> sortEntries(FileSortField current, FileSortOrder order)
{
    // Built once, on the first call; the order here is the order of the returned entries.
    static const QList<std::pair<FileSortField, QString>> fields{
        {FileSortField::name, QStringLiteral("Nome")},         {FileSortField::size, QStringLiteral("Tamanho")},
        {FileSortField::modified, QStringLiteral("Modificado")}, {FileSortField::created, QStringLiteral("Criado")},
        {FileSortField::type, QStringLiteral("Tipo")}};
    QList<SortEntry> entries;
    for (const auto &[field, title] : fields) {
        QString chevron;
        // With size as the current field and descending order, "Tamanho" gets "chevron.down" and
        // the other four keep an empty chevron.
        if (field == current)
            chevron = order == FileSortOrder::ascending ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
        entries.append({field, title, chevron});
    }
    return entries;
}

QString scriptCommandLine(NodePackageManager manager, const QString &scriptName, ShellFlavor flavor)
{
    return runPrefix(manager) + u' ' + ShellWords::quoted(scriptName, flavor);
}

QString scriptTitle(const QString &scriptName, bool background)
{
    return (background ? QStringLiteral("◷ ") : QStringLiteral("▶ ")) + scriptName;
}

} // namespace orv::FileExplorerToolbarLogic
