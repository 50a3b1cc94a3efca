// The file manager's side of OrvaneTerm: git badges as emblems on the files that the
// application's status snapshot lists, and an "OrvaneTerm" submenu whose entries open the
// application through its "orvaneterm://" addresses or copy paths. It reads the snapshot
// and the user's clipboard, and writes only its emblem pictures into the icon theme.
#include "FinderBadges.h"
#include "FinderMenuActions.h"
#include "FinderSnapshotReader.h"
#include "platform/GroupContainerPath.h"

// The module entry points are declared without C linkage for C++ readers.
extern "C" {
#include <nautilus-extension.h>
}

#include <dlfcn.h>
#include <glib/gstdio.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace orv::finder;

// Holds no fields of its own: what the callbacks share lives in the file-level variables below.
// GObject needs the parent to be the first member of both structs.
struct ProviderInstance {
    GObject parent;
};
struct ProviderClass {
    GObjectClass parent;
};

// Stays 0 until nautilus_module_initialize registers the type; nautilus_module_list_types then
// hands it to the file manager.
GType providerType = 0;
// Null before nautilus_module_initialize and again after nautilus_module_shutdown, which is why
// the callbacks test it before use.
std::unique_ptr<SnapshotReader> reader;
// Stays null when there is no group folder or the watch could not be set up, so shutdown tests it.
GFileMonitor *monitor = nullptr;
// Files that were asked about, so a new snapshot can have them asked again.
std::unordered_set<NautilusFileInfo *> seenFiles;

// Runs as a weak-reference notification while the object is being disposed of, so the pointer
// serves only as a key to erase and is not dereferenced. Without it seenFiles would keep pointers
// to files that are gone.
void forgetFile(gpointer, GObject *gone)
{
    seenFiles.erase(reinterpret_cast<NautilusFileInfo *>(gone));
}

// None when the location has no local path, as with some remote folders. Both the GFile and the
// path string belong to the caller, so each is released here once used.
std::optional<std::string> localPath(NautilusFileInfo *file)
{
    GFile *location = nautilus_file_info_get_location(file);
    if (!location)
        return std::nullopt;
    char *path = g_file_get_path(location);
    g_object_unref(location);
    if (!path)
        return std::nullopt;
    std::string result(path);
    g_free(path);
    return result;
}

// Answers at once from the snapshot in memory and so never fills the operation handle. Having no
// emblem to add is also a complete answer.
NautilusOperationResult updateFileInfo(NautilusInfoProvider *, NautilusFileInfo *file, GClosure *,
                                       NautilusOperationHandle **)
{
    if (!reader)
        return NAUTILUS_OPERATION_COMPLETE;
    // The insert succeeds only the first time, so each file gets one weak reference, matching the
    // single unref at shutdown. This comes before the badge check so that files seen while badges
    // are off are asked again when a snapshot turns them on.
    if (seenFiles.insert(file).second)
        g_object_weak_ref(G_OBJECT(file), forgetFile, nullptr);
    if (!reader->badgesEnabled())
        return NAUTILUS_OPERATION_COMPLETE;
    const std::optional<std::string> path = localPath(file);
    if (!path)
        return NAUTILUS_OPERATION_COMPLETE;
    const std::optional<FileState> state = reader->stateFor(*path);
    if (!state)
        return NAUTILUS_OPERATION_COMPLETE;
    if (const std::optional<std::string> emblem = Badges::emblemFor(*state))
        nautilus_file_info_add_emblem(file, emblem->c_str());
    return NAUTILUS_OPERATION_COMPLETE;
}

// Nothing to cancel, since updateFileInfo finishes before it returns; the interface still gets a
// function to call.
void cancelUpdate(NautilusInfoProvider *, NautilusOperationHandle *) {}

// GTK is already loaded in the file manager; asked at run time so the module links no GTK.
void copyToClipboard(const std::string &text)
{
    using GetDefault = void *(*)();
    using GetClipboard = void *(*)(void *);
    using SetText = void (*)(void *, const char *);
    // RTLD_DEFAULT searches what the process has already loaded. gdk_display_get_clipboard belongs
    // to GTK 4, so under an older GTK the lookup gives null and the copy does nothing.
    const auto getDefault = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    const auto getClipboard = reinterpret_cast<GetClipboard>(dlsym(RTLD_DEFAULT, "gdk_display_get_clipboard"));
    const auto setText = reinterpret_cast<SetText>(dlsym(RTLD_DEFAULT, "gdk_clipboard_set_text"));
    if (!getDefault || !getClipboard || !setText)
        return;
    if (void *display = getDefault())
        setText(getClipboard(display), text.c_str());
}

