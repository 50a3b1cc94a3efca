/*
 * Lists and unpacks archives by running command-line tools chosen by archive kind, and hands out
 * temporary folders that belong to this process. list passes a tool's text to the matching parser;
 * extractAll begins with such a listing, while extractEntry is given one of its entries. Both
 * extractors check member names first, let the tool write into a new staging folder, and move the
 * result to its final name without replacing anything once the tool has succeeded. Trees unpacked
 * to disk also have their links checked before that move. A StagingGuard clears up on the way out,
 * and the caller's cancel goes into every tool run.
 */
#include "files/ArchiveService.h"

#include "files/ArchiveListingParsers.h"
#include "files/FileNames.h"
#include "files/ToolRunner.h"
#include "utils/SafeFileOps.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::ArchiveService {

namespace {

using Error = ArchiveError;
using K = ArchiveError::Kind;

// Gives an empty string for invalid UTF-8 instead of text with replacement characters. The
// conversion runs when the QString is built, so hasError has a meaning only after that line.
QString decoded(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

// The runner's failure text: "(tool saiu com N) " and up to 300 characters of what it said.
Error failureOf(const ToolRun &job, const ToolResult &r)
{
    // The order matters: the exit code says something only about a tool that started and ran to
    // its own end, so cancelling, a failed start and a timeout are ruled out first.
    if (r.cancelled)
        return Error::of(K::cancelled);
    if (!r.started)
        return Error::of(K::extractFailed, r.startError);
    if (r.timedOut)
        return Error::of(K::extractFailed, QStringLiteral("(") + job.program + QStringLiteral(" excedeu o tempo)"));
    // Some tools print their complaint on standard output, so that is used when standard error is
    // empty or cannot be decoded.
    QString detail = decoded(r.standardError);
    if (detail.isEmpty())
        detail = decoded(r.standardOutput);
    return Error::of(K::extractFailed, QStringLiteral("(") + job.program + QStringLiteral(" saiu com ")
                                           + QString::number(r.exitCode) + QStringLiteral(") ") + detail.left(300));
}

// Runs a tool to its end and returns its standard output as text. Any run that did not succeed
// becomes an ArchiveError through failureOf, so callers pass the error on unchanged.
std::expected<QString, Error> runForText(const QString &program, const QStringList &args, const Cancel &cancel)
{
    ToolRun job;
    job.program = program;
    job.arguments = args;
    job.cancel = cancel;
    const ToolResult r = ToolRunner::run(job);
    if (!r.succeeded())
        return std::unexpected(failureOf(job, r));
    return decoded(r.standardOutput);
}

// The order of the names is the order of preference: the first one that resolves wins.
std::optional<QString> firstTool(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (auto path = ToolRunner::resolve(QString::fromLatin1(name)))
            return path;
    }
    return std::nullopt;
}

// Plain tar, like any other kind, gives an empty list, so callers can append the result without a
// test.
QStringList compressionFlag(ArchiveKind kind)
{
    if (kind == ArchiveKind::tarGz || kind == ArchiveKind::tgz)
        return {QStringLiteral("-z")};
    if (kind == ArchiveKind::tarBz2)
        return {QStringLiteral("-j")};
    return {};
}

// unzip's member arguments are patterns: every special character is escaped, and a
// leading "-" (which unzip could read as "-x" or "-d") is written as a class.
QString unzipPattern(const QString &member)
{
    QString out;
    for (qsizetype i = 0; i < member.size(); ++i) {
        const QChar c = member[i];
        if (i == 0 && c == u'-')
            out += QStringLiteral("[-]");
        else if (c == u'\\' || c == u'*' || c == u'?' || c == u'[')
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out;
}

// Used for unrar, where such names are refused rather than escaped.
bool hasWildcard(const QString &name)
{
    return name.contains(u'*') || name.contains(u'?') || name.contains(u'[');
}

// Whether a link at `linkPath` (relative to `root`) pointing at `target` stays inside.
bool linkStaysInside(const QString &linkPath, const QString &target)
{
    if (target.startsWith(u'/'))
        return false;
    const QString folder = QFileInfo(QStringLiteral("/root/") + linkPath).path();
    return FileNames::isSameOrUnder(QDir::cleanPath(folder + u'/' + target), QStringLiteral("/root"));
}

// After extraction: every link must resolve inside the staging folder.
std::optional<QString> escapingLink(const QString &staging)
{
    // System makes the iterator report links whose target does not exist; they would be left out
    // otherwise. Linked folders are reported but not entered, since FollowSymlinks is not set.
    QDirIterator it(staging, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            continue;
        const QString relative = QDir(staging).relativeFilePath(info.filePath());
        QByteArray raw(4096, '\0');
        // The stored text of the link is needed, not the resolved path Qt would give, because a
        // relative target must be judged from the link's place in the tree. readlink adds no
        // terminating zero, hence the cut to n bytes.
        const ssize_t n = ::readlink(QFile::encodeName(info.filePath()).constData(), raw.data(), size_t(raw.size()));
        // A link that cannot be read is given the target "/", which linkStaysInside rejects, so it
        // counts as escaping.
        const QString stored = n > 0 ? QFile::decodeName(raw.left(n)) : QStringLiteral("/");
        if (!linkStaysInside(relative, stored))
            return relative;
    }
    return std::nullopt;
}

// Creates missing parent folders, then the staging folder itself. Those parents remain if the
// extraction fails later, because the guard removes only the staging folder.
std::expected<QString, Error> makeStaging(const QString &parent)
{
    if (!QDir().mkpath(parent))
        return std::unexpected(Error::of(K::writeFailed, parent));
    const QString staging = SafeFileOps::temporarySibling(parent, QStringLiteral("extract"));
    // mkdir, unlike mkpath, fails when the folder exists, so the tools start in a folder that is
    // new and empty.
    if (!QDir().mkdir(staging))
        return std::unexpected(Error::of(K::writeFailed, staging));
    return staging;
}

// Removes the staging tree when the scope is left, by whatever return. An empty path disarms it. A
// copy would remove the same tree a second time, so it should stay a single named local.
struct StagingGuard {
    QString path;
    ~StagingGuard()
    {
        if (!path.isEmpty())
            (void)SafeFileOps::removeTree(path);
    }
};

std::expected<void, Error> placeMember(const QString &extracted, const QString &destination)
{
    // A tool can report success without having written the expected path, so the file is looked
    // for before the move.
    if (!SafeFileOps::exists(extracted))
        return std::unexpected(Error::of(K::extractFailed, QStringLiteral("arquivo extraído não encontrado em ") + extracted));
    if (auto moved = SafeFileOps::moveNoReplace(extracted, destination); !moved)
        return std::unexpected(Error::of(K::writeFailed, destination + QStringLiteral(": ") + moved.error().message));
    return {};
}

} // namespace

// Returns the text to show for a member that must be refused, or nullopt when no rule applies. It
// judges the listing alone, so it can run before anything is written.
std::optional<QString> unsafeMemberReason(const ArchiveEntry &entry)
{
    const QString &p = entry.path;
    if (p.isEmpty())
        return QStringLiteral("(sem nome)");
    // The second character is tested for drive forms such as "C:x". Any name with a colon in that
    // place is refused, "a:b" included.
    if (p.startsWith(u'/') || p.startsWith(u'\\') || (p.size() > 1 && p[1] == u':'))
        return p;
    for (const QString &part : p.split(u'/')) {
        // Only a whole component counts: "a/../b" is refused, while "a..b" passes.
        if (part == u"..")
            return p;
    }
    // A C string ends at the zero, so a tool would be handed a shorter name than the one checked
    // here.
    if (p.contains(QChar(u'\0')))
        return p;
    // Only the tar and lsar parsers fill linkTarget. Links in archives listed by unzip, unrar or
    // 7z pass this test unseen and are caught by escapingLink after unpacking.
    if (entry.linkTarget && !linkStaysInside(p, *entry.linkTarget))
        return p + QStringLiteral(" -> ") + *entry.linkTarget;
    return std::nullopt;
}

std::expected<QList<ArchiveEntry>, ArchiveError> list(const QString &archivePath, const Cancel &cancel)
{
    const auto kind = detectArchiveKind(archivePath);
    if (!kind)
        return std::unexpected(Error::of(K::unsupportedExtension));
    // An absolute path begins with "/", so no tool can take the archive's name for an option, even
    // in the calls that have no "--".
    const QString archive = QFileInfo(archivePath).absoluteFilePath();
    switch (*kind) {
    case ArchiveKind::zip: {
        const auto tool = ToolRunner::resolve(QStringLiteral("unzip"));
        if (!tool)
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("unzip"), *kind));
        auto out = runForText(*tool, {QStringLiteral("-l"), QStringLiteral("--"), archive}, cancel);
        if (!out)
            return std::unexpected(out.error());
        return ArchiveListing::parseUnzipListing(*out);
    }
    case ArchiveKind::rar: {
        // lsar is preferred and unrar serves only when lsar is absent. If lsar runs and fails, its
        // error is returned and unrar is not tried.
        if (const auto lsar = ToolRunner::resolve(QStringLiteral("lsar"))) {
            auto out = runForText(*lsar, {QStringLiteral("-j"), QStringLiteral("--"), archive}, cancel);
            if (!out)
                return std::unexpected(out.error());
            return ArchiveListing::parseLsarJson(*out);
        }
        const auto unrar = ToolRunner::resolve(QStringLiteral("unrar"));
        if (!unrar)
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("unar"), *kind));
        auto out = runForText(*unrar, {QStringLiteral("lt"), QStringLiteral("--"), archive}, cancel);
        if (!out)
            return std::unexpected(out.error());
        return ArchiveListing::parseUnrarListing(*out);
    }
    case ArchiveKind::sevenZip: {
        const auto tool = firstTool({"7z", "7zz"});
        if (!tool)
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("7z"), *kind));
        auto out = runForText(*tool, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("--"), archive}, cancel);
        if (!out)
            return std::unexpected(out.error());
        return ArchiveListing::parse7zListing(*out);
    }
    case ArchiveKind::tar:
    case ArchiveKind::tarGz:
    case ArchiveKind::tgz:
    case ArchiveKind::tarBz2: {
        const auto tool = ToolRunner::resolve(QStringLiteral("tar"));
        if (!tool)
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("tar"), *kind));
        // The f in -tvf takes the next argument, so the archive must follow directly and the
        // compression flag comes after it.
        auto out = runForText(*tool, QStringList{QStringLiteral("-tvf"), archive} + compressionFlag(*kind), cancel);
        if (!out)
            return std::unexpected(out.error());
        return ArchiveListing::parseTarListing(*out);
    }
    }
    // Reached only for a kind that has no case above.
    return std::unexpected(Error::of(K::unsupportedExtension));
}

