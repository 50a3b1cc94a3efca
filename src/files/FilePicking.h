#pragma once
// How a feature asks the user for files, folders or a place to save. The application's
// is the picker window of ui/picker, made once by the shell; the state hands it to the
// views, and a test gives its own answers. GUI thread.
#include "files/OrvFilePickerRequest.h"

#include <QStringList>

#include <optional>

class QWidget;

namespace orv {

class FilePicking {
public:
    virtual ~FilePicking() = default;

    // The chosen paths, run modally over `parent`; none when the user cancelled.
    virtual std::optional<QStringList> run(const OrvFilePickerRequest &request, QWidget *parent = nullptr) = 0;

    // The first path of a run, for callers that ask for one.
    std::optional<QString> runForOne(const OrvFilePickerRequest &request, QWidget *parent = nullptr)
    {
        const std::optional<QStringList> paths = run(request, parent);
        if (!paths || paths->isEmpty())
            return std::nullopt;
        return paths->constFirst();
    }
};

} // namespace orv
