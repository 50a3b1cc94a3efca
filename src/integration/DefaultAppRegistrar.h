#pragma once
// Makes OrvaneTerm the desktop's default opener of text-like files (plain text, source
// code, shell scripts, JSON, XML, YAML, Markdown) and hands a type back, through
// xdg-mime. Each row shows which application opens its type now. The desktop's
// registry is the only truth: nothing is kept on disk here, and every change is read
// back, so a change that did not take shows as a failure.
//
// xdg-mime is slow (a shell script per query), so reads and changes run on a worker
// and publish on the GUI thread; `entries` stays empty until the first read is in.
// Before becoming a default, the application's own desktop entry (its text types
// listed) is written into the user's applications folder.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThreadPool;

namespace orv {

class DefaultAppRegistrar : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString id;       // the MIME type that names the row
        QString label;
        QStringList types; // every MIME type the row sets; the first is `id`
        bool isDefault = false;
        std::optional<QString> currentOwner; // the name of the application that opens `id`

        bool operator==(const Entry &) const = default;
    };

    struct Environment {
        QString ownDesktopId = QStringLiteral("orvaneterm.desktop");
        QString applicationsFolder; // empty: $XDG_DATA_HOME/applications
        QString executable;         // empty: this program
        QString xdgMime;            // empty: xdg-mime on PATH
    };

    // Start the first read at once; the first over this desktop's own folders and programs.
    DefaultAppRegistrar();
    explicit DefaultAppRegistrar(Environment environment, QObject *parent = nullptr);
    ~DefaultAppRegistrar() override;

    const QList<Entry> &entries() const { return m_entries; }
    bool isApplying() const { return m_applying > 0; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool allAreDefault() const;

    void refresh();
    void makeDefault(const Entry &entry);
    void makeDefaultForAll();
    void restoreSystemDefault(const Entry &entry);

    // The rows this desktop knows, in order (YAML or Markdown left out when the MIME
    // database lacks them), before any read.
    static QList<Entry> managedTypes();
    // The desktop entry written before becoming a default: the shipped one with this
    // program in Exec and every managed type in MimeType.
    QString desktopEntryText() const;
    QString desktopEntryPath() const;

Q_SIGNALS:
    void changed();

private:
    void apply(const QList<QStringList> &groups, const QString &desktopId);

    Environment m_environment;
    std::unique_ptr<QThreadPool> m_pool; // one thread: reads and changes keep their order
    QList<Entry> m_entries;
    int m_applying = 0;
    std::optional<QString> m_lastError;
};

} // namespace orv