std::expected<void, ArchiveError> extractEntry(const ArchiveEntry &entry, const QString &archivePath,
                                               const QString &destination, const Cancel &cancel)
{
    const auto kind = detectArchiveKind(archivePath);
    if (!kind)
        return std::unexpected(Error::of(K::unsupportedExtension));
    if (auto reason = unsafeMemberReason(entry))
        return std::unexpected(Error::of(K::unsafeMember, *reason));
    // Tested early so that no tool runs in vain. The move at the end refuses to replace as well,
    // which covers a file that appears in the meantime.
    if (SafeFileOps::exists(destination))
        return std::unexpected(Error::of(K::writeFailed, destination + QStringLiteral(": já existe")));
    const QString archive = QFileInfo(archivePath).absoluteFilePath();
    const QString parent = QFileInfo(destination).absolutePath();
    auto staging = makeStaging(parent);
    if (!staging)
        return std::unexpected(staging.error());
    // From here on each return removes the staging folder. It is never disarmed in this method:
    // after placeMember has moved the member out, what remains is only leftovers such as the
    // member's parent folders.
    StagingGuard guard{*staging};

    if (*kind == ArchiveKind::zip || isTarFamily(*kind)) {
        // Streamed: the tool writes the member to standard output, into a file in the
        // staging folder that is renamed in only when the tool succeeded.
        const QString toolName = *kind == ArchiveKind::zip ? QStringLiteral("unzip") : QStringLiteral("tar");
        const auto tool = ToolRunner::resolve(toolName);
        if (!tool)
            return std::unexpected(Error::toolNotInstalled(toolName, *kind));
        // The fixed file name keeps the member's own name out of the staging path, and no folders
        // have to be created for it.
        const QString streamed = *staging + QStringLiteral("/member");
        // Runs the tool once for one spelling of the member's name. unzip gets an escaped pattern
        // because it matches wildcards, whereas tar is told to take the name literally.
        const auto attempt = [&](const QString &member) {
            ToolRun job;
            job.program = *tool;
            job.cancel = cancel;
            job.standardOutputFile = streamed;
            if (*kind == ArchiveKind::zip)
                job.arguments = {QStringLiteral("-p"), archive, unzipPattern(member)};
            else
                job.arguments = QStringList{QStringLiteral("-xOf"), archive} + compressionFlag(*kind)
                    + QStringList{QStringLiteral("--no-wildcards"), QStringLiteral("--"), member};
            return ToolRunner::run(job);
        };
        ToolResult r = attempt(entry.path);
        // tar keeps the "./" that the listing dropped.
        if (isTarFamily(*kind) && r.started && !r.cancelled && r.exitCode != 0)
            r = attempt(QStringLiteral("./") + entry.path);
        if (r.cancelled)
            return std::unexpected(Error::of(K::cancelled));
        if (!r.started)
            return std::unexpected(Error::of(K::extractFailed, r.startError));
        if (!r.succeeded())
            return std::unexpected(Error::of(K::extractFailed, toolName + QStringLiteral(" retornou ")
                                                                   + QString::number(r.exitCode)));
        // No link check is needed on this path: the tool wrote to standard output, so the staging
        // folder holds one plain file and no links from the archive.
        return placeMember(streamed, destination);
    }

    if (*kind == ArchiveKind::rar) {
        if (const auto unar = ToolRunner::resolve(QStringLiteral("unar"))) {
            // By index, as lsar numbers the members: no name is read as a pattern.
            QList<qint64> indexes;
            const auto lsar = ToolRunner::resolve(QStringLiteral("lsar"));
            if (!lsar)
                return std::unexpected(Error::toolNotInstalled(QStringLiteral("lsar"), *kind));
            auto listing = runForText(*lsar, {QStringLiteral("-j"), QStringLiteral("--"), archive}, cancel);
            if (!listing)
                return std::unexpected(listing.error());
            const QList<ArchiveEntry> members = ArchiveListing::parseLsarJson(*listing, &indexes);
            // The whole entry is looked for first, which can tell apart members that share a path.
            // Failing that, the first member with the same path is taken, for instance when the
            // entry's other values came from a different listing tool.
            const qsizetype at = members.indexOf(entry) >= 0
                ? members.indexOf(entry)
                : std::find_if(members.begin(), members.end(),
                               [&](const ArchiveEntry &m) { return m.path == entry.path; })
                    - members.begin();
            // When find_if finds nothing, the distance equals the size of the list, so the upper
            // bound is what detects a missing member.
            if (at < 0 || at >= members.size())
                return std::unexpected(Error::of(K::entryNotFound, entry.path));
            // The position in the list is not the number unar expects, as parseLsarJson drops
            // nameless members. If members 0, 1 and 2 exist and 1 has no name, position 1 holds
            // index 2. -D stops unar from adding an enclosing folder, which would shift the path
            // that placeMember looks for.
            auto ran = runForText(*unar,
                                  {QStringLiteral("-o"), *staging, QStringLiteral("-D"), QStringLiteral("-i"),
                                   QStringLiteral("--"), archive, QString::number(indexes.at(at))},
                                  cancel);
            if (!ran)
                return std::unexpected(ran.error());
        } else if (const auto unrar = ToolRunner::resolve(QStringLiteral("unrar"))) {
            // unrar gets the name as a plain argument with no "--" before it, so it would read
            // wildcards as a pattern and a leading "-" as a switch. Such members are refused.
            if (hasWildcard(entry.path) || entry.path.startsWith(u'-'))
                return std::unexpected(Error::of(K::unsafeMember, entry.path));
            // "x" keeps the member's folders, which the final path below relies on. The slash at
            // the end makes unrar take the last argument as the output folder and not as another
            // member.
            auto ran = runForText(*unrar,
                                  {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-inul"), archive,
                                   entry.path, *staging + u'/'},
                                  cancel);
            if (!ran)
                return std::unexpected(ran.error());
        } else {
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("unar"), *kind));
        }
    } else { // 7z
        // 7z wants the output folder joined to -o without a space, hence the concatenation below.
        const auto tool = firstTool({"7z", "7zz"});
        if (!tool)
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("7z"), *kind));
        // -spd: names are not wildcards; "--": nothing after it is a switch.
        auto ran = runForText(*tool,
                              {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-spd"),
                               QStringLiteral("-o") + *staging, QStringLiteral("--"), archive, entry.path},
                              cancel);
        if (!ran)
            return std::unexpected(ran.error());
    }
    // Must come before placeMember, so that a link leading outside never leaves the staging
    // folder.
    if (auto link = escapingLink(*staging))
        return std::unexpected(Error::of(K::unsafeMember, *link));
    // These tools recreate the member's folders, so "docs/a.txt" lies at docs/a.txt under the
    // staging folder and only that last part is moved to the destination.
    return placeMember(*staging + u'/' + entry.path, destination);
}

