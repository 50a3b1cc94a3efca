#pragma once
// How every feature asks the user for files, folders or a place to save: the
// application's own picker, run modally. Answers the chosen paths, or none when the
// user cancelled. The folders of a result become recent folders; folders chosen
// through the system panel (reached from inside the picker) are also authorised.
#include "files/OrvFilePickerRequest.h"

#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace orv {

namespace OrvFilePicker {

std::optional<QStringList> run(const OrvFilePickerRequest &request, QWidget *parent = nullptr);

// The first path of a run, for callers that ask for one.
std::optional<QString> runForOne(const OrvFilePickerRequest &request, QWidget *parent = nullptr);

// The system panel (QFileDialog) for a request; its answer passes the request's rules.
std::optional<QStringList> systemPanel(const OrvFilePickerRequest &request, QWidget *parent);

// Authorises the folders of a system-panel result; the folders that could not be
// kept, each with the reason.
QStringList rememberAccess(const QStringList &paths, OrvFilePickerRequest::Purpose purpose);

// The quick preview shown over a picker window (the window, the file); the shell sets it
// once, since the preview lives in a layer above the picker. None: no preview offered.
using Previewer = std::function<void(QWidget *, const QString &)>;
void setPreviewer(Previewer previewer);

// Tests replace the modal run (the request in, the answer out); empty restores it.
using Runner = std::function<std::optional<QStringList>(const OrvFilePickerRequest &)>;
void setRunnerForTesting(Runner runner);

} // namespace OrvFilePicker

} // namespace orv
