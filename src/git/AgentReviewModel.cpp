/*
 * Turns the changes in a git folder into a list of files with a selection, totals and an error
 * text. A reload copies the source and the git runner to a pool thread, which runs the git
 * commands one after another, adds made-up diffs for untracked files where the source calls for
 * them, and parses the joined text. The outcome is posted back to the application's thread, and
 * only there are the model's fields changed and changed() emitted.
 */
#include "git/AgentReviewModel.h"

#include "git/GitRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace orv {

namespace {

// Above this size (1 MiB) an untracked file is shown like a binary one, without its lines.
constexpr qint64 kMaxUntrackedBytes = 1 << 20;
// Untracked files past the first 200 are left out of the review.
constexpr qsizetype kMaxUntrackedFiles = 200;

// An untracked file as git would show it once added: a new file of all its lines.
QString untrackedDiff(const QString &folder, const QString &path)
{
    const QString header = QStringLiteral("diff --git a/") + path + QStringLiteral(" b/") + path +
                           QStringLiteral("\nnew file mode 100644\n");
    QFile file(QDir(folder).filePath(path));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    // Asks for one byte more than the limit: getting it proves the file is too large without
    // reading the rest.
    const QByteArray bytes = file.read(kMaxUntrackedBytes + 1);
    if (bytes.contains('\0') || bytes.size() > kMaxUntrackedBytes)
        return header + QStringLiteral("Binary files /dev/null and b/") + path + QStringLiteral(" differ\n");
    if (bytes.isEmpty())
        return header;
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    // A final newline leaves an empty last piece that is not a line. "a\nb\n" splits into "a", "b"
    // and "", so the piece is dropped and the hunk header becomes "@@ -0,0 +1,2 @@".
    if (lines.last().isEmpty())
        lines.removeLast();
    QString text = header + QStringLiteral("--- /dev/null\n+++ b/") + path + QStringLiteral("\n@@ -0,0 +1,") +
                   QString::number(lines.size()) + QStringLiteral(" @@\n");
    for (const QString &line : lines)
        text += u'+' + line + u'\n';
    return text;
}

// The first git command that fails ends the work with its error, so a partial diff is never
// returned.
GitResult<QString> diffText(const AgentReviewModel::Source &source, const AgentReviewModel::GitRunner &runGit)
{
    QStringList outputs;
    if (const auto *tree = std::get_if<AgentReviewModel::Worktree>(&source)) {
        // Three dots compare HEAD with its merge base with `base`, so commits made on `base` since
        // the branch left it don't show up. --end-of-options keeps a base that starts with a dash
        // from being read as an option.
        auto first = runGit({QStringLiteral("diff"), QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"),
                             QStringLiteral("--end-of-options"), tree->base + QStringLiteral("...HEAD")},
                            tree->path);
        if (!first)
            return first;
        // Adds what is not committed yet, staged or not, for tracked files.
        auto second = runGit({QStringLiteral("diff"), QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"),
                              QStringLiteral("HEAD")},
                             tree->path);
        if (!second)
            return second;
        outputs << *first << *second;
    } else {
        const QString folder = std::get<AgentReviewModel::WorkingTree>(source).repositoryPath;
        auto unstaged = runGit({QStringLiteral("diff"), QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff")},
                               folder);
        if (!unstaged)
            return unstaged;
        auto staged = runGit({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--no-color"),
                              QStringLiteral("--no-ext-diff")},
                             folder);
        if (!staged)
            return staged;
        outputs << *staged << *unstaged;
        // Files the run created and nobody added yet are changes too.
        auto untracked = runGit({QStringLiteral("ls-files"), QStringLiteral("--others"),
                                 QStringLiteral("--exclude-standard"), QStringLiteral("-z")},
                                folder);
        if (!untracked)
            return untracked;
        // With -z the names are separated by NULs and not quoted, so names with spaces, newlines
        // or accents arrive intact.
        QStringList paths = untracked->split(QChar(0), Qt::SkipEmptyParts);
        paths = paths.mid(0, kMaxUntrackedFiles);
        for (const QString &path : paths)
            outputs << untrackedDiff(folder, path);
    }
    // Drops empty diffs and the untracked paths that were not readable files, for which
    // untrackedDiff() answers an empty string.
    outputs.removeAll(QString());
    return outputs.join(u'\n');
}

} // namespace

AgentReviewModel::AgentReviewModel(Source source, GitRunner runGit, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_runGit(runGit ? std::move(runGit) : GitRunner(&defaultGit))
{
}

AgentReviewModel::~AgentReviewModel() = default;

// The path isn't checked against the files; selectedFile() falls back to the first file when it
// matches none.
void AgentReviewModel::setSelectedPath(const std::optional<QString> &path)
{
    m_selectedPath = path;
    Q_EMIT changed();
}

QString AgentReviewModel::subtitle() const
{
    if (const auto *tree = std::get_if<Worktree>(&m_source))
        return tree->branch + QStringLiteral(" comparado com ") + tree->base;
    // cleanPath() removes a trailing slash, after which fileName() would be empty: "/work/app/"
    // gives "app".
    return QFileInfo(QDir::cleanPath(std::get<WorkingTree>(m_source).repositoryPath)).fileName();
}

qint64 AgentReviewModel::totalAdded() const
{
    qint64 total = 0;
    for (const DiffFile &file : m_files)
        total += file.addedCount();
    return total;
}

qint64 AgentReviewModel::totalRemoved() const
{
    qint64 total = 0;
    for (const DiffFile &file : m_files)
        total += file.removedCount();
    return total;
}

// Answers a copy, so it stays valid when a reload replaces the list. Nothing is answered only when
// there are no files.
std::optional<DiffFile> AgentReviewModel::selectedFile() const
{
    if (m_files.isEmpty())
        return std::nullopt;
    if (m_selectedPath) {
        for (const DiffFile &file : m_files) {
            if (file.path == *m_selectedPath)
                return file;
        }
    }
    return m_files.first();
}

// Until the answer arrives the previous files stay in place, while the previous error is gone at
// once. `done` runs after success and failure alike, but not if the model was deleted meanwhile.
void AgentReviewModel::reload(std::function<void()> done)
{
    m_isLoading = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    QPointer<AgentReviewModel> self(this);
    // The worker gets copies of the source and the runner and never touches the model, which may
    // be deleted while git runs.
    QThreadPool::globalInstance()->start([self, source = m_source, runGit = m_runGit, done]() {
        auto text = std::make_shared<GitResult<QString>>(diffText(source, runGit));
        auto files = std::make_shared<QList<DiffFile>>();
        if (*text)
            *files = UnifiedDiffParser::parse(**text);
        // Posted to the application object, which doesn't depend on the model's life; `self` is
        // tested only once on that thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text, files, done] {
                if (!self)
                    return;
                if (*text) {
                    self->m_files = *files;
                    bool kept = false;
                    if (self->m_selectedPath) {
                        for (const DiffFile &file : std::as_const(self->m_files))
                            kept |= file.path == *self->m_selectedPath;
                    }
                    // Keeps the selection if its file is still in the diff, else takes the first.
                    // With "b.cpp" selected and only "a.cpp" and "c.cpp" left, "a.cpp" is
                    // selected; an empty diff clears the selection.
                    if (!kept)
                        self->m_selectedPath = self->m_files.isEmpty() ? std::nullopt
                                                                       : std::optional(self->m_files.first().path);
                } else {
                    // The selected path is left alone here, so the next successful reload can
                    // still keep it.
                    self->m_files.clear();
                    self->m_errorMessage = text->error().description();
                }
                self->m_isLoading = false;
                Q_EMIT self->changed();
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

GitResult<QString> AgentReviewModel::defaultGit(const QStringList &arguments, const QString &folder)
{
    // The full name is needed because inside this class GitRunner means the function type.
    auto raw = ::orv::GitRunner::runRaw(folder, arguments);
    if (!raw)
        return std::unexpected(raw.error());
    return QString::fromUtf8(raw->standardOutput);
}

} // namespace orv

#include "moc_AgentReviewModel.cpp"
