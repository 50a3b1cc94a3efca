/*
 * Turns text typed by a user into readings and results: a Unix time into dates, an address into
 * its parts, JSON into a new print, a path into a fingerprint, a template into folders and files.
 * The functions keep no state between calls; the two tables are static, built on first use and
 * then only read. Failure travels in the return value, as an empty optional, an unexpected message
 * or a result whose `ok` is false. The readers share small private helpers, and create() carries
 * out exactly the list that plan() computes, so a preview made with plan() shows the same paths.
 */
#include "tools/DeterministicTools.h"

#include "files/FileNames.h"
#include "platform/ByteCount.h"
#include "platform/DisplayFormat.h"
#include "platform/PathNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMimeDatabase>
#include <QUrl>

#include <cmath>

namespace orv::DeterministicTools {

namespace {

// Prints whole seconds with the offset that `dt` has at that moment. "Z" stands for a zero offset,
// so a local time in a zone level with UTC gets it too.
QString iso(const QDateTime &dt)
{
    // Drops the milliseconds by rounding down, also before 1970, where % gives a negative
    // remainder. 1500 ms loses 500 and becomes 1000; -1 ms loses 999 and becomes -1000.
    const QDateTime whole = dt.addMSecs(-(dt.toMSecsSinceEpoch() % 1000 + 1000) % 1000);
    const int offset = whole.offsetFromUtc();
    QString text = whole.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (offset == 0)
        return text + u'Z';
    // The sign is printed apart, so the division works on a positive value: -12600 s is 210
    // minutes, printed "-03:30".
    const int minutes = std::abs(offset) / 60;
    return text + (offset < 0 ? u'-' : u'+') + QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

// Finds half of a surrogate pair without its partner. Such text has no UTF-8 form, and toUtf8()
// would alter it silently, so the JSON functions test for it before parsing.
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return true;
            // Skips the low half of a valid pair, which the next round would otherwise report as
            // alone.
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// QJsonDocument takes only an object or an array at the top; a scalar is read as the
// one element of an array around it.
std::expected<QJsonValue, QString> parseJSON(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error;
    const QByteArray trimmed = bytes.trimmed();
    // The trimmed copy only decides the form. The untrimmed bytes are parsed, so the reported
    // position counts from the start of the user's text, in UTF-8 bytes.
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            return std::unexpected(error.errorString() + QStringLiteral(" (posição ") + QString::number(error.offset)
                                   + u')');
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes + "]", &error);
    // The added "[" moves everything by one byte, hence offset - 1; max keeps the position from
    // falling below 0.
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error.errorString() + QStringLiteral(" (posição ") + QString::number(std::max(0, error.offset - 1))
                               + u')');
    // The wrapping would let "1, 2" through as a two-element array, and empty text as an empty
    // one. Requiring exactly one element refuses both.
    if (doc.array().size() != 1)
        return std::unexpected(trimmed.isEmpty() ? QStringLiteral("documento vazio (posição 0)")
                                                 : QStringLiteral("mais de um valor no texto"));
    return doc.array().first();
}

// Indented output ends in a newline, which trimmed() removes. The format has no effect on a
// scalar, which prints the same either way.
QString printed(const QJsonValue &value, QJsonDocument::JsonFormat format)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(format)).trimmed();
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(format)).trimmed();
    // A scalar: printed inside an array, the brackets taken off again.
    const QString inArray = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return inArray.mid(1, inArray.size() - 2);
}

} // namespace

// Entries must be in lower case, since readURL() lowers a parameter's name before looking it up.
const QSet<QString> &trackingParameters()
{
    static const QSet<QString> names{
        QStringLiteral("utm_source"), QStringLiteral("utm_medium"), QStringLiteral("utm_campaign"),
        QStringLiteral("utm_term"),   QStringLiteral("utm_content"), QStringLiteral("gclid"),
        QStringLiteral("fbclid"),     QStringLiteral("mc_cid"),     QStringLiteral("mc_eid"),
        QStringLiteral("igshid"),     QStringLiteral("ref_src"),    QStringLiteral("ref_url"),
        QStringLiteral("si"),         QStringLiteral("spm"),        QStringLiteral("yclid"),
        QStringLiteral("msclkid")};
    return names;
}

