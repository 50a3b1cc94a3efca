#pragma once
// The rules of the autonomy settings page, kept apart from its widgets: the folders in
// which the agent may write without asking, what the page shows for them, and what
// adding and removing do. Every change is saved at once through the settings store,
// which tells its observers, so the next approval decision uses the new list. Main
// thread, like the page.
#include <QString>
#include <QStringList>

namespace orv {

class ConfigStore;

class AutonomySettingsLogic {
public:
    // What the folder picker is asked for.
    struct PickerRequest {
        QString title;
        QString message;
        QString prompt;
        bool directories = true;       // folders only
        bool allowsMultipleSelection = true;
        bool canCreateDirectories = true;
    };

    explicit AutonomySettingsLogic(ConfigStore &config);

    // When the page is shown: the list as stored (absent or unreadable gives none).
    void load();

    const QStringList &paths() const { return m_paths; }
    bool showsEmptyState() const { return m_paths.isEmpty(); }
    bool showsRemoveAll() const { return !m_paths.isEmpty(); }

    // Folders the picker returned: added, duplicates dropped, sorted, saved. An empty
    // list (a cancelled picker) changes nothing.
    void add(const QStringList &picked);
    // Removes every entry equal to `path` and saves, without asking.
    void remove(const QString &path);
    void removeAll();

    static PickerRequest pickerRequest();
    static QString removeHelp(const QString &path);

    // The page's fixed texts (headings, icons, captions, buttons).
    enum class Text {
        writableTitle,
        writableIcon,
        writableCaption,
        emptyTitle,
        emptyDetail,
        addButton,
        removeAllButton,
        rulesTitle,
        rulesIcon,
        rulesCaption,
    };
    static QString text(Text which);
    // The four rules that no mode and no folder lifts, in order.
    static QStringList rules();

private:
    void save();

    ConfigStore &m_config;
    QStringList m_paths;
};

} // namespace orv