std::expected<QString, ArchiveError> extractAll(const QString &archivePath, const QString &destination,
                                                const Cancel &cancel)
{
    const auto kind = detectArchiveKind(archivePath);
    if (!kind)
        return std::unexpected(Error::of(K::unsupportedExtension));
    auto members = list(archivePath, cancel);
    if (!members)
        return std::unexpected(members.error());
    // One refused member rejects the whole archive, and at this point nothing has been written
    // yet.
    for (const ArchiveEntry &m : *members) {
        if (auto reason = unsafeMemberReason(m))
            return std::unexpected(Error::of(K::unsafeMember, *reason));
    }
    // Where the members end up: the destination itself when it is new, else a new
    // folder inside it named after the archive.
    QString target = destination;
    if (SafeFileOps::exists(destination)) {
        // "Photos.TAR.GZ" loses seven characters and gives "Photos". An archive called just ".zip"
        // leaves nothing, so the folder is then named "archive".
        QString stem = QFileInfo(archivePath).fileName();
        for (const char *suffix : {".tar.gz", ".tar.bz2", ".tgz", ".tar", ".zip", ".rar", ".7z"}) {
            if (stem.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
                stem.chop(qsizetype(qstrlen(suffix)));
                break;
            }
        }
        const auto unique = FileNames::uniqueDestination(destination + u'/' + (stem.isEmpty() ? QStringLiteral("archive") : stem));
        if (!unique)
            return std::unexpected(Error::of(K::writeFailed, destination));
        target = *unique;
    }
    // With a new destination this is the folder that will hold it; with an existing one it is the
    // destination itself. Staging is requested for this folder because the last step is a rename,
    // which cannot cross file systems.
    const QString parent = QFileInfo(target).absolutePath();
    auto staging = makeStaging(parent);
    if (!staging)
        return std::unexpected(staging.error());
    StagingGuard guard{*staging};
    const QString archive = QFileInfo(archivePath).absoluteFilePath();

    // Starts as an empty success. Each case either assigns the outcome of its tool or returns, so
    // a single test after the switch handles all failures.
    std::expected<QString, Error> ran = QString();
    switch (*kind) {
    case ArchiveKind::zip: {
        const auto tool = ToolRunner::resolve(QStringLiteral("unzip"));
        if (!tool)
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("unzip"), *kind));
        // -n: never overwrite (the staging folder is empty anyway).
        ran = runForText(*tool, {QStringLiteral("-n"), QStringLiteral("-q"), archive, QStringLiteral("-d"), *staging},
                         cancel);
        break;
    }
    case ArchiveKind::rar: {
        if (const auto unar = ToolRunner::resolve(QStringLiteral("unar")))
            ran = runForText(*unar, {QStringLiteral("-o"), *staging, QStringLiteral("-D"), QStringLiteral("--"), archive},
                             cancel);
        else if (const auto unrar = ToolRunner::resolve(QStringLiteral("unrar")))
            ran = runForText(*unrar, {QStringLiteral("x"), QStringLiteral("-y"), archive, *staging + u'/'}, cancel);
        else
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("unar"), *kind));
        break;
    }
    case ArchiveKind::sevenZip: {
        const auto tool = firstTool({"7z", "7zz"});
        if (!tool)
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("7z"), *kind));
        // No -spd here, unlike in extractEntry: no member names are passed, so there is nothing to
        // read as a wildcard.
        ran = runForText(*tool,
                         {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + *staging, QStringLiteral("--"),
                          archive},
                         cancel);
        break;
    }
    // The tar kinds end up here. --no-same-owner gives the files to the current user even when
    // running as root, where tar would otherwise restore the owners recorded in the archive.
    default: {
        const auto tool = ToolRunner::resolve(QStringLiteral("tar"));
        if (!tool)
            return std::unexpected(Error::toolNotInstalled(QStringLiteral("tar"), *kind));
        ran = runForText(*tool,
                         QStringList{QStringLiteral("-xf"), archive, QStringLiteral("-C"), *staging,
                                     QStringLiteral("--no-same-owner")}
                             + compressionFlag(*kind),
                         cancel);
        break;
    }
    }
    if (!ran)
        return std::unexpected(ran.error());
    // The listing of a zip or 7z archive carries no link targets, so for those this is the first
    // look at where the links point.
    if (auto link = escapingLink(*staging))
        return std::unexpected(Error::of(K::unsafeMember, *link));
    // The whole folder gets its final name in one step, so the target never shows up half
    // unpacked.
    if (auto moved = SafeFileOps::renameNoReplace(*staging, target); !moved)
        return std::unexpected(Error::of(K::writeFailed, target + QStringLiteral(": ") + moved.error().message));
    // The staging folder has become the target and its old path no longer belongs to this call, so
    // the guard is disarmed. This must happen only after the rename succeeded, or a failure would
    // leave the tree behind.
    guard.path.clear();
    // The caller must use this path, since it differs from the destination whenever that already
    // existed.
    return target;
}

