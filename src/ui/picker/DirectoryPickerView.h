#pragma once
// The sheet that asks where a new terminal tab starts: the chosen folder, the last
// five start folders (the "recentDirectories" setting, joined by "|"), five quick
// places, the picker for any other folder, and the default folder.
#include <QDialog>
#include <QStringList>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace orv {

class ConfigStore;
class FilePicking;

class DirectoryPickerView : public QDialog {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxRecents = 5;

    // `files`: the picker behind "Escolher…".
    DirectoryPickerView(ConfigStore &config, FilePicking &files, QString defaultPath, QWidget *parent = nullptr);

    // Runs the sheet modally; the folder to open, or none when cancelled.
    static std::optional<QString> ask(ConfigStore &config, FilePicking &files, const QString &defaultPath,
                                      QWidget *parent);

    // The stored list: non-empty pieces, the first five.
    static QStringList parseRecents(const QString &stored);
    // The list after opening `path`, or none when the path cannot be stored (it holds
    // the separator) and the list stays as it was.
    static std::optional<QStringList> recordedRecents(const QStringList &recents, const QString &path);
    // "~" for the home folder itself and for paths inside it; others unchanged.
    static QString abbreviated(const QString &path, const QString &home);

    QString effectivePath() const;
    void select(const QString &path);
    QStringList recentPaths() const { return m_recents; }
    QString notice() const;
    std::optional<QString> chosen() const { return m_chosen; }

    // "Abrir Terminal": a folder that has vanished falls back to the default, with a
    // notice, and the sheet stays open; otherwise it is recorded and chosen.
    void openSelected();
    void useDefault();
    void chooseWithPicker();

private:
    void rebuild();

    ConfigStore &m_config;
    FilePicking &m_files;
    QString m_defaultPath;
    QString m_selectedPath;
    QStringList m_recents;
    std::optional<QString> m_chosen;
    QLabel *m_pathLabel = nullptr;
    QLabel *m_notice = nullptr;
    QVBoxLayout *m_recentRows = nullptr;
    QWidget *m_recentBox = nullptr;
    QList<QWidget *> m_placeButtons;
};

} // namespace orv
