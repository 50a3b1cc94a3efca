#pragma once
// The application's own picker, run modally. Answers the chosen paths, or none when the
// user cancelled. The folders of a result become recent folders; folders chosen through
// the system panel (reached from inside the picker) are also authorised. The shell makes
// one over the application's stores and hands it down as the state's FilePicking.
#include "files/FilePicking.h"

#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace orv {

class OrvAuthorizedLocationStore;
class OrvWorkspaceStore;
class RecentDirectoriesStore;

class OrvFilePicker final : public FilePicking {
public:
    struct Stores {
        OrvAuthorizedLocationStore &authorized;
        OrvWorkspaceStore &workspaces;
        RecentDirectoriesStore &recents;
    };
    // The quick preview shown over a picker window (the window, the file); it lives in a
    // layer above the picker. None: no preview offered.
    using Previewer = std::function<void(QWidget *, const QString &)>;
    // Answers in place of the modal window (the request in, the answer out): tests.
    using Runner = std::function<std::optional<QStringList>(const OrvFilePickerRequest &)>;

    explicit OrvFilePicker(Stores stores, Previewer previewer = {}, Runner runner = {});

    std::optional<QStringList> run(const OrvFilePickerRequest &request, QWidget *parent = nullptr) override;

    // The system panel (QFileDialog) for a request; its answer passes the request's rules.
    static std::optional<QStringList> systemPanel(const OrvFilePickerRequest &request, QWidget *parent);

    // Authorises the folders of a system-panel result; the folders that could not be
    // kept, each with the reason.
    QStringList rememberAccess(const QStringList &paths, OrvFilePickerRequest::Purpose purpose);

private:
    Stores m_stores;
    Previewer m_previewer;
    Runner m_runner;
};

} // namespace orv
