#pragma once
// One open file of an editor tab. Two engines implement it: SmallFileEngine (a text
// document edited directly by the view) and BigFileEngine (a piece table over the
// mapped file). Owners share it through std::shared_ptr; it lives on the GUI thread and
// publishes every event there, synchronously, to the receivers connected at the time.
//
// Undo: each buffer owns one QUndoStack. An edit given an undo stack records its inverse
// there as "Edit Text"; replaceAll records one step. Revert and reload clear it.
#include "editor/EditorLanguage.h"
#include "editor/EditorTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

class QUndoStack;

namespace orv {

class EditorBuffer : public QObject {
    Q_OBJECT
public:
    enum class Engine { small, big };

    explicit EditorBuffer(QObject *parent = nullptr) : QObject(parent) {}
    ~EditorBuffer() override = default;

    virtual Engine engine() const = 0;
    // The file the buffer was opened from; empty when none.
    virtual QString filePath() const = 0;
    virtual TextEncoding encoding() const = 0;
    virtual EditorLineEnding lineEnding() const = 0;
    // Stores the ending and marks the buffer modified (dirtyChanged(true)), every time.
    virtual void setLineEnding(EditorLineEnding ending) = 0;
    virtual qint64 byteSize() const = 0;
    virtual qint64 lineCount() const = 0;
    virtual bool isDirty() const = 0;
    virtual bool isIndexing() const = 0;
    // Lower-cased extension of filePath(); empty without one.
    QString fileExtension() const;

    // Up to `count` lines from line `from` (1-based), without terminators.
    virtual QStringList lines(qint64 from, qint64 count) const = 0;
    // The whole text: always for the small engine, never for the big one.
    virtual std::optional<QString> fullText() const = 0;

    // Replaces the range (clamped) and returns where the new text now lies. The big
    // engine refuses a text its file's encoding cannot hold (the error text is for the
    // user) and edits nothing while its first index is being built.
    virtual std::expected<EditorRange, QString> replaceRange(EditorRange range, const QString &text,
                                                             QUndoStack *undo) = 0;
    // The first match from the start of the document, replaced; the inserted range.
    // In regex mode `replacement` is a template ($0…$99, \$ for a dollar).
    virtual std::optional<EditorRange> replaceFirst(const QString &pattern, const QString &replacement, bool regex,
                                                    bool caseSensitive, QUndoStack *undo) = 0;
    // Every match of the text as it is now, each replaced once, as one undo step.
    virtual int replaceAll(const QString &pattern, const QString &replacement, bool regex, bool caseSensitive,
                           QUndoStack *undo) = 0;
    // The next match at or after `from` (wrapping to the start once), without editing;
    // for the find bar. Nothing without a match.
    virtual std::optional<EditorRange> find(const QString &pattern, bool regex, bool caseSensitive,
                                            qint64 from) const = 0;

    // Small engine: written before returning. Big engine: returns at once and reports
    // savedToDisk or saveFailed. The error is for the user.
    virtual std::expected<void, QString> save() = 0;
    // Drops the edits and reads the file again (clears undoStack()).
    virtual std::expected<void, QString> revert() = 0;
    virtual void close() = 0;
    // Completes, before returning, a load still running off the GUI thread (the small
    // engine builds a large document in the background); nothing for a buffer that is
    // whole.
    virtual void finishLoading() {}

    // The buffer's own undo history.
    virtual QUndoStack *undoStack() const = 0;
    // The file as this buffer last wrote it (or read it at opening); an outside change
    // is a stamp that differs.
    virtual std::optional<FileStamp> lastKnownStamp() const = 0;

    EditorLanguage inferredLanguage() const;
    // The size as a file-count string ("12 KB", "1,2 MB").
    QString byteSizeFormatted() const;

Q_SIGNALS:
    void eventPublished(const orv::EditorBufferEvent &event);
};

} // namespace orv
