#pragma once
// A repository that names a program for every configuration key and hook we know of
// that makes git start one: fsmonitor, hooks of every name, textconv, external and
// driver diffs, clean, smudge and process filters, pager, editor, sshCommand, askPass,
// a credential helper, gpg for signature display, a hooks path of its own, an ext::
// remote and packObjectsHook. Every program leaves a file named after itself in the
// marker folder, so a test can tell that nothing ran.
//
// The work tree holds something for each kind of read to do: a modified file, a
// staged file, a file whose timestamp changed but not its content (so status must
// hash it through the clean filter), a file for the process filter, and a signed
// commit on top.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace orv::test {

class HostileGitRepo {
public:
    // Builds it in a temporary folder of its own (under `parent` when given).
    explicit HostileGitRepo(const QString &parent = {});

    bool isValid() const { return m_valid; }
    // Why building failed.
    const QString &error() const { return m_error; }

    QString path() const { return m_root + QStringLiteral("/repo"); }
    QString markerFolder() const { return m_root + QStringLiteral("/markers"); }
    QString programFolder() const { return m_root + QStringLiteral("/programs"); }
    QString file(const QString &name) const { return path() + u'/' + name; }

    // The programs that ran since the last clear, by name ("fsmonitor", "hook-pre-commit").
    QStringList markers() const;
    void clearMarkers() const;
    // The timestamps of the touched files move again, so the next status must hash them.
    void touchAgain() const;

    // Runs git in the repository with every program switched off (the fixture's own
    // checks); the standard output, trimmed. Empty on failure.
    QString quietGit(const QStringList &arguments) const;

    // Files of the work tree.
    static QString modifiedFile() { return QStringLiteral("notes.txt"); }
    static QString stagedFile() { return QStringLiteral("staged.txt"); }
    static QString touchedFile() { return QStringLiteral("touched.txt"); }
    static QString processFile() { return QStringLiteral("data.proc"); }
    // Every hook name git knows.
    static QStringList hookNames();

private:
    bool build();
    bool setupGit(const QStringList &arguments, const QByteArray &input = {});
    bool writeProgram(const QString &name, const QByteArray &body);

    QTemporaryDir m_dir;
    QString m_root;
    bool m_valid = false;
    QString m_error;
    QByteArray m_lastOutput;
};

} // namespace orv::test
