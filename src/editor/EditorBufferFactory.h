#pragma once
// Opens a file in the engine that suits its size: the small engine below 50 MiB, the
// piece table from there on. Regular files only (a FIFO or device never blocks here).
#include "editor/EditorDocumentLook.h"

#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace orv {

class EditorBuffer;

namespace EditorBufferFactory {

inline constexpr qint64 kBigFileThreshold = 52'428'800;

struct LoadError {
    enum class Kind { fileNotFound, readFailed };
    Kind kind = Kind::readFailed;
    QString path;
    std::optional<QString> underlying;
    // "Arquivo não encontrado: <path>" or "Falha ao ler <path>[: <underlying>]".
    QString description() const;
};

// `look`: how the views show a small file's document, built in while it is made.
std::expected<std::shared_ptr<EditorBuffer>, LoadError> makeBuffer(const QString &path,
                                                                   const EditorDocumentLook &look = {});

} // namespace EditorBufferFactory

} // namespace orv
