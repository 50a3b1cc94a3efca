#pragma once
// A file of 50 MiB or more: the mapped file (never changed, never read whole), an
// append-only add buffer and a piece table over both, with the offsets of its line
// feeds indexed in the background on every core but one. Ranges are bytes of the file.
// Until the first index is in place the head of the file reads (the first lines are
// found on demand) and nothing is edited; UTF-16 files are indexed and edited by code
// unit.
#include "editor/EditorBuffer.h"

#include <atomic>
#include <memory>
#include <vector>

namespace orv {

struct BigDocumentState;

struct BigFileEngineOptions {
    // The index is built in chunks of this many bytes (even), spread over the scanners
    // and joined in order at the end; tests make it small to put many cuts in a small file.
    qint64 indexChunk = 4 * 1024 * 1024;
    // Scanners side by side; 0 for one per core.
    int indexThreads = 0;
};

struct BigFileFindQuery {
    QString pattern;
    bool regex = false;
    bool caseSensitive = false;
};

// A search on another thread: set `cancelled` to stop it; `scanned` grows with the bytes
// looked at, out of the snapshot's byte size (twice that for a search that wraps).
struct BigFileSearchControl {
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> scanned{0};
};

// The document as it was when taken, for finding and counting on any thread while the
// engine goes on (the mapping is shared, the add buffer and pieces copied). Ranges are
// bytes; a cancelled search answers nothing.
class BigFileSnapshot {
public:
    explicit BigFileSnapshot(std::unique_ptr<const BigDocumentState> state);
    ~BigFileSnapshot();
    qint64 byteSize() const;
    // The first match at or after `from`, else the first one before it.
    std::optional<EditorRange> findNext(const BigFileFindQuery &query, qint64 from,
                                        BigFileSearchControl *control = nullptr) const;
    // The last match lying wholly before `before` (literal) or starting before it
    // (regex), else the last match of the document.
    std::optional<EditorRange> findPrevious(const BigFileFindQuery &query, qint64 before,
                                            BigFileSearchControl *control = nullptr) const;
    // Matches without overlap; 0 for a pattern that does not compile.
    qint64 count(const BigFileFindQuery &query, BigFileSearchControl *control = nullptr) const;

private:
    std::unique_ptr<const BigDocumentState> m_state;
};

class BigFileEngine final : public EditorBuffer, public std::enable_shared_from_this<BigFileEngine> {
    Q_OBJECT
public:
    using Options = BigFileEngineOptions;
    static std::expected<std::shared_ptr<BigFileEngine>, QString> open(const QString &path, qint64 byteSize,
                                                                       Options options = {});
    ~BigFileEngine() override;

    static TextEncoding detectEncoding(const char *data, qint64 size);
    // Why an edit is refused before the first index is in place.
    static QString editsWaitForIndexText();

    // 1-based; nothing past the end (or, while indexing, past the known lines).
    std::optional<QString> line(qint64 number) const;
    // The line's bytes without its line feed (a carriage return before it included).
    std::optional<EditorRange> lineByteRange(qint64 number) const;
    // The text of the bytes [from, to), `to` moved back to the start of a character.
    QString text(qint64 from, qint64 to) const;
    // The 1-based line that holds the byte at `offset`; nothing while indexing, unless
    // the offset lies in the head already read.
    std::optional<qint64> lineOfOffset(qint64 offset) const;
    // The document as it is now, for a search on another thread.
    std::shared_ptr<const BigFileSnapshot> snapshot() const;
    // The newline index as installed (every line feed's offset); for tests.
    std::vector<qint64> indexedNewlines() const;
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
