/*
 * Opens a path with the engine that suits its size and turns either engine's failure into a
 * LoadError whose description is shown in Portuguese.
 */
#include "editor/EditorBufferFactory.h"

#include "editor/BigFileEngine.h"
#include "editor/SmallFileEngine.h"

#include <QFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace orv {

QString EditorBufferFactory::LoadError::description() const
{
    if (kind == Kind::fileNotFound)
        return u"Arquivo não encontrado: "_s + path;
    QString text = u"Falha ao ler "_s + path;
    if (underlying)
        text += u": "_s + *underlying;
    return text;
}

std::expected<std::shared_ptr<EditorBuffer>, EditorBufferFactory::LoadError>
EditorBufferFactory::makeBuffer(const QString &path, const EditorDocumentLook &look)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    // lstat looks at the link itself, so a symbolic link with a missing target does not count as
    // not found.
    if (::lstat(name.constData(), &st) != 0)
        return std::unexpected(LoadError{LoadError::Kind::fileNotFound, path, std::nullopt});
    // Stays 0 when stat cannot follow the path, which sends it to the small engine.
    qint64 size = 0;
    if (::stat(name.constData(), &st) == 0)
        size = qint64(st.st_size);
    // A file of exactly the threshold size goes to the big engine.
    if (size < kBigFileThreshold) {
        auto engine = SmallFileEngine::open(path, size, look);
        if (!engine)
            return std::unexpected(LoadError{LoadError::Kind::readFailed, path, engine.error()});
        return std::shared_ptr<EditorBuffer>(std::move(*engine));
    }
    auto engine = BigFileEngine::open(path, size);
    if (!engine)
        return std::unexpected(LoadError{LoadError::Kind::readFailed, path, engine.error()});
    return std::shared_ptr<EditorBuffer>(std::move(*engine));
}

} // namespace orv