// The trailing "/" is what makes an entry a folder; plan() reads it from here.
const QList<FolderTemplate> &folderTemplates()
{
    static const QList<FolderTemplate> templates{
        {QStringLiteral("proposta"), QStringLiteral("Proposta comercial"), QStringLiteral("rascunho, referências, entregue"),
         {QStringLiteral("01-rascunho/"), QStringLiteral("02-referencias/"), QStringLiteral("03-entregue/"),
          QStringLiteral("README.md")}},
        {QStringLiteral("reuniao"), QStringLiteral("Reunião"), QStringLiteral("pauta, documentos, decisões"),
         {QStringLiteral("pauta.md"), QStringLiteral("documentos/"), QStringLiteral("decisoes.md")}},
        {QStringLiteral("projeto"), QStringLiteral("Projeto"), QStringLiteral("docs, assets, scripts"),
         {QStringLiteral("docs/"), QStringLiteral("assets/"), QStringLiteral("scripts/"), QStringLiteral("README.md")}},
    };
    return templates;
}

// Whole seconds are compared, so a difference of less than a second counts as the present.
QString relativePhrase(const QDateTime &date, const QDateTime &now)
{
    // The numeric phrase even for the present moment, where a label would say "agora".
    if (date.secsTo(now) == 0)
        return QStringLiteral("em 0 segundos");
    return DisplayFormat::relativeTime(date, now);
}

// Reads a positive number as a Unix time and judges its unit by the length of the trimmed text:
// "1700000000" (10 characters) is seconds, "1700000000000" (13) milliseconds and
// "1700000000000000" (16) microseconds. Zero, negative numbers, infinities and text that is no
// number give nothing.
std::optional<TimestampReading> readTimestamp(const QString &text, const QDateTime &now)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The C locale keeps the decimal sign a point, whatever the desktop's language.
    const double number = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(number) || number <= 0)
        return std::nullopt;
    TimestampReading r;
    double seconds = number;
    if (trimmed.size() <= 11) {
        r.unit = QStringLiteral("segundos");
    } else if (trimmed.size() <= 14) {
        r.unit = QStringLiteral("milissegundos");
        seconds /= 1000.0;
    } else {
        r.unit = QStringLiteral("microssegundos");
        seconds /= 1'000'000.0;
    }
    // Beyond what a date can hold (year 9999) is no moment.
    if (seconds > 253402300799.0)
        return std::nullopt;
    // Kept in UTC and rounded to the millisecond; the local text is derived from this same moment.
    r.date = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    r.localISO = iso(r.date.toLocalTime());
    r.utcISO = iso(r.date);
    r.relative = relativePhrase(r.date, now);
    return r;
}

std::optional<URLReading> readURL(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid())
        return std::nullopt;
    // Only an address with an authority ("//") has a host, even an empty one.
    const qsizetype colon = trimmed.indexOf(u':');
    const qsizetype slashes = trimmed.indexOf(QStringLiteral("//"));
    const bool schemeFirst = colon > 0 && !url.scheme().isEmpty();
    if (!(schemeFirst ? slashes == colon + 1 : slashes == 0))
        return std::nullopt;

    QString withoutFragment = trimmed.section(u'#', 0, 0);
    const qsizetype question = withoutFragment.indexOf(u'?');
    const QString head = question < 0 ? withoutFragment : withoutFragment.left(question);
    const QString rawQuery = question < 0 ? QString() : withoutFragment.mid(question + 1);

    URLReading r;
    QStringList kept;
    // Empty items, as in "a=1&&b=2", are skipped. An item without "=" is a name with an empty
    // value.
    for (const QString &item : rawQuery.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        const QString rawName = eq < 0 ? item : item.left(eq);
        const QString rawValue = eq < 0 ? QString() : item.mid(eq + 1);
        const QString name = QUrl::fromPercentEncoding(rawName.toUtf8());
        r.parameters.append({name, QUrl::fromPercentEncoding(rawValue.toUtf8())});
        // Compared decoded and in lower case, so "UTM_Source" is dropped as well; what is kept is
        // the raw item, not its decoded form.
        if (!trackingParameters().contains(name.toLower()))
            kept.append(item);
    }
    // When no item remains, the "?" goes too.
    r.cleaned = kept.isEmpty() ? head : head + u'?' + kept.join(u'&');
    const QUrl cleaned(r.cleaned);
    r.scheme = cleaned.scheme();
    r.host = cleaned.host();
    r.path = cleaned.path(QUrl::FullyDecoded);
    return r;
}

JSONResult formatJSON(const QString &text, bool sorted)
{
    // QJsonObject keeps its keys sorted: both forms print them in ascending order.
    Q_UNUSED(sorted);
    if (hasLoneSurrogate(text))
        return JSONResult{false, QStringLiteral("Texto não é UTF-8")};
    const auto value = parseJSON(text);
    if (!value)
        return JSONResult{false, value.error()};
    return JSONResult{true, printed(*value, QJsonDocument::Indented)};
}

