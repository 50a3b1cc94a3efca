#pragma once
// Shared value types of the editor buffers: line endings, encodings, byte or code-unit
// ranges, the events a buffer publishes and the identity of a file as last written.
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace orv {

enum class EditorLineEnding { lf, crlf, cr };

namespace EditorLineEndings {
QString toRaw(EditorLineEnding ending);
std::optional<EditorLineEnding> fromRaw(const QString &raw);
// Every case, in menu order.
constexpr std::array<EditorLineEnding, 3> all{EditorLineEnding::lf, EditorLineEnding::crlf, EditorLineEnding::cr};
// "LF", "CRLF", "CR".
QString label(EditorLineEnding ending);
} // namespace EditorLineEndings

// The encodings the engines read and write. utf16 is the byte-order-marked form.
enum class TextEncoding { utf8, utf16, utf16BE, utf16LE, latin1, ascii };

namespace TextEncodings {
// "UTF-8", "UTF-16", "UTF-16 BE", "UTF-16 LE", "Latin-1", "ASCII".
QString label(TextEncoding encoding);
} // namespace TextEncodings

// A range in the units of the buffer that gave it: UTF-16 code units of the text for
// the small engine, bytes of the encoded file for the big engine.
struct EditorRange {
    qint64 location = 0;
    qint64 length = 0;
    qint64 end() const { return location + length; }
    friend bool operator==(const EditorRange &, const EditorRange &) = default;
};

struct EditorBufferEvent {
    enum class Kind {
        textReplaced,           // range (before the edit) and replacement
        dirtyChanged,           // dirty
        indexingProgress,       // progress 0…1
        saveFailed,             // message
        fullReload,             // after a successful revert
        indexingComplete,
        savedToDisk,
        externalChangeDetected, // relayed by owners, never raised by an engine
    };
    Kind kind = Kind::fullReload;
    EditorRange range;
    QString replacement;
    bool dirty = false;
    double progress = 0;
    QString message;

    static EditorBufferEvent textReplaced(EditorRange range, const QString &replacement)
    {
        EditorBufferEvent e;
        e.kind = Kind::textReplaced;
        e.range = range;
        e.replacement = replacement;
        return e;
    }
    static EditorBufferEvent dirtyChanged(bool dirty)
    {
        EditorBufferEvent e;
        e.kind = Kind::dirtyChanged;
        e.dirty = dirty;
        return e;
    }
    static EditorBufferEvent indexingProgress(double progress)
    {
        EditorBufferEvent e;
        e.kind = Kind::indexingProgress;
        e.progress = progress;
        return e;
    }
    static EditorBufferEvent saveFailed(const QString &message)
    {
        EditorBufferEvent e;
        e.kind = Kind::saveFailed;
        e.message = message;
        return e;
    }
    static EditorBufferEvent simple(Kind kind)
    {
        EditorBufferEvent e;
        e.kind = kind;
        return e;
    }
};

// What a file looked like right after this application wrote it (from the written
// descriptor), so that a later change notice can tell the own save from another
// program's write.
struct FileStamp {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
    // The stamp of the file at `path` now (following symlinks); nothing when it is gone.
    static std::optional<FileStamp> of(const QString &path);
};

} // namespace orv

Q_DECLARE_METATYPE(orv::EditorBufferEvent)