namespace {
// User and process numbers are part of the name, as in orv-extract-1000-4242, so running instances
// do not share a root and removing it does not touch another one's files.
QString temporaryRoot()
{
    return QDir::tempPath() + QStringLiteral("/orv-extract-") + QString::number(::getuid()) + u'-'
        + QString::number(QCoreApplication::applicationPid());
}
} // namespace

QString makeTemporaryFolder()
{
    // A static initialiser runs once, even with several threads, so the clean-up is connected a
    // single time however many folders are made. The application object must exist at the first
    // call, because the connection is not tried again.
    static const bool hooked = [] {
        if (auto *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &removeTemporaryFolders);
        return true;
    }();
    (void)hooked;
    const QString root = temporaryRoot();
    QDir().mkpath(root);
    // Only the owner may enter the root. This is set before the new folder is made inside it, so
    // extracted files are closed to other users from the start.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A random name keeps calls apart, so members with equal file names can be unpacked side by
    // side.
    const QString folder = root + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder);
    return folder;
}

// Deletes the root with every folder makeTemporaryFolder returned in this process, so none of
// those paths may be used afterwards. A later makeTemporaryFolder creates the root again.
void removeTemporaryFolders()
{
    (void)SafeFileOps::removeTree(temporaryRoot());
}

} // namespace orv::ArchiveService
