/*
 * Finds earlier meeting pages in a folder by their names, and writes a new page that carries their
 * decisions and open items forward. previousNotes() yields paths in the form Input.previousNotes
 * takes; render() reads those files, pulls items out through itemsUnder() and joins the collected
 * lines at the end. A page written here can later be an input of the same code, so the headings
 * and name pattern written and those searched for must change together. No state is kept between
 * calls.
 */
#include "files/MeetingNoteBuilder.h"

#include "platform/BlankTrim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv::MeetingNoteBuilder {

namespace {

// Cuts decisions and open items separately, after all pages are read, so the pages listed first
// win.
constexpr int kMaxCarried = 12;

// The items of every section headed exactly `heading`, in page order.
QStringList itemsUnder(const QString &heading, const QString &page)
{
    QStringList items;
    bool inside = false;
    for (const QString &raw : page.split(u'\n')) {
        const QString line = BlankTrim::trimmed(raw);
        if (line.startsWith(u"## ")) {
            // The whole line must match: "## Decisões anteriores" is not "## Decisões", so items a
            // page merely carried over are not carried again.
            inside = line == heading;
            continue;
        }
        if (!inside || !line.startsWith(u"- "))
            continue;
        const QString item = BlankTrim::trimmed(QStringView(line).sliced(2));
        // "(nenhuma)" is the filler render() writes for an empty list, not an item.
        if (!item.isEmpty() && item != u"(nenhuma)")
            items.append(item);
    }
    return items;
}

} // namespace

QString fileName(const QDateTime &date)
{
    // previousNotes() recognises pages by this prefix and suffix.
    return u"reuniao-"_s + date.toLocalTime().toString(u"yyyy-MM-dd-HHmm"_s) + u".md"_s;
}

QStringList previousNotes(const QString &folder, int limit)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::NoSort);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QFileInfo &info) {
                                     return !info.fileName().startsWith(u"reuniao-") || info.suffix() != u"md";
                                 }),
                  entries.end());
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime left = a.lastModified();
        const QDateTime right = b.lastModified();
        // Files without a valid time go last, and two of them count as equal, which keeps the
        // strict ordering stable_sort needs.
        if (!left.isValid() || !right.isValid())
            return left.isValid() && !right.isValid();
        return left > right;
    });
    QStringList paths;
    // mid() reads a length of -1 as "to the end", so a negative limit is raised to 0 and gives no
    // pages.
    for (const QFileInfo &info : entries.mid(0, std::max(limit, 0)))
        paths.append(info.filePath());
    return paths;
}

QString render(const Input &input)
{
    QStringList lines{u"# "_s + input.title, QString(),
                      u"Data: "_s
                          + QLocale(QLocale::Portuguese, QLocale::Brazil)
                                .toString(input.date.toLocalTime(), u"dd/MM/yyyy HH:mm"_s)};
    if (input.workspaceName)
        lines << u"Workspace: "_s + *input.workspaceName;
    lines << QString() << u"## Objetivo"_s << (input.objective.isEmpty() ? u"não definido"_s : input.objective);
    lines << QString() << u"## Pauta"_s
          << (input.nextStep.isEmpty() ? u"- não definida"_s : u"- "_s + input.nextStep);
    lines << QString() << u"## Documentos vinculados"_s;
    if (input.documents.isEmpty())
        lines << u"- (nenhum)"_s;
    for (const QString &path : input.documents)
        lines << u"- ["_s + QFileInfo(path).fileName() + u"]("_s
                     + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + u')';
    lines << QString();

    QStringList decisions;
    QStringList pending;
    for (const QString &notePath : input.previousNotes) {
        QFile file(notePath);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A new decoder per page, so an error in one does not mark the next. Storing the result as
        // a QString forces the decoding before hasError() is asked.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString page = decoder(file.readAll());
        if (decoder.hasError())
            continue;
        const QString suffix = u"  _("_s + QFileInfo(notePath).fileName() + u")_"_s;
        for (const QString &item : itemsUnder(u"## Decisões"_s, page))
            decisions << item + suffix;
        for (const QString &item : itemsUnder(u"## Pendências"_s, page)) {
            // Finished items are left out, "[X]" as well as "[x]"; an open one keeps its "[ ]" and
            // stays a checkbox.
            if (!item.toLower().startsWith(u"[x]"))
                pending << item + suffix;
        }
    }
    lines << u"## Decisões anteriores"_s;
    if (decisions.isEmpty())
        lines << u"- (nenhuma registrada)"_s;
    for (const QString &item : decisions.mid(0, kMaxCarried))
        lines << u"- "_s + item;
    lines << QString() << u"## Pendências vindas de antes"_s;
    if (pending.isEmpty())
        lines << u"- (nenhuma)"_s;
    for (const QString &item : pending.mid(0, kMaxCarried))
        lines << u"- "_s + item;
    // Sections to fill in, under the exact headings itemsUnder() is asked for when this page is an
    // earlier one.
    lines << QString() << u"## Notas"_s << QString() << QString() << u"## Decisões"_s << u"- "_s << QString()
          << u"## Pendências"_s << u"- [ ] responsável: não definido · prazo: não definido · "_s << QString();
    return lines.join(u'\n');
}

} // namespace orv::MeetingNoteBuilder
