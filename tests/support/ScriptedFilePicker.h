#pragma once
// A file picker that answers with what the test scripted (nothing chosen until it is
// told), and keeps the requests it was asked.
#include "files/FilePicking.h"

#include <QList>

#include <functional>

namespace orv::test {

class ScriptedFilePicker final : public FilePicking {
public:
    using Answer = std::function<std::optional<QStringList>(const OrvFilePickerRequest &)>;

    explicit ScriptedFilePicker(Answer answer = {}) : answer(std::move(answer)) {}

    std::optional<QStringList> run(const OrvFilePickerRequest &request, QWidget *) override
    {
        asked.append(request);
        return answer ? answer(request) : std::nullopt;
    }

    Answer answer;
    QList<OrvFilePickerRequest> asked;
};

} // namespace orv::test