// Works only from the data that menuFor attached to the item: the action's tag and the item's own
// copy of the targets.
void onActivate(NautilusMenuItem *item, gpointer)
{
    // The tag is the action plus one because a missing key reads as null, hence 0: action 0 is
    // stored as 1 and stays distinct from "no tag". The upper bound is copyPath, so an action
    // placed after it in MenuAction would be refused here.
    const int tag = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "orv-action"));
    const auto *targets = static_cast<std::vector<MenuTarget> *>(g_object_get_data(G_OBJECT(item), "orv-targets"));
    if (tag < 1 || tag > int(MenuAction::copyPath) + 1) {
        g_warning("Item de menu sem ação reconhecível");
        return;
    }
    if (!targets || targets->empty())
        return;
    const auto action = MenuAction(tag - 1);
    // Copying takes every target; the other actions build their address from the first one alone.
    if (action == MenuAction::copyPath) {
        copyToClipboard(MenuActions::copiedText(*targets));
        return;
    }
    const std::optional<std::string> url = MenuActions::url(action, targets->front());
    if (!url) {
        g_warning("Não foi possível montar a URL para %s", std::string(MenuActions::rawName(action)).c_str());
        return;
    }
    g_app_info_launch_default_for_uri(url->c_str(), nullptr, nullptr);
}

// Builds one top item with the actions in its submenu and gives the list, with the item's
// reference, to the caller. A null return is GLib's empty list, so without targets no menu
// appears.
GList *menuFor(MenuKind kind, const std::vector<MenuTarget> &targets)
{
    if (targets.empty())
        return nullptr;
    NautilusMenuItem *top = nautilus_menu_item_new("OrvaneTerm::menu", "OrvaneTerm", nullptr, "utilities-terminal");
    NautilusMenu *submenu = nautilus_menu_new();
    for (const MenuAction action : MenuActions::forKind(kind)) {
        const std::string name = "OrvaneTerm::" + std::string(MenuActions::rawName(action));
        NautilusMenuItem *item =
            nautilus_menu_item_new(name.c_str(), std::string(MenuActions::title(action)).c_str(), nullptr,
                                   std::string(MenuActions::iconName(action)).c_str());
        g_object_set_data(G_OBJECT(item), "orv-action", GINT_TO_POINTER(int(action) + 1));
        // Each item owns a copy because the menu outlives the caller's local vector. The callback
        // deletes the copy when the item is destroyed.
        g_object_set_data_full(G_OBJECT(item), "orv-targets", new std::vector<MenuTarget>(targets),
                               [](gpointer data) { delete static_cast<std::vector<MenuTarget> *>(data); });
        g_signal_connect(item, "activate", G_CALLBACK(onActivate), nullptr);
        nautilus_menu_append_item(submenu, item);
        // The submenu holds its own reference after the append, so the one from creation is
        // dropped here.
        g_object_unref(item);
    }
    if (reader) {
        // Looked up for the first target only, even when the selection spans several repositories.
        // The entry is insensitive and has no handler: it just shows text.
        if (const std::optional<std::string> line = MenuActions::branchLine(reader->branchForRootOf(targets.front().path))) {
            NautilusMenuItem *branch = nautilus_menu_item_new("OrvaneTerm::branch", line->c_str(), nullptr, nullptr);
            g_object_set(branch, "sensitive", FALSE, nullptr);
            nautilus_menu_append_item(submenu, branch);
            g_object_unref(branch);
        }
    }
    nautilus_menu_item_set_submenu(top, submenu);
    g_object_unref(submenu);
    return g_list_append(nullptr, top);
}

std::optional<MenuTarget> targetOf(NautilusFileInfo *file)
{
    std::optional<std::string> path = localPath(file);
    if (!path)
        return std::nullopt;
    return MenuTarget{std::move(*path), nautilus_file_info_is_directory(file) == TRUE};
}

// Files without a local path are left out: three selected files, one of them remote, give two
// targets. If none is left, menuFor returns no menu.
GList *fileItems(NautilusMenuProvider *, GList *files)
{
    std::vector<MenuTarget> targets;
    for (GList *it = files; it; it = it->next) {
        if (std::optional<MenuTarget> target = targetOf(NAUTILUS_FILE_INFO(it->data)))
            targets.push_back(std::move(*target));
    }
    return menuFor(MenuKind::selectedItems, targets);
}

GList *backgroundItems(NautilusMenuProvider *, NautilusFileInfo *folder)
{
    std::vector<MenuTarget> targets;
    if (std::optional<MenuTarget> target = targetOf(folder)) {
        // The background clicked on is a folder's, so the flag is set whatever the file
        // information says.
        target->isDirectory = true;
        targets.push_back(std::move(*target));
    }
    return menuFor(MenuKind::folderBackground, targets);
}

// GObject calls this with the interface's function table when the provider's class is set up;
// menuProviderInit does the same for the menus.
void infoProviderInit(gpointer iface, gpointer)
{
    auto *info = static_cast<NautilusInfoProviderInterface *>(iface);
    info->update_file_info = updateFileInfo;
    info->cancel_update = cancelUpdate;
}

void menuProviderInit(gpointer iface, gpointer)
{
    auto *menu = static_cast<NautilusMenuProviderInterface *>(iface);
    menu->get_file_items = fileItems;
    menu->get_background_items = backgroundItems;
}

