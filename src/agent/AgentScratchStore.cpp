/*
 * Swaps long text in a prompt for a short note that points to a file on disk. compactUserText
 * measures the text and, past the threshold, has writeReusingHash store it; attachmentPromptBlock
 * sends the long text of non-image attachments the same way and wraps the result as a prompt
 * block. The folder is obtained through rootDirectory, so it has been requested and pruned before
 * a name is looked up in it. After construction the only state that changes in memory is the
 * once-flag of that pruning.
 */
#include "agent/AgentScratchStore.h"

#include "agent/PromptText.h"
#include "files/FileItem.h"
#include "models/FileAttachment.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Graphemes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace orv {

using namespace Qt::StringLiterals;

struct AgentScratchStore::Private {
    QString root;
    std::function<QDateTime()> now;
    // Concurrent first callers of rootDirectory wait for one pruning pass to end instead of each
    // starting their own.
    mutable std::once_flag pruned;

    void pruneOldFiles() const
    {
        QDir dir(root);
        if (!dir.exists())
            return;
        const QDateTime limit = now().addSecs(-kMaxAgeSeconds);
        // Hidden entries are not listed and so are never pruned.
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        for (const QFileInfo &entry : entries) {
            const QDateTime modified = entry.lastModified();
            // The limit itself still counts as fresh: with the clock at noon on day 8, an entry
            // changed at noon on day 1 stays and one changed a second earlier goes. An entry
            // without a readable time counts as old.
            if (modified.isValid() && modified >= limit)
                continue;
            // A failure leaves the entry for a later run.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
    }
};

// Touches no disk; the folder is made on the first call of rootDirectory.
AgentScratchStore::AgentScratchStore(const QString &baseDirectory, std::function<QDateTime()> now)
    : d(std::make_unique<Private>())
{
    d->root = QDir(baseDirectory).filePath(u"scratch"_s);
    d->now = std::move(now);
}

// Defined here because unique_ptr needs the complete Private to delete it.
AgentScratchStore::~AgentScratchStore() = default;

QString AgentScratchStore::rootDirectory() const
{
    AppPaths::ensurePrivateDirectory(d->root); // a failure shows when the write that follows fails
    std::call_once(d->pruned, [this] { d->pruneOldFiles(); });
    return d->root;
}

QString AgentScratchStore::sanitizedKind(const QString &kind)
{
    QString out;
    for (QChar c : kind) {
        // Dropping slashes and dots keeps the kind from adding a folder or an extension to the
        // file name: "Log_1/x.y" becomes "log1xy".
        if (c.isLetterOrNumber() || c == u'-')
            out.append(c);
    }
    out = out.toLower();
    return out.isEmpty() ? u"blob"_s : out;
}

QString AgentScratchStore::fingerprint(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AgentScratchStore::fileName(const QString &text, const QString &kind)
{
    return u"orv-"_s + sanitizedKind(kind) + u'-' + fingerprint(text) + u".txt"_s;
}

std::expected<QString, QString> AgentScratchStore::writeReusingHash(const QString &text, const QString &kind) const
{
    // rootDirectory prunes before the name is looked up, so an expired file is gone by the test
    // below and is written afresh.
    const QString path = QDir(rootDirectory()).filePath(fileName(text, kind));
    // The name carries the content's hash, so an existing file is reused without reading it. The
    // same text under another kind gets a file of its own.
    if (QFileInfo::exists(path))
        return path;
    if (std::expected<void, QString> written = writeFileAtomically(path, text.toUtf8()); !written)
        return std::unexpected(written.error());
    return path;
}

QString AgentScratchStore::compactUserText(const QString &text, const QString &kind) const
{
    const qsizetype length = Graphemes::count(text);
    if (length <= kThreshold)
        return text;
    // A text of 6001 characters leaves 4401 out of the prompt; one of 6000 was returned whole
    // above.
    const QString head = Graphemes::prefix(text, kHeadCharacters);
    const QString tail = Graphemes::suffix(text, kTailCharacters);
    const std::expected<QString, QString> path = writeReusingHash(text, kind);
    if (!path) {
        // Even when the write fails the text is shortened, so a full disk cannot let the whole
        // blob into the prompt.
        return head + u"\n[... truncado: "_s + QString::number(length) + u" caracteres; scratch indisponível: "_s +
               path.error() + u" ...]\n"_s + tail;
    }
    return u"[VOLUME GRANDE → "_s + *path + u" ("_s + QString::number(length) +
           u" caracteres). Use read_file max_lines. Não recoloque o blob no JSON.]\nTrecho inicial:\n"_s + head +
           u"\n…\nTrecho final:\n"_s + tail;
}

QString AgentScratchStore::attachmentPromptBlock(const FileAttachment &attachment) const
{
    const QString name = PromptText::inlineName(attachment.fileName);
    const QString title = u"=== ARQUIVO ANEXADO: "_s + name + u" ("_s + formattedByteCount(attachment.fileSize) +
                          u") ===\n"_s;
    const bool isImage = attachment.fileType == FileAttachment::AttachmentType::image;
    // Images stay out of the scratch route whatever their size.
    if (!isImage && Graphemes::count(attachment.textContent) > kThreshold) {
        const QString compact = compactUserText(attachment.textContent, u"anexo"_s);
        const QString origin = attachment.originalPath.isEmpty()
                                   ? u"Texto extraído gravado no scratch."_s
                                   : u"Origem: "_s + PromptText::inlineName(attachment.originalPath) +
                                         u". Texto extraído também está no scratch abaixo."_s;
        return title + origin + u"\nVolume: "_s + QString::number(Graphemes::count(attachment.textContent)) +
               u" caracteres — não está colado aqui.\nUse read_file com max_lines no path do scratch (e no original "
               u"se for texto puro).\n"_s +
               PromptText::fenced(UntrustedContent::Origin::file, attachment.fileName, compact) +
               u"\n=== FIM DO ARQUIVO ANEXADO ===\n"_s;
    }
    // An image's text is the application's own note about it.
    const QString content =
        isImage ? attachment.truncatedContent()
                : PromptText::fenced(UntrustedContent::Origin::file, attachment.fileName, attachment.truncatedContent());
    return title + content + u"\n=== FIM DO ARQUIVO ANEXADO ===\n"_s;
}

bool AgentScratchStore::contains(const QString &path) const
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Links are resolved in the part of the path that exists; the rest is kept as written.
    const auto resolved = [](const QString &p) {
        // canonicalFilePath is empty for a missing file, so the path is cut back to its nearest
        // existing ancestor. For /b/scratch/new/a.txt without "new", the loop moves "/a.txt" and
        // then "/new" into rest, resolves /b/scratch and joins them again.
        QString existing = QDir::cleanPath(QFileInfo(p).absoluteFilePath());
        QString rest;
        while (!existing.isEmpty() && !QFileInfo::exists(existing) && existing != u"/") {
            const qsizetype slash = existing.lastIndexOf(u'/');
            rest.prepend(existing.mid(slash));
            existing = slash > 0 ? existing.left(slash) : u"/"_s;
        }
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
    };
    const QString root = resolved(rootDirectory());
    const QString candidate = resolved(trimmed);
    // The added slash keeps a sibling such as "scratch2" from passing as a child.
    return candidate == root || candidate.startsWith(root + u'/');
}

} // namespace orv
