/*
 * Turns a request from another program into an address and a line of text, or into an error when
 * the input is refused. Nothing is opened or run here; the caller passes the address on.
 */
#include "app/DesktopIntents.h"

#include "app/LaunchArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace orv::DesktopIntents {

// Counts grapheme boundaries, so a letter with its combining marks is not cut apart. For "abc" a
// count of 2 stops at position 2 and gives "ab"; a count of 5 runs out of boundaries after 3 and
// gives the whole text.
QString leadingCharacters(const QString &text, int count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && graphemes.toNextBoundary() >= 0)
        ++seen;
    return seen < count || graphemes.position() < 0 ? text : text.left(graphemes.position());
}

std::expected<Outcome, Error> askAgent(const QString &prompt)
{
    if (prompt.trimmed().isEmpty())
        return std::unexpected(Error::of(u"Prompt cannot be empty"_s));
    // Only the line shown is cut, at 60 characters; the address carries the whole prompt.
    return Outcome{u"orvaneterm://agent?prompt="_s + encodedQueryValue(prompt),
                   u"Sent to agent: "_s + leadingCharacters(prompt, 60)};
}

std::expected<Outcome, Error> runCommand(const QString &command)
{
    if (command.trimmed().isEmpty())
        return std::unexpected(Error::of(u"Command cannot be empty"_s));
    return Outcome{u"orvaneterm://run?command="_s + encodedQueryValue(command),
                   u"Running: "_s + leadingCharacters(command, 50)};
}

std::expected<Outcome, Error> newTab(const QString &type, const std::optional<QString> &directory, const QString &home,
                                     const std::function<bool(const QString &, const QString &)> &isOpen)
{
    if (type != u"terminal" && type != u"explorer" && type != u"git")
        return std::unexpected(Error::of(u"Tab type must be terminal, explorer or git"_s));
    const QString folder = directory.value_or(home);
    // The address focuses a tab of the kind already open in the folder; the answer must
    // not claim a new one then.
    const bool existing = isOpen && isOpen(type, folder);
    // The type needs no encoding, being one of the three words checked above; the folder can hold
    // any character and does.
    return Outcome{u"orvaneterm://newTab?type="_s + type + u"&path="_s + encodedQueryValue(folder),
                   (existing ? u"Focused existing "_s : u"Created new "_s) + type + u" tab"_s};
}

std::expected<Outcome, Error> openTerminal(const std::optional<QString> &directory, bool newTab, const QString &home)
{
    const QString folder = directory.value_or(home);
    if (!QFileInfo::exists(folder))
        return std::unexpected(Error::of(u"Directory not found: "_s + folder));
    // The last component; the root folder's is "/".
    const QString clean = QDir::cleanPath(folder);
    // cleanPath() drops a trailing slash, after which fileName() would be empty: "/srv/data/"
    // becomes "/srv/data" and shows as "data". The address keeps the folder as given.
    const QString last = clean == u"/" ? clean : QFileInfo(clean).fileName();
    return Outcome{openAddress(folder, newTab), u"Opened terminal at "_s + last};
}

} // namespace orv::DesktopIntents
