// Meeting pages: which earlier pages are read, what they pass on, and the page itself.
#include "FilesTestSupport.h"
#include "files/MeetingNoteBuilder.h"

#include <QFile>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

using MeetingPages = test::TempTree;

// Sets the modification time explicitly, because files written moments apart could not be ordered
// reliably. ReadWrite leaves the content as it is, and setFileTime needs the file open.
void touchAt(const QString &file, const QDateTime &when)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST_F(MeetingPages, EarlierPagesAreTheFoldersMeetingFilesNewestFirst)
{
    put(u"reuniao-2026-01-10-0900.md"_s);
    put(u"reuniao-2026-02-01-1500.md"_s);
    // Neither this file nor the next is a meeting page: one lacks the "reuniao-" prefix, the other
    // the ".md" suffix.
    put(u"notas.md"_s);
    put(u"reuniao-x.txt"_s);
    const QDateTime base(QDate(2026, 3, 1), QTime(12, 0));
    // The times run against the names: the February page is made five days older than the January
    // one. January coming first proves that modification time decides, not the date in the name.
    touchAt(path(u"reuniao-2026-02-01-1500.md"_s), base.addDays(-5));
    touchAt(path(u"reuniao-2026-01-10-0900.md"_s), base);
    EXPECT_EQ(MeetingNoteBuilder::previousNotes(tmp.path(), 5),
              (QStringList{path(u"reuniao-2026-01-10-0900.md"_s), path(u"reuniao-2026-02-01-1500.md"_s)}));
    EXPECT_EQ(MeetingNoteBuilder::previousNotes(tmp.path(), 1).size(), 1);
    EXPECT_TRUE(MeetingNoteBuilder::previousNotes(path(u"absent"_s), 5).isEmpty());
}

TEST_F(MeetingPages, PageCarriesDecisionsAndOpenItemsOfEarlierPages)
{
    // Two decisions and one open item should pass. The bare dash, "(nenhuma)" and the loose
    // paragraph are no decisions, both spellings of a ticked box count as done, and "nota" stands
    // under a heading that is not carried over.
    put(u"reuniao-new.md"_s, "# R\n## Decisões\n- usar Qt\n-\n- (nenhuma)\nparágrafo solto\n- manter testes\n"
                             "## Pendências\n- [x] feito\n- [X] também feito\n- [ ] revisar contrato\n## Notas\n- nota\n");
    put(u"reuniao-crlf.md"_s, "## Decisões\r\n- perdida\r\n");
    QByteArray many = "## Decisões\n";
    // Fifteen decisions exceed what is taken from one page: d1 to d10 are carried and d11 is not.
    // The two from the newer page do not use up that allowance, so the limit is per page, not for
    // the whole list.
    for (int i = 1; i <= 15; ++i)
        many += "- d" + QByteArray::number(i) + "\n";
    put(u"reuniao-old.md"_s, many);

    MeetingNoteBuilder::Input input;
    input.title = u"Reunião · Projeto"_s;
    // An assigned but empty name still prints the "Workspace: " line. Leaving the field unset, as
    // the last test does, drops the line.
    input.workspaceName = QString();
    input.documents = {u"/docs/Plano 2026.pdf"_s};
    input.previousNotes = {path(u"reuniao-new.md"_s), path(u"reuniao-crlf.md"_s), path(u"reuniao-old.md"_s)};
    input.date = QDateTime(QDate(2026, 3, 5), QTime(14, 30));
    const QString page = MeetingNoteBuilder::render(input);

    // The space in the document's name is kept in the link text but becomes %20 in the target,
    // where a raw space would break the Markdown link.
    const QString expectedHead = u"# Reunião · Projeto\n\nData: 05/03/2026 14:30\nWorkspace: \n\n## Objetivo\n"
                                 u"não definido\n\n## Pauta\n- não definida\n\n## Documentos vinculados\n"
                                 u"- [Plano 2026.pdf](file:///docs/Plano%202026.pdf)\n\n## Decisões anteriores\n"
                                 u"- usar Qt  _(reuniao-new.md)_\n- manter testes  _(reuniao-new.md)_\n"_s;
    EXPECT_TRUE(page.startsWith(expectedHead)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"- d10  _(reuniao-old.md)_\n\n## Pendências vindas de antes\n"
                              u"- [ ] revisar contrato  _(reuniao-new.md)_\n\n## Notas\n\n\n## Decisões\n- \n\n"
                              u"## Pendências\n- [ ] responsável: não definido · prazo: não definido · \n"_s))
        << page.toStdString();
    // The page with CRLF line ends passes nothing on.
    EXPECT_FALSE(page.contains(u"perdida"_s));
    EXPECT_FALSE(page.contains(u"d11"_s));
    EXPECT_TRUE(page.endsWith(u"· \n"_s));
    EXPECT_EQ(MeetingNoteBuilder::fileName(input.date), u"reuniao-2026-03-05-1430.md"_s);
}

TEST(MeetingPageHeader, NoWorkspaceMeansNoWorkspaceLineAndEmptyHistoryIsSaid)
{
    // The workspace, documents and earlier pages stay unset, so the page has to fill those
    // sections with its "none" texts. The next step becomes the agenda's item, and 9:05 is padded
    // to 09:05.
    MeetingNoteBuilder::Input input;
    input.title = u"Reunião"_s;
    input.objective = u"Fechar escopo"_s;
    input.nextStep = u"Orçamento"_s;
    input.date = QDateTime(QDate(2026, 1, 2), QTime(9, 5));
    const QString page = MeetingNoteBuilder::render(input);
    EXPECT_TRUE(page.startsWith(u"# Reunião\n\nData: 02/01/2026 09:05\n\n## Objetivo\nFechar escopo\n\n## Pauta\n"
                                u"- Orçamento\n\n## Documentos vinculados\n- (nenhum)\n\n## Decisões anteriores\n"
                                u"- (nenhuma registrada)\n\n## Pendências vindas de antes\n- (nenhuma)\n"_s))
        << page.toStdString();
}

} // namespace
