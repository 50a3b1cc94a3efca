// The "Transcrição" pane: what it opens on, what each change writes, the OpenAI key's
// state, and the local runtime's rows and button as the installer finds things.
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "media/LocalWhisperInstaller.h"
#include "support/InMemorySecretStore.h"
#include "ui/base/ElidedLabel.h"
#include "ui/media/TranscriptionSettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Builds the settings pane over a ConfigStore in a temporary folder and a real
// LocalWhisperInstaller whose FFmpeg and Python lookups are replaced by lambdas. The tests click
// widgets found by object name, then read the written keys back through stored(). The installer
// reports what it found with its refreshed signal, which arrives later from the event loop, so a
// spy is set up before the action that triggers it and then waited on. ffmpeg stays empty
// throughout, so the local runtime is seen with Python found and FFmpeg missing.
class TranscriptionPane : public ::testing::Test {
protected:
    // Gives nullopt for a key that was not written, which tells an untouched setting from one
    // stored with its default value.
    std::optional<QString> stored(const char *key) const { return config.text(key); }
    template <typename T>
    T *child(const TranscriptionSettingsView &pane, const QString &name) const
    {
        return pane.findChild<T *>(name);
    }
    // Asks for the section's own hidden state, so the answer does not depend on the pane being on
    // screen. The name must exist, since the pointer is not checked.
    bool visible(const TranscriptionSettingsView &pane, const QString &name) const
    {
        return !child<QWidget>(pane, name)->isHidden();
    }

    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    // Read by the installer's lambda at each call, and declared before the installer so it is
    // there from the first one. Empty means not found.
    std::optional<QString> ffmpeg;
    // Both folders lie inside the temporary directory, and the Python answer is fixed, so the
    // results do not depend on what this machine has installed.
    LocalWhisperInstaller installer{config,
                                    {dir.filePath(u"rt"_s), dir.filePath(u"src"_s), [this] { return ffmpeg; },
                                     [] { return std::optional<QString>(u"/usr/bin/python3"_s); }}};
};

TEST_F(TranscriptionPane, OpensOnTheCloudEngineAndWritesNothingByBeingShown)
{
    TranscriptionSettingsView pane(config, installer);
    // wait() succeeds on a signal that arrives while it is waiting, so the look at the runtime has
    // to report from the event loop, not from inside show().
    QSignalSpy refreshed(&installer, &LocalWhisperInstaller::refreshed);
    pane.show();
    EXPECT_TRUE(child<QRadioButton>(pane, u"transcriptionEngine.openai"_s)->isChecked());
    EXPECT_EQ(child<QLabel>(pane, u"transcriptionEngineNote"_s)->text(),
              u"Envia o áudio para a API da OpenAI. Precisa de chave."_s);
    EXPECT_TRUE(visible(pane, u"transcriptionOpenAISection"_s));
    EXPECT_FALSE(visible(pane, u"transcriptionLocalModelSection"_s));
    EXPECT_FALSE(visible(pane, u"transcriptionRuntimeSection"_s));
    EXPECT_EQ(child<QLabel>(pane, u"transcriptionKeyState"_s)->text(), u"Nenhuma chave configurada"_s);
    // With nothing stored, the pane falls back to the turbo model and to verification switched on.
    EXPECT_EQ(child<QComboBox>(pane, u"transcriptionModel"_s)->currentText(), u"turbo"_s);
    EXPECT_TRUE(child<QCheckBox>(pane, u"transcriptionVerify"_s)->isChecked());
    // Being shown only looks at the runtime again.
    EXPECT_TRUE(refreshed.wait(5000));
    // Checked after the refresh has come back, so a write made by showing the pane or by the
    // refresh would be caught. The failing key is printed.
    for (const char *key : {"transcriptionEngine", "localWhisperModel", "localWhisperVerify"})
        EXPECT_FALSE(stored(key)) << key;

    // The key goes straight into the secret store and a second pane is built to read it. That pane
    // is not shown, so the label must be set during construction.
    secrets.items.insert(u"openAIAPIKey"_s, u"sk-abc"_s);
    TranscriptionSettingsView again(config, installer);
    EXPECT_EQ(child<QLabel>(again, u"transcriptionKeyState"_s)->text(), u"Chave configurada"_s);
}

