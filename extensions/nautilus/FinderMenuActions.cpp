/*
 * Describes the menu entries and builds what each one needs: its texts and icon from one table,
 * and its address or clipboard text from the chosen targets. forKind picks the entries for a
 * place, url turns an entry and a target into an address through the address helper, and
 * copiedText serves the one action that has no address. All of it is plain computation: nothing is
 * opened, copied to a clipboard or remembered here.
 */
#include "FinderMenuActions.h"

#include <utility>

namespace orv::finder::MenuActions {

namespace {

struct Row {
    MenuAction action;
    std::string_view raw;
    std::string_view title;
    std::string_view icon; // freedesktop icon names
};

// row() indexes this table by the enum's value, so the rows must stay in the order of MenuAction,
// with one row for each action.
constexpr Row kRows[] = {
    {MenuAction::openTerminal, "openTerminal", "Abrir terminal aqui", "utilities-terminal"},
    {MenuAction::openExplorer, "openExplorer", "Abrir no explorador do OrvaneTerm", "folder"},
    {MenuAction::openGit, "openGit", "Abrir aba Git", "vcs-normal"},
    {MenuAction::openEditor, "openEditor", "Abrir no editor do OrvaneTerm", "text-x-generic"},
    {MenuAction::askAgent, "askAgent", "Perguntar ao agente sobre isto", "starred"},
    {MenuAction::copyPath, "copyPath", "Copiar caminho", "edit-copy"},
};

const Row &row(MenuAction action)
{
    return kRows[std::size_t(action)];
}

std::string parentOf(const std::string &path)
{
    // "/home/a/b.txt" gives "/home/a" and "/b.txt" gives "/", where cutting at the slash would
    // leave an empty path. A path without a slash comes back unchanged.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lastComponent(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string address(std::string_view host, std::initializer_list<std::pair<std::string_view, std::string>> items)
{
    std::string out = "orvaneterm://";
    out += host;
    // The first item follows '?', later ones '&'. Names and values are encoded, so a '&' or '='
    // inside a path cannot split the query; the host is added as it is.
    char separator = '?';
    for (const auto &[name, value] : items) {
        out += separator;
        out += encodeQueryComponent(name);
        out += '=';
        out += encodeQueryComponent(value);
        separator = '&';
    }
    return out;
}

} // namespace

std::string_view rawName(MenuAction action)
{
    return row(action).raw;
}

std::string_view title(MenuAction action)
{
    return row(action).title;
}

std::string_view iconName(MenuAction action)
{
    return row(action).icon;
}

std::vector<MenuAction> forKind(MenuKind kind)
{
    using A = MenuAction;
    switch (kind) {
    case MenuKind::selectedItems:
        return {A::openTerminal, A::openExplorer, A::openEditor, A::openGit, A::askAgent, A::copyPath};
    case MenuKind::folderBackground:
        // openEditor is left out because, for a directory, its address is the same as
        // openExplorer's.
        return {A::openTerminal, A::openExplorer, A::openGit, A::askAgent, A::copyPath};
    }
    return {};
}

std::optional<std::string> branchLine(const std::optional<std::string> &branch)
{
    if (!branch || branch->empty())
        return std::nullopt;
    return "Branch: " + *branch;
}

std::optional<std::string> url(MenuAction action, const MenuTarget &target)
{
    const std::string &path = target.path;
    // Terminal, explorer and Git need a directory, so a file stands for the folder that holds it:
    // "/p/a.txt" becomes "/p".
    const std::string folder = target.isDirectory ? path : parentOf(path);
    switch (action) {
    case MenuAction::openTerminal:
        return address("open", {{"path", folder}, {"newTab", "true"}});
    case MenuAction::openExplorer:
        return address("newTab", {{"type", "explorer"}, {"path", folder}});
    case MenuAction::openGit:
        return address("newTab", {{"type", "git"}, {"path", folder}});
    case MenuAction::openEditor:
        if (target.isDirectory)
            return address("newTab", {{"type", "explorer"}, {"path", path}});
        return address("editor", {{"path", path}});
    case MenuAction::askAgent: {
        // The prompt shows only the last name; the full path travels in its own query item.
        const std::string name = lastComponent(path);
        const std::string prompt = target.isDirectory
                                       ? "Analise a pasta " + name + " e me diga o que ela contém."
                                       : "Analise o arquivo " + name + " e me explique o que ele faz.";
        return address("agent", {{"prompt", prompt}, {"path", path}});
    }
    // Copying needs no address; copiedText supplies the text.
    case MenuAction::copyPath:
        break;
    }
    return std::nullopt;
}

std::string copiedText(const std::vector<MenuTarget> &targets)
{
    std::string text;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i)
            text += '\n';
        text += targets[i].path;
    }
    return text;
}

std::string encodeQueryComponent(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Bytes from 0x80 up may be negative as char, and the shift below would then index outside
        // the hex table. Each byte of a UTF-8 character is encoded by itself: "ã" becomes
        // "%C3%A3".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

} // namespace orv::finder::MenuActions
