#pragma once
// Saves a store's file off the GUI thread, coalesced: a request starts a short delay,
// and when it ends the newest request's document is built and encoded on a worker
// thread of its own and handed to the store writer. A store whose list is large (the
// clipboard history holds up to some megabytes of text) calls request() after every
// change with a builder over a copy of its list (the copy is cheap: Qt's containers
// share their data) and never waits for the encoding.
//
// The worker runs one save at a time, in request order, so the newest document is the
// last written. flush() (also run by the destructor) saves a request still waiting and
// waits for the writes.
//
// A GUI-thread object.
#include <QJsonDocument>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace orv {

class JsonStore;

class CoalescedSave : public QObject {
    Q_OBJECT
public:
    using Build = std::function<QJsonDocument()>;
    static constexpr std::chrono::milliseconds kDelay{250};

    // `file` outlives this object. `failureLog` is logged with the reason ("%1") when a
    // write fails.
    CoalescedSave(JsonStore &file, QString failureLog, std::chrono::milliseconds delay = kDelay,
                  QObject *parent = nullptr);
    ~CoalescedSave() override;

    // Replaces the waiting request; `build` runs on the worker thread.
    void request(Build build);
    void flush();
    // How many documents were handed to the writer (tests count coalescing with it).
    int savesStarted() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
