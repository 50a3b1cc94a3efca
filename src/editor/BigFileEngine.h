#pragma once
// A file of 50 MiB or more: the mapped file (never changed, never read whole), an
// append-only add buffer and a piece table over both, with the offsets of its line
// feeds indexed in the background. Ranges are bytes of the encoded file. Edits wait
// for the first index; UTF-16 files are indexed and edited by code unit.
#include "editor/EditorBuffer.h"

#include <memory>

namespace orv {

class BigFileEngine final : public EditorBuffer, public std::enable_shared_from_this<BigFileEngine> {
    Q_OBJECT
public:
    static std::expected<std::shared_ptr<BigFileEngine>, QString> open(const QString &path, qint64 byteSize);
    ~BigFileEngine() override;

    static TextEncoding detectEncoding(const char *data, qint64 size);

    // 1-based; nothing past the end (or, while indexing, past the known lines).
    std::optional<QString> line(qint64 number) const;
    // The line's bytes without its line feed (a carriage return before it included).
    std::optional<EditorRange> lineByteRange(qint64 number) const;
    // Whether another program shortened the mapped file under us (its bytes read as 0).
    bool mappingDamaged() const;
    // Whether a save is being written.
    bool isSaving() const;

    Engine engine() const override { return Engine::big; }
    QString filePath() const override;
    TextEncoding encoding() const override;
    EditorLineEnding lineEnding() const override;
    void setLineEnding(EditorLineEnding ending) override;
    qint64 byteSize() const override;
    qint64 lineCount() const override;
    bool isDirty() const override;
    bool isIndexing() const override;
    QStringList lines(qint64 from, qint64 count) const override;
    std::optional<QString> fullText() const override { return std::nullopt; }
    std::expected<EditorRange, QString> replaceRange(EditorRange range, const QString &text, QUndoStack *undo) override;
    std::optional<EditorRange> replaceFirst(const QString &pattern, const QString &replacement, bool regex,
                                            bool caseSensitive, QUndoStack *undo) override;
    int replaceAll(const QString &pattern, const QString &replacement, bool regex, bool caseSensitive,
                   QUndoStack *undo) override;
    std::optional<EditorRange> find(const QString &pattern, bool regex, bool caseSensitive,
                                    qint64 from) const override;
    std::expected<void, QString> save() override;
    std::expected<void, QString> revert() override;
    void close() override;
    QUndoStack *undoStack() const override;
    std::optional<FileStamp> lastKnownStamp() const override;

    // Blocks until the running index (if any) is installed; for tests and benchmarks.
    void waitForIndex();
    // Blocks until the running save (if any) has reported; for tests and benchmarks.
    void waitForSave();

private:
    BigFileEngine();
    struct Private;
    std::unique_ptr<Private> d;
    friend struct BigFileEngineAccess;
};

} // namespace orv
