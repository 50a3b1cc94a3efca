#pragma once
// A file under 50 MiB as a QTextDocument that the small-file view edits directly. Line
// terminators become line feeds for editing and are restored on save; ranges are UTF-16
// code units of the document's text. Edits, the view's typing included, are recorded in
// the document's own history, mirrored step by step in undoStack().
//
// A file of kBackgroundLoadBytes or more is decoded and built into its document off the
// GUI thread (a document costs a few microseconds per line): until loaded() the view
// shows loadingHead(), the line count comes from the bytes, and every call that needs
// the document (document(), lines, finds, edits, save, revert) completes the load first.
#include "editor/EditorBuffer.h"
#include "editor/EditorDocumentLook.h"

#include <functional>
#include <memory>

class QFont;
class QTextDocument;

namespace orv {

class SmallFileEngine final : public EditorBuffer {
    Q_OBJECT
public:
    struct Decoded {
        QString text;
        TextEncoding encoding = TextEncoding::utf8;
    };

    static constexpr qint64 kBackgroundLoadBytes = qint64(1) << 20;
    static constexpr qint64 kLoadingHeadBytes = 64 * 1024;

    // Reads and decodes the file into a document built with `look`; the error text is
    // the underlying reason.
    static std::expected<std::unique_ptr<SmallFileEngine>, QString> open(const QString &path, qint64 byteSize,
                                                                          EditorDocumentLook look = {});
    ~SmallFileEngine() override;

    // The document the view shows and edits (completes a running load first).
    QTextDocument *document() const;
    // True until the document built in the background is installed.
    bool isLoading() const;
    // While loading: the file's first lines, decoded and normalised as the document's
    // text begins; empty otherwise.
    QString loadingHead() const;
    void finishLoading() override;
    // Runs `change` (colouring) without marking the buffer modified.
    void withSuppressedDirtyNotifications(const std::function<void()> &change);
    void setEncoding(TextEncoding encoding);

    static Decoded decode(const QByteArray &bytes);
    static EditorLineEnding detectLineEnding(const QString &text);
    static qint64 countLines(const QString &text);

    Engine engine() const override { return Engine::small; }
    QString filePath() const override;
    TextEncoding encoding() const override;
    EditorLineEnding lineEnding() const override;
    void setLineEnding(EditorLineEnding ending) override;
    qint64 byteSize() const override;
    qint64 lineCount() const override;
    bool isDirty() const override;
    bool isIndexing() const override { return false; }
    QStringList lines(qint64 from, qint64 count) const override;
    std::optional<QString> fullText() const override;
    std::expected<EditorRange, QString> replaceRange(EditorRange range, const QString &text, QUndoStack *undo) override;
    std::optional<EditorRange> replaceFirst(const QString &pattern, const QString &replacement, bool regex,
                                            bool caseSensitive, QUndoStack *undo) override;
    int replaceAll(const QString &pattern, const QString &replacement, bool regex, bool caseSensitive,
                   QUndoStack *undo) override;
    std::optional<EditorRange> find(const QString &pattern, bool regex, bool caseSensitive,
                                    qint64 from) const override;
    std::expected<void, QString> save() override;
    std::expected<void, QString> revert() override;
    void close() override {}
    QUndoStack *undoStack() const override;
    std::optional<FileStamp> lastKnownStamp() const override;

Q_SIGNALS:
    // The document built in the background took the head's place (then fullReload).
    void loaded();

private:
    SmallFileEngine(const QString &path, qint64 byteSize);
    void wireDocument();
    void ensureLoaded() const { const_cast<SmallFileEngine *>(this)->finishLoading(); }
    struct Built;
    void install(Built built);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
