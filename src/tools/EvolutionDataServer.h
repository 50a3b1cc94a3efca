#pragma once
// The desktop's calendars, task lists and address books as Evolution Data Server keeps
// them, over its D-Bus interfaces: the source registry names them, the calendar and
// address-book factories open one, and the opened object answers queries in iCalendar
// and vCard text. The services' versioned bus names are found on the bus. Blocking:
// call it from a worker thread; one instance serves one tool call.
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace orv {

class EvolutionDataServer {
public:
    enum class Kind { calendar, taskList, addressBook };

    struct Source {
        QString uid;
        QString name;      // in the interface's language when the source has it
        QStringList names; // every name it answers to: that one, the untranslated one, the uid
        QString backend;
    };

    // An opened calendar, task list or address book; closed when it goes.
    class Book {
    public:
        ~Book();
        // A query's answers: iCalendar components or vCards.
        std::expected<QStringList, QString> query(const QString &expression) const;
        // New components or contacts; their uids.
        std::expected<QStringList, QString> create(const QStringList &objects) const;
        // Changed components, each as a whole.
        std::expected<void, QString> modify(const QStringList &objects) const;

    private:
        friend class EvolutionDataServer;
        struct Private;
        explicit Book(std::unique_ptr<Private> d);
        std::unique_ptr<Private> d;
    };

    // `busAddress` empty: the session bus.
    explicit EvolutionDataServer(const QString &busAddress);
    ~EvolutionDataServer();

    // Why the service cannot be reached here; none when it can.
    std::optional<QString> unavailableReason() const;

    // The enabled sources of a kind, the built-in one first, then by name.
    std::expected<QList<Source>, QString> sources(Kind kind) const;
    std::expected<std::unique_ptr<Book>, QString> open(const Source &source, Kind kind) const;

    // A text inside the double quotes of a query expression.
    static QString quoted(const QString &text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
