#pragma once
// Keeps large texts out of prompts: a text of more than 6000 characters is written once
// into the scratch folder, in a file named by the SHA-256 of its content, and the prompt
// carries only a pointer with the path, the size, the first 1200 and the last 400
// characters. The model reads more with the read_file tool. The same folder is the one
// place the write_file tool may write during read-only planning.
//
// The folder is "scratch" in the application's base folder, made whenever its location
// is asked for; the first time in a run, files older than 7 days are deleted. Any
// thread: two writers of the same text write the same bytes under the same name.
#include <QDateTime>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace orv {

struct FileAttachment;

class AgentScratchStore {
public:
    static constexpr qsizetype kThreshold = 6000; // texts longer than this move out
    static constexpr qsizetype kHeadCharacters = 1200;
    static constexpr qsizetype kTailCharacters = 400;
    static constexpr qint64 kMaxAgeSeconds = 7 * 24 * 60 * 60;

    // `baseDirectory`/scratch; `now` is the clock of pruning.
    explicit AgentScratchStore(const QString &baseDirectory,
                               std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc);
    ~AgentScratchStore();
    AgentScratchStore(const AgentScratchStore &) = delete;
    AgentScratchStore &operator=(const AgentScratchStore &) = delete;

    // The folder's path; creates it, and prunes it the first time in this store's life.
    QString rootDirectory() const;

    // The text itself when it has at most kThreshold characters; otherwise the pointer
    // to its scratch file, or the head and tail with the reason when it cannot be written.
    QString compactUserText(const QString &text, const QString &kind) const;

    // The prompt block of an attached file; its text is fenced as untrusted data.
    QString attachmentPromptBlock(const FileAttachment &attachment) const;

    // Whether `path` (links resolved) is the folder or inside it.
    bool contains(const QString &path) const;

    // The kind word as file names carry it: letters, digits and "-", lower-cased; "blob"
    // when nothing remains.
    static QString sanitizedKind(const QString &kind);
    // The SHA-256 of the text's UTF-8 bytes, lower-case hexadecimal.
    static QString fingerprint(const QString &text);
    // "orv-<kind>-<fingerprint>.txt".
    static QString fileName(const QString &text, const QString &kind);

    // The file of `text`, written once.
    [[nodiscard]] std::expected<QString, QString> writeReusingHash(const QString &text, const QString &kind) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
