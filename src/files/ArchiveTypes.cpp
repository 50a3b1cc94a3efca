/*
 * Recognises archives by file name and turns kinds, member paths and errors into the text shown to
 * the user. Nothing here opens a file or runs a tool. An ArchiveError carries just a kind and a
 * payload until description() builds the Portuguese sentence, using messageName() where the kind
 * of archive matters.
 */
#include "files/ArchiveTypes.h"

#include <QFileInfo>

namespace orv {

std::optional<ArchiveKind> detectArchiveKind(const QString &path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    // The double extensions must come before the last-dot rule below, which sees only "gz" in
    // "a.tar.gz" and would give nothing.
    if (name.endsWith(u".tar.gz"))
        return ArchiveKind::tarGz;
    if (name.endsWith(u".tar.bz2"))
        return ArchiveKind::tarBz2;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    // This view points into `name`, so that lower-cased copy has to outlive it.
    const QStringView ext = QStringView(name).mid(dot + 1);
    if (ext == u"zip")
        return ArchiveKind::zip;
    if (ext == u"rar")
        return ArchiveKind::rar;
    if (ext == u"7z")
        return ArchiveKind::sevenZip;
    if (ext == u"tar")
        return ArchiveKind::tar;
    if (ext == u"tgz")
        return ArchiveKind::tgz;
    return std::nullopt;
}

QString messageName(ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::zip: return QStringLiteral("ZIP");
    case ArchiveKind::rar: return QStringLiteral("RAR");
    case ArchiveKind::sevenZip: return QStringLiteral("7-Zip");
    case ArchiveKind::tar: return QStringLiteral("TAR");
    case ArchiveKind::tarGz:
    case ArchiveKind::tgz: return QStringLiteral("TAR.GZ");
    case ArchiveKind::tarBz2: return QStringLiteral("TAR.BZ2");
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new kind is left out.
    return {};
}

bool isTarFamily(ArchiveKind kind)
{
    return kind == ArchiveKind::tar || kind == ArchiveKind::tarGz || kind == ArchiveKind::tgz
        || kind == ArchiveKind::tarBz2;
}

QString ArchiveEntry::name() const
{
    // "a/b/" is cut to "a/b" and gives "b". "/" is cut to nothing, so the path itself comes back.
    QString trimmed = path;
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString last = trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    return last.isEmpty() ? path : last;
}

ArchiveError ArchiveError::toolNotInstalled(const QString &tool, ArchiveKind kind)
{
    ArchiveError e;
    e.kind = Kind::toolNotInstalled;
    e.payload = tool;
    e.archiveKind = kind;
    return e;
}

ArchiveError ArchiveError::of(Kind kind, QString payload)
{
    // archiveKind keeps its default here; description() reads it for toolNotInstalled alone.
    ArchiveError e;
    e.kind = kind;
    e.payload = std::move(payload);
    return e;
}

QString ArchiveError::description() const
{
    switch (kind) {
    case Kind::toolNotInstalled: {
        // Debian's package names of the tools.
        QString package = payload;
        // The payload is both the program named to the user and the key to its package. A tool not
        // matched here is taken to have a package of its own name.
        if (payload == u"7z")
            package = QStringLiteral("p7zip-full");
        else if (payload == u"unar" || payload == u"lsar")
            package = QStringLiteral("unar");
        return QStringLiteral("Para abrir arquivos ") + messageName(archiveKind)
            + QStringLiteral(" você precisa do utilitário '") + payload
            + QStringLiteral("'. Instale via apt (ex: sudo apt install ") + package
            + QStringLiteral(") e tente novamente.");
    }
    case Kind::listFailed: return QStringLiteral("Falha ao listar conteúdo do archive: ") + payload;
    case Kind::extractFailed: return QStringLiteral("Falha ao extrair: ") + payload;
    case Kind::entryNotFound: return QStringLiteral("Entry não encontrada no archive: ") + payload;
    case Kind::writeFailed: return QStringLiteral("Falha ao gravar arquivo extraído: ") + payload;
    case Kind::unsupportedExtension: return QStringLiteral("Tipo de arquivo não reconhecido como archive navegável.");
    case Kind::unsafeMember:
        return QStringLiteral("O archive tem um item que sairia da pasta de destino e foi recusado: ") + payload;
    case Kind::cancelled: return QStringLiteral("Extração cancelada.");
    }
    return {};
}

} // namespace orv