TEST_F(TranscriptionPane, EachChoiceIsWrittenAtOnce)
{
    TranscriptionSettingsView pane(config, installer);
    pane.show();
    QSignalSpy refreshed(&installer, &LocalWhisperInstaller::refreshed);
    // One click has to do three things: store the engine, swap the visible sections, and look at
    // the runtime.
    child<QRadioButton>(pane, u"transcriptionEngine.local"_s)->click();
    EXPECT_EQ(stored("transcriptionEngine"), u"local"_s);
    EXPECT_FALSE(visible(pane, u"transcriptionOpenAISection"_s));
    EXPECT_TRUE(visible(pane, u"transcriptionLocalModelSection"_s));
    EXPECT_TRUE(visible(pane, u"transcriptionRuntimeSection"_s));
    EXPECT_TRUE(refreshed.wait(5000)); // choosing the local engine looks at the runtime

    auto *model = child<QComboBox>(pane, u"transcriptionModel"_s);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. The
    // signal is therefore emitted by hand, with the same index.
    model->setCurrentIndex(2);
    Q_EMIT model->activated(2);
    EXPECT_EQ(stored("localWhisperModel"), u"small"_s);
    child<QCheckBox>(pane, u"transcriptionVerify"_s)->click();
    // The check box starts checked, so one click stores the text "false".
    EXPECT_EQ(stored("localWhisperVerify"), u"false"_s);
    child<QRadioButton>(pane, u"transcriptionEngine.openai"_s)->click();
    EXPECT_EQ(stored("transcriptionEngine"), u"openai"_s);
}

// The note under the engine choice was laid out at its own size hint and cut off.
TEST_F(TranscriptionPane, TheEngineNoteSpansItsCardAndShowsWhole)
{
    TranscriptionSettingsView pane(config, installer);
    QSignalSpy refreshed(&installer, &LocalWhisperInstaller::refreshed);
    pane.resize(300, 900); // narrow enough that the note wraps
    pane.show();
    // Delivers the pending layout requests to all widgets at once, without running the rest of the
    // event loop, so the sizes below are final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto *note = child<QLabel>(pane, u"transcriptionEngineNote"_s);
    // The note takes its card's width less 14 pixels on each side: a card 270 wide would give it
    // 242.
    EXPECT_EQ(note->width(), note->parentWidget()->width() - 2 * 14);
    // Makes sure the next check means something: a note that fits on one line would not show
    // whether wrapped text is cut off.
    EXPECT_GT(note->heightForWidth(note->width()), note->fontMetrics().height()) << "the note wraps";
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    // Waits for the look at the runtime that show() set off, so it is over before the pane is
    // destroyed.
    EXPECT_TRUE(refreshed.wait(5000));
}

TEST_F(TranscriptionPane, RuntimeRowsFollowWhatTheInstallerFinds)
{
    // Both values are stored before the pane is built, so it opens on the local engine.
    config.setText("transcriptionEngine", u"local"_s);
    config.setText("localWhisperModel", u"large"_s);
    TranscriptionSettingsView pane(config, installer);
    QSignalSpy refreshed(&installer, &LocalWhisperInstaller::refreshed);
    pane.show();
    ASSERT_TRUE(refreshed.wait(5000));
    // A stored model outside the list leaves the menu without a choice.
    EXPECT_EQ(child<QComboBox>(pane, u"transcriptionModel"_s)->currentIndex(), -1);
    EXPECT_EQ(child<ElidedLabel>(pane, u"transcriptionFFmpegDetail"_s)->fullText(), u"não encontrado"_s);
    // property() gives an invalid value, which reads as false, when "ok" was not set at all. The
    // Python mark below, which must be true, shows that the property is really in use.
    EXPECT_FALSE(child<QLabel>(pane, u"transcriptionFFmpegMark"_s)->property("ok").toBool());
    EXPECT_EQ(child<ElidedLabel>(pane, u"transcriptionPythonDetail"_s)->fullText(), u"/usr/bin/python3"_s);
    EXPECT_TRUE(child<QLabel>(pane, u"transcriptionPythonMark"_s)->property("ok").toBool());
    // With FFmpeg missing, the Whisper row explains what to install. This wording has no colon
    // after "com", unlike the one the install itself reports below.
    EXPECT_EQ(child<ElidedLabel>(pane, u"transcriptionWhisperDetail"_s)->fullText(),
              u"FFmpeg não encontrado. Instale com sudo apt install ffmpeg."_s);
    auto *install = child<QPushButton>(pane, u"transcriptionInstall"_s);
    EXPECT_EQ(install->text(), u"Instalar Whisper local"_s);
    // The button stays enabled with FFmpeg missing, so that pressing it can lead to the
    // explanation.
    EXPECT_TRUE(install->isEnabled());
    EXPECT_TRUE(child<QLabel>(pane, u"transcriptionLogLine"_s)->isHidden());

    // Pressed: the install runs; without ffmpeg it stops at once and says why.
    install->click();
    QDeadlineTimer deadline(5000);
    // The loop waits for the wording with the colon, which belongs to the install's own result.
    // The text from the refresh differs, so it cannot end the wait early.
    while (installer.stage().message != u"FFmpeg não encontrado. Instale com: sudo apt install ffmpeg"_s
           && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(child<ElidedLabel>(pane, u"transcriptionWhisperDetail"_s)->fullText(),
              u"FFmpeg não encontrado. Instale com: sudo apt install ffmpeg"_s);
    // The button is usable again after the stop, so the user can retry once FFmpeg is installed.
    EXPECT_TRUE(install->isEnabled());
}

} // namespace
