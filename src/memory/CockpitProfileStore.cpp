/*
 * Keeps one text file and falls back to a built-in text whenever that file yields nothing usable.
 * Nothing is cached, so an import, a removal or an edit made outside shows at the next stableText.
 * The methods that touch the file go through path, which first sees to the private folder, so even
 * a query can touch the disk.
 */
#include "memory/CockpitProfileStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Graphemes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace orv {

const QString &CockpitProfileStore::defaultText()
{
    static const QString text = QStringLiteral(
        "O dono desta máquina é um desenvolvedor que usa o terminal todos os dias e trabalha com vários "
        "projetos ao mesmo tempo. Ele espera que o agente conheça o contexto, aja com cuidado e explique o "
        "que fez em poucas linhas.\n\n"
        "Fale em português do Brasil, de forma direta e objetiva. Vá ao ponto, mostre os comandos reais que "
        "vai executar, destaque riscos antes de agir e termine com os próximos passos quando houver.\n\n"
        "Evite enrolação, desculpas e promessas sem ação. Não invente dados nem finja ter executado algo. "
        "Nunca exponha senhas, tokens ou chaves, e peça confirmação antes de qualquer operação destrutiva.");
    return text;
}

CockpitProfileStore::CockpitProfileStore(QString baseDirectory) : m_baseDirectory(std::move(baseDirectory)) {}

QString CockpitProfileStore::path() const
{
    AppPaths::ensurePrivateDirectory(m_baseDirectory);
    return QDir(m_baseDirectory).filePath(QStringLiteral("stable_profile.md"));
}

bool CockpitProfileStore::hasFile() const
{
    return QFileInfo::exists(path());
}

namespace {

std::optional<QString> readUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so the error state can be asked only
    // after it. Malformed bytes would otherwise pass as replacement characters.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString CockpitProfileStore::stableText() const
{
    const auto bytes = readWholeFile(path());
    const QString text = bytes ? readUtf8(*bytes).value_or(QString()).trimmed() : QString();
    if (text.isEmpty())
        return defaultText();
    return Graphemes::prefix(text, kMaxCharacters);
}

std::expected<void, QString> CockpitProfileStore::importFromUserFile(const QString &sourcePath)
{
    const auto bytes = readWholeFile(sourcePath);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto text = readUtf8(*bytes);
    if (!text)
        return std::unexpected(QStringLiteral("O arquivo não é um texto UTF-8."));
    // The cut comes before any trimming, which only stableText does: a file opening with 10 blanks
    // keeps at most 5,990 characters after them. A blank file is stored as well, and then hasFile
    // is true while stableText gives the default.
    return writeFileAtomically(path(), Graphemes::prefix(*text, kMaxCharacters).toUtf8());
}

std::expected<void, QString> CockpitProfileStore::clear()
{
    QFile file(path());
    // Removing a file that is not there would fail, so absence is settled first.
    if (!file.exists() || file.remove())
        return {};
    return std::unexpected(file.errorString());
}

} // namespace orv