JSONResult minifyJSON(const QString &text)
{
    if (hasLoneSurrogate(text))
        return JSONResult{false, QStringLiteral("Texto não é UTF-8")};
    const auto value = parseJSON(text);
    if (!value)
        return JSONResult{false, value.error()};
    return JSONResult{true, printed(*value, QJsonDocument::Compact)};
}

std::expected<FileFingerprint, QString> fingerprint(const QString &path)
{
    QFile file(path);
    // isFile() comes first and stops the open for folders and special files; opening a pipe, for
    // one, could wait for a writer.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::unexpected(path + QStringLiteral(": ")
                               + (QFileInfo::exists(path) ? (QFileInfo(path).isDir() ? QStringLiteral("é uma pasta")
                                                                                      : file.errorString())
                                                          : QStringLiteral("arquivo não encontrado")));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    FileFingerprint f;
    f.path = path;
    for (;;) {
        const QByteArray chunk = file.read(1 << 20);
        // An empty read means either the end or a failure, and error() tells them apart. Without
        // that test a broken read would yield the hash of a partial file.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return std::unexpected(file.errorString());
            break;
        }
        hash.addData(chunk);
        // Counted from the bytes hashed, so size and SHA-256 describe the same content even if the
        // file changes meanwhile.
        f.byteCount += chunk.size();
    }
    f.sha256 = QString::fromLatin1(hash.result().toHex());
    const QFileInfo info(path);
    if (info.lastModified().isValid())
        f.modifiedAt = info.lastModified();
    // Not every file system records a creation time; the field then stays empty and markdown()
    // leaves out its line.
    if (info.birthTime().isValid())
        f.createdAt = info.birthTime();
    f.uti = QMimeDatabase().mimeTypeForFile(info).name();
    return f;
}

QString FileFingerprint::markdown() const
{
    // The interface's language, whatever the desktop's ("17 de dez. de 2026 14:05:09", "1,5 MB").
    // -> QString: a deduced string-builder would keep references to the temporaries.
    auto when = [](const QDateTime &dt) -> QString {
        return DisplayFormat::abbreviatedDate(dt.date()) + u' ' + DisplayFormat::standardTime(dt.time());
    };
    QStringList lines{QStringLiteral("**") + lastPathComponent(path) + QStringLiteral("**"), QString(),
                      QStringLiteral("- Caminho: `") + path + u'`',
                      QStringLiteral("- Tamanho: ") + formattedByteCount(byteCount),
                      QStringLiteral("- SHA-256: `") + sha256 + u'`'};
    if (modifiedAt)
        lines.append(QStringLiteral("- Modificado: ") + when(*modifiedAt));
    if (createdAt)
        lines.append(QStringLiteral("- Criado: ") + when(*createdAt));
    if (uti)
        lines.append(QStringLiteral("- Tipo: ") + *uti);
    return lines.join(u'\n');
}

// Computes the paths without touching the disk. The root comes first, and create() relies on that
// for its result.
QList<PlannedPath> plan(const FolderTemplate &folderTemplate, const QString &destination, const QString &name)
{
    const QString root = QDir::cleanPath(destination + u'/' + sanitized(name));
    QList<PlannedPath> out{{root, true}};
    // cleanPath() removes the trailing "/", so whether an entry is a folder is read from the entry
    // and not from the finished path.
    for (const QString &entry : folderTemplate.entries)
        out.append({QDir::cleanPath(root + u'/' + entry), entry.endsWith(u'/')});
    return out;
}

// Stops at the first failure and leaves in place what it has already made. Running it again fills
// in the rest, since existing folders are accepted and existing files skipped.
std::expected<QString, QString> create(const FolderTemplate &folderTemplate, const QString &destination,
                                       const QString &name)
{
    const QList<PlannedPath> planned = plan(folderTemplate, destination, name);
    for (const PlannedPath &p : planned) {
        // For a file, its parent folder is made first, so an entry may sit in a folder the
        // template does not list.
        const QString folder = p.isFolder ? p.path : QFileInfo(p.path).path();
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            return std::unexpected(QStringLiteral("Não foi possível criar a pasta ") + folder);
        // exists() follows links and says no for one whose target is gone; the isSymLink() test
        // leaves such a link alone too.
        if (p.isFolder || QFileInfo::exists(p.path) || QFileInfo(p.path).isSymLink())
            continue;
        QFile file(p.path);
        // NewOnly makes the open fail if the file has appeared since the check above, instead of
        // emptying it. Nothing is written, and the file closes when `file` goes out of scope.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return std::unexpected(p.path + QStringLiteral(": ") + file.errorString());
    }
    return planned.first().path;
}

QString sanitized(const QString &name)
{
    return FileNames::sanitized(name);
}

} // namespace orv::DeterministicTools
