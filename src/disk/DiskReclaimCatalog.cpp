/*
 * Builds one constant table of places under a home folder whose space can be reclaimed, and
 * answers from it against the file system as it is at the call. kinds() hands out the table,
 * expand() turns one row into the paths that exist now, and match() runs expand() over the rows in
 * table order until one holds the given path. The table is the only state; nothing found on disk
 * is kept, so each expand() or match() reads the disk again.
 */
#include "disk/DiskReclaimCatalog.h"

#include "platform/PathText.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace orv::DiskReclaimCatalog {

namespace {

DiskReclaimKind row(const QString &id, const QString &relative, DiskReclaimSafety safety, const QString &title,
                    const QString &reason, bool linuxPlace = false,
                    DiskReclaimAction action = DiskReclaimAction::moveToTrash)
{
    // The braces fill DiskReclaimKind in its field order, which differs from the parameter order
    // above. Several neighbours are all QString, so a swapped pair would still compile.
    return {id, title, reason, safety, relative, linuxPlace, action};
}

// Row order matters: match() returns the first row that holds a path. Ids repeat between the two
// platforms' rows ("cache.yarn" occurs twice), so an id alone does not pick out a row;
// `linuxPlace` tells the two apart.
QList<DiskReclaimKind> makeKinds()
{
    using S = DiskReclaimSafety;
    using A = DiskReclaimAction;
    const QString cursorBackupTitle = u"Backup morto do Cursor"_s;
    const QString cursorBackupReason = u"Cópia antiga de state.vscdb. Não é o banco ao vivo."_s;
    const QString cursorLiveTitle = u"Banco ao vivo do Cursor"_s;
    const QString cursorLiveReason = u"Histórico de agentes inchado. Feche o Cursor antes de apagar."_s;
    // Also the reason of the npm row, so a change of wording shows up there too.
    const QString yarnReason = u"Pacotes baixados de novo no próximo install."_s;
    const QString playwrightReason = u"Browsers de teste. Reinstaláveis."_s;
    const QString cypressReason = u"Binários de teste. Reinstaláveis."_s;
    const QString pnpmReason = u"Store de pacotes. Recria no próximo install."_s;
    const QString trashReason = u"Já foi apagado. Esvaziar libera de verdade."_s;
    return {
        row(u"cursor.state.backup"_s, u"Library/Application Support/Cursor/User/globalStorage/state.vscdb.backup"_s,
            S::safe, cursorBackupTitle, cursorBackupReason),
        row(u"cursor.state.live"_s, u"Library/Application Support/Cursor/User/globalStorage/state.vscdb"_s, S::review,
            cursorLiveTitle, cursorLiveReason),
        row(u"swiftui.drag"_s, u"Library/Caches/com.apple.SwiftUI.Drag-*"_s, S::safe, u"Caches SwiftUI.Drag"_s,
            u"Lixo de arrastar arquivo. O sistema recria na próxima sessão."_s),
        row(u"xcode.deriveddata"_s, u"Library/Developer/Xcode/DerivedData"_s, S::safe, u"DerivedData do Xcode"_s,
            u"Cache de build. A próxima compilação reconstrói."_s),
        row(u"xcode.archives"_s, u"Library/Developer/Xcode/Archives"_s, S::review, u"Archives do Xcode"_s,
            u"IPA/app exportados. Só apague se não precisar reinstalar aquela build."_s),
        row(u"xcode.devicesupport"_s, u"Library/Developer/Xcode/iOS DeviceSupport"_s, S::review,
            u"iOS DeviceSupport"_s, u"Símbolos de dispositivos. Xcode baixa de novo se faltar."_s),
        row(u"xcode.simulator"_s, u"Library/Developer/CoreSimulator"_s, S::review, u"Simuladores iOS"_s,
            u"Runtimes e devices. Mantenha só a versão que você usa."_s),
        row(u"cache.yarn"_s, u"Library/Caches/Yarn"_s, S::safe, u"Cache Yarn"_s, yarnReason),
        row(u"cache.playwright"_s, u"Library/Caches/ms-playwright"_s, S::safe, u"Cache Playwright"_s, playwrightReason),
        row(u"cache.codex"_s, u"Library/Caches/Codex"_s, S::safe, u"Cache Codex"_s, u"Cache de agente. Recria sozinho."_s),
        row(u"cache.cocoapods"_s, u"Library/Caches/CocoaPods"_s, S::safe, u"Cache CocoaPods"_s,
            u"Specs e pods baixados de novo no pod install."_s),
        row(u"cache.cypress"_s, u"Library/Caches/Cypress"_s, S::safe, u"Cache Cypress"_s, cypressReason),
        row(u"cache.pnpm"_s, u"Library/Caches/pnpm"_s, S::safe, u"Cache pnpm"_s, pnpmReason),
        row(u"cache.homebrew"_s, u"Library/Caches/Homebrew"_s, S::safe, u"Cache Homebrew"_s,
            u"Downloads de formulae. Recria no brew."_s),
        row(u"user.trash"_s, u".Trash"_s, S::safe, u"Lixeira"_s, trashReason),
        // The folder stays (the desktop expects it): only what is inside goes.
        row(u"downloads"_s, u"Downloads"_s, S::review, u"Downloads"_s,
            u"Pode ter instaladores e DMG antigos. Confira antes."_s, false, A::trashContents),
        // The same tools' places on Linux.
        row(u"cursor.state.backup"_s, u".config/Cursor/User/globalStorage/state.vscdb.backup"_s, S::safe,
            cursorBackupTitle, cursorBackupReason, true),
        row(u"cursor.state.live"_s, u".config/Cursor/User/globalStorage/state.vscdb"_s, S::review, cursorLiveTitle,
            cursorLiveReason, true),
        row(u"cache.yarn"_s, u".cache/yarn"_s, S::safe, u"Cache Yarn"_s, yarnReason, true),
        row(u"cache.playwright"_s, u".cache/ms-playwright"_s, S::safe, u"Cache Playwright"_s, playwrightReason, true),
        row(u"cache.cypress"_s, u".cache/Cypress"_s, S::safe, u"Cache Cypress"_s, cypressReason, true),
        row(u"cache.npm"_s, u".npm/_cacache"_s, S::safe, u"Cache npm"_s, yarnReason, true),
        row(u"cache.pnpm"_s, u".local/share/pnpm/store"_s, S::safe, u"Cache pnpm"_s, pnpmReason, true),
        // The Trash cannot go into itself: it is emptied instead.
        row(u"user.trash"_s, u".local/share/Trash"_s, S::safe, u"Lixeira"_s, trashReason, true, A::emptyTrash),
    };
}

// A home that ends in a slash gets no second one: "/" and "Downloads" give "/Downloads", "/home/a"
// and "Downloads" give "/home/a/Downloads".
QString joined(const QString &home, const QString &relative)
{
    return home.endsWith(u'/') ? QString(home + relative) : QString(home + u'/' + relative);
}

// Splits the pattern at its star into a folder to list and a name prefix:
// "Library/Caches/com.apple.SwiftUI.Drag-*" lists "Library/Caches" for names starting with
// "com.apple.SwiftUI.Drag-". The star has to be the last character, as text after it is not
// compared, and only one folder level is searched.
QStringList expandGlob(const QString &relative, const QString &home)
{
    const qsizetype star = relative.indexOf(u'*');
    if (star < 0)
        return {};
    const QString head = relative.left(star);
    const qsizetype slash = head.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? head.left(slash) : QString();
    // Without a slash before the star the whole head is the prefix and the home folder itself is
    // listed.
    const QString prefix = slash >= 0 ? head.mid(slash + 1) : head;
    const QDir dir(folder.isEmpty() ? home : joined(home, folder));
    // A folder that does not exist gives no locations, the same answer as a folder with no
    // matching name.
    if (!dir.exists())
        return {};
    QStringList found;
    // Listing order, hidden entries left out, entries of any kind.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted)) {
        if (name.startsWith(prefix))
            found.append(dir.filePath(name));
    }
    return found;
}

} // namespace