void invalidateSeenFiles()
{
    // Walks a copy, since an updateFileInfo insert or a forgetFile erase during the walk could
    // break the set's iterators.
    const std::vector<NautilusFileInfo *> files(seenFiles.begin(), seenFiles.end());
    for (NautilusFileInfo *file : files)
        nautilus_file_info_invalidate_extension_info(file);
}

// Checks both names because a rename arrives as one event with the old name in `file` and the new
// one in `other`: a temporary file renamed onto the status file matches only through `other`.
// Emblems are asked for again only if reload() adopted a snapshot.
void onContainerChanged(GFileMonitor *, GFile *file, GFile *other, GFileMonitorEvent, gpointer)
{
    const auto names = [](GFile *f) {
        if (!f)
            return false;
        char *base = g_file_get_basename(f);
        const bool match = base && std::string(base) == orv::GroupContainerPath::kFinderStatusFile;
        g_free(base);
        return match;
    };
    if ((names(file) || names(other)) && reader && reader->reload())
        invalidateSeenFiles();
}

// The emblem pictures go where the icon theme finds them: the data folder's
// icons/hicolor/scalable/emblems (the data folder holds the group folder too).
void installEmblems(const std::string &container)
{
    // Goes up one level from the group folder: "/data/group" gives
    // "/data/icons/hicolor/scalable/emblems".
    const std::size_t slash = container.find_last_of('/');
    if (slash == std::string::npos)
        return;
    const std::string folder = container.substr(0, slash) + "/icons/hicolor/scalable/emblems";
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0)
        return;
    for (const BadgeDescriptor &badge : Badges::all()) {
        const std::string path = folder + "/" + badge.emblem + ".svg";
        // Dereferenced without a test, so each badge listed by Badges::all() must have a picture.
        const std::string picture = *Badges::svg(badge.state);
        gchar *existing = nullptr;
        gsize length = 0;
        // An up-to-date picture is left untouched, so starting the file manager does not rewrite
        // the theme each time. When the read fails `existing` stays null, which g_free accepts,
        // and the file is written.
        const bool same = g_file_get_contents(path.c_str(), &existing, &length, nullptr) &&
                          std::string(existing, length) == picture;
        g_free(existing);
        if (!same)
            g_file_set_contents(path.c_str(), picture.c_str(), gssize(picture.size()), nullptr);
    }
}

} // namespace

extern "C" {

G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule *module)
{
    // No class or instance initialisers are given: the behaviour comes from the two interfaces
    // added below.
    static const GTypeInfo info = {sizeof(ProviderClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   sizeof(ProviderInstance), 0, nullptr, nullptr};
    providerType = g_type_module_register_type(module, G_TYPE_OBJECT, "OrvaneTermNautilusProvider", &info,
                                               GTypeFlags(0));
    static const GInterfaceInfo infoProvider = {infoProviderInit, nullptr, nullptr};
    static const GInterfaceInfo menuProvider = {menuProviderInit, nullptr, nullptr};
    g_type_module_add_interface(module, providerType, NAUTILUS_TYPE_INFO_PROVIDER, &infoProvider);
    g_type_module_add_interface(module, providerType, NAUTILUS_TYPE_MENU_PROVIDER, &menuProvider);

    const std::optional<std::string> container = orv::GroupContainerPath::current();
    reader = std::make_unique<SnapshotReader>(
        container ? *container + "/" + orv::GroupContainerPath::kFinderStatusFile : std::string());
    if (!container)
        return; // no group folder: no badges, the menus still work
    installEmblems(*container);
    // Picks up what is already published, since the watch reports only later changes.
    reader->reload();
    // One watch on the folder sees the file created, replaced by a rename or removed.
    if (g_mkdir_with_parents(container->c_str(), 0700) == 0) {
        GFile *folder = g_file_new_for_path(container->c_str());
        // WATCH_MOVES makes a rename inside the folder one event carrying both names, which
        // onContainerChanged relies on.
        monitor = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        g_object_unref(folder);
        if (monitor)
            g_signal_connect(monitor, "changed", G_CALLBACK(onContainerChanged), nullptr);
    }
    g_info("Extensão do Finder iniciada");
}

// The watch ends first, so no change arrives while the rest is taken down. The weak references
// must go before the set is cleared, or a file disposed of later would still call forgetFile.
G_MODULE_EXPORT void nautilus_module_shutdown(void)
{
    if (monitor) {
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
        monitor = nullptr;
    }
    for (NautilusFileInfo *file : seenFiles)
        g_object_weak_unref(G_OBJECT(file), forgetFile, nullptr);
    seenFiles.clear();
    reader.reset();
}

G_MODULE_EXPORT void nautilus_module_list_types(const GType **types, int *count)
{
    // Static because the caller reads the array after this function has returned.
    static GType list[1];
    list[0] = providerType;
    *types = list;
    *count = 1;
}

} // extern "C"
