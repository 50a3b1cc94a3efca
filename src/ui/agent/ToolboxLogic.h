#pragma once
// The Toolbox panel's state and actions without a window: the section shown, the one
// input text shared by the text sections, the result, the status line, and the
// fingerprint and folder-template sections' choices. Each button of the panel calls
// one action here; the view redraws from the state afterwards. GUI thread.
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

// The general clipboard as the panel uses it.
class ToolboxClipboard {
public:
    virtual ~ToolboxClipboard() = default;
    virtual std::optional<QString> text() const = 0;
    // Replaces the clipboard's content with plain text, kept out of the clipboard history.
    virtual void copy(const QString &text) = 0;
};

class ToolboxLogic {
public:
    enum class Tool { json, timestamp, url, hash, folder };

    struct Environment {
        ToolboxClipboard *clipboard = nullptr;
        // The active tab's folder, else the configured default folder.
        std::function<QString()> destinationDirectory;
        // The file the active tab shows in its editor, if any.
        std::function<std::optional<QString>()> tabFile;
        std::function<QDateTime()> now; // empty: the clock
        // Called after a folder template has created files.
        std::function<void()> filesChanged;
    };

    explicit ToolboxLogic(Environment environment);

    Tool tool() const { return m_tool; }
    // Clears the result, the status and the planned paths; the input stays.
    void setTool(Tool tool);

    QString input;
    QString output;
    std::optional<QString> status;
    bool isError = false;
    QString selectedTemplate;
    QString folderName;
    QStringList plannedPaths;

    bool canCopyResult() const { return !output.isEmpty(); }
    void copyResult();

    // JSON
    void formatJSON();
    void minifyJSON();
    void compareWithClipboard();
    // Timestamp
    void convertTimestamp();
    void fillNow();
    // URL
    void inspectURL();
    void copyCleanURL();
    // Hash
    std::optional<QString> tabFile() const;
    void fingerprint(const QString &path);
    // Estrutura
    QString destinationDirectory() const;
    // "Proposta comercial — rascunho, referências, entregue", by template id.
    static QList<std::pair<QString, QString>> templateChoices();
    bool canCreateTemplate() const;
    void previewTemplate();
    void createTemplate();

private:
    void showJSON(bool ok, const QString &text);
    QDateTime now() const;

    Environment m_env;
    Tool m_tool = Tool::json;
};

template <>
struct RawEnum<ToolboxLogic::Tool> {
    using T = ToolboxLogic::Tool;
    static constexpr std::pair<T, std::string_view> table[] = {
        {T::json, "JSON"}, {T::timestamp, "Timestamp"}, {T::url, "URL"}, {T::hash, "Hash"}, {T::folder, "Estrutura"}};
};

} // namespace orv