const QList<DiskReclaimKind> &kinds()
{
    // Built on the first call and kept until the program ends, so the returned reference and the
    // rows behind it stay valid. The language makes this first initialisation happen once even if
    // threads race for it.
    static const QList<DiskReclaimKind> rows = makeKinds();
    return rows;
}

// `linuxPlace` is not looked at: a row for the other platform drops out because its place is not
// found. A plain row gives one path or none, a pattern row any number.
QStringList expand(const DiskReclaimKind &kind, const QString &home)
{
    if (kind.homeRelative.contains(u'*'))
        return expandGlob(kind.homeRelative, home);
    const QString path = joined(home, kind.homeRelative);
    // A link counts when what it points to exists.
    return QFileInfo::exists(path) ? QStringList{path} : QStringList{};
}

// Tests only places that exist now, so a path under a catalogue place that has since gone matches
// nothing. Each call may check the disk once per row, which adds up in a loop over many paths.
std::optional<DiskReclaimKind> match(const QString &path, const QString &home)
{
    const QString wanted = PathText::standardized(path);
    for (const DiskReclaimKind &kind : kinds()) {
        for (const QString &location : expand(kind, home)) {
            const QString place = PathText::standardized(location);
            // The added slash keeps the comparison on whole names: "state.vscdb.backup" starts
            // with "state.vscdb" but is not below it, so it cannot be taken for the live database
            // row.
            if (wanted == place || wanted.startsWith(place + u'/'))
                return kind;
        }
    }
    return std::nullopt;
}

} // namespace orv::DiskReclaimCatalog
