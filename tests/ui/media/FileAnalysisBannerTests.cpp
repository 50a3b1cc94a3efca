// The file analysis banner as a person sees it, offscreen: nothing while idle, the
// success card with its count, summary and buttons, the failure card, and what each
// button does.
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "media/FileAnalysisJobController.h"
#include "support/InMemorySecretStore.h"
#include "ui/base/ElidedLabel.h"
#include "ui/media/FileAnalysisBannerView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Runs a real queue and a real banner, with `instant` in place of the analysis itself. Paths go in
// through `finish`, which starts the queue and turns the event loop until it stops running; the
// banner follows the queue's status, and its callbacks write to `opened`, `revealed` and
// `settingsOpened`, where the tests look after each click. `banner` has to stay the last member,
// so that it is built after the queue and the lists it uses and destroyed before them. The final
// test calls the card logic directly, with no queue or widget.
class BannerOnScreen : public ::testing::Test {
protected:
    // Results at once: "<file>.md", or a missing key for a file named "falha".
    static std::expected<QString, FileAnalysisError> instant(const QString &path,
                                                             const FileContentAnalysis::Preferences &,
                                                             const FileContentAnalysis::Progress &,
                                                             const CancellationToken &)
    {
        // The whole path is matched, so a folder with this word in its name would make the file
        // fail too.
        if (path.contains(u"falha"_s))
            return std::unexpected(FileAnalysisError::missingCredential(u"OpenAI"_s));
        return path + u".md"_s;
    }

    void finish(const QStringList &paths)
    {
        queue.start(paths);
        QDeadlineTimer deadline(5000);
        while (queue.status().kind == FileAnalysisStatus::Kind::running && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // An ASSERT in a helper returns from the helper alone: after a timeout the failure is
        // recorded, but the test body goes on.
        ASSERT_NE(queue.status().kind, FileAnalysisStatus::Kind::running);
    }

    template <typename T>
    T *child(const char *name) const
    {
        // Null unless a child has both this name and type T. Callers use the result unchecked, so
        // the names must match the view's object names.
        return banner.findChild<T *>(QString::fromLatin1(name));
    }
    // `isHidden` reads the widget's own state, while `isVisible` would also depend on its parents
    // being on screen.
    bool shown(const char *name) const { return !child<QWidget>(name)->isHidden(); }

    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    FileAnalysisJobController queue{config, &instant};
    QStringList opened;
    QStringList revealed;
    int settingsOpened = 0;
    FileAnalysisBannerView banner{queue,
                                  {[this](const QString &p) { opened << p; },
                                   [this](const QStringList &p) { revealed = p; }, [this] { ++settingsOpened; }}};
};

TEST_F(BannerOnScreen, IdleShowsNothingAndThreeResultsShowTheirSummary)
{
    EXPECT_TRUE(banner.isHidden());

    finish({u"/d/a.pdf"_s, u"/d/b.pdf"_s, u"/d/c.pdf"_s});
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(child<QLabel>("fileAnalysisBannerTitle")->text(), u"3 análises prontas"_s);
    // The first output is named and the others are counted: 3 results give "a.pdf.md" and 3 - 1 =
    // 2.
    EXPECT_EQ(child<ElidedLabel>("fileAnalysisBannerDetail")->fullText(), u"a.pdf.md + 2"_s);
    EXPECT_EQ(child<QPushButton>("fileAnalysisOpen")->text(), u"Abrir primeira"_s);
    EXPECT_TRUE(shown("fileAnalysisReveal"));
    EXPECT_TRUE(shown("fileAnalysisClose"));
    EXPECT_FALSE(shown("fileAnalysisCancel"));
    EXPECT_FALSE(shown("fileAnalysisSettings"));

    child<QPushButton>("fileAnalysisOpen")->click();
    EXPECT_EQ(opened, QStringList{u"/d/a.pdf.md"_s});
    child<QPushButton>("fileAnalysisReveal")->click();
    EXPECT_EQ(revealed, (QStringList{u"/d/a.pdf.md"_s, u"/d/b.pdf.md"_s, u"/d/c.pdf.md"_s}));

    child<QToolButton>("fileAnalysisClose")->click();
    EXPECT_EQ(queue.status().kind, FileAnalysisStatus::Kind::idle);
    EXPECT_TRUE(banner.isHidden());

    // The same banner serves a second run after being closed, and a single result turns both title
    // and button to the singular.
    finish({u"/d/x.docx"_s});
    EXPECT_EQ(child<QLabel>("fileAnalysisBannerTitle")->text(), u"Análise pronta"_s);
    EXPECT_EQ(child<QPushButton>("fileAnalysisOpen")->text(), u"Abrir"_s);
}

TEST_F(BannerOnScreen, FailureShowsTheMessageAndTheSettingsWhenTheyHelp)
{
    finish({u"/d/falha.pdf"_s});
    EXPECT_TRUE(child<QLabel>("fileAnalysisBannerTitle")->isHidden()); // the file's name is not shown
    EXPECT_EQ(child<ElidedLabel>("fileAnalysisBannerDetail")->fullText(),
              u"Configure a credencial de OpenAI em Provedores IA."_s);
    EXPECT_TRUE(shown("fileAnalysisSettings"));
    EXPECT_FALSE(shown("fileAnalysisOpen"));
    EXPECT_FALSE(shown("fileAnalysisReveal"));
    child<QPushButton>("fileAnalysisSettings")->click();
    EXPECT_EQ(settingsOpened, 1);
}

TEST(FileAnalysisBannerCard, RunningCardAndSummaries)
{
    const auto running = FileAnalysisBannerLogic::card(FileAnalysisStatus::running(u"a.pdf (2/3)"_s, u"Gravando Markdown…"_s));
    EXPECT_EQ(running.title, u"Analisando a.pdf (2/3)"_s);
    EXPECT_EQ(running.subtitle, u"Gravando Markdown…"_s);
    // A success without outputs still gets a card, counted as 0 in the plural, but no label for
    // opening since there is no first file.
    const auto none = FileAnalysisBannerLogic::card(FileAnalysisStatus::succeeded({}));
    EXPECT_EQ(none.title, u"0 análises prontas"_s);
    EXPECT_FALSE(none.openLabel);
    EXPECT_EQ(FileAnalysisBannerLogic::outputLabel({}), QString());
}

} // namespace
