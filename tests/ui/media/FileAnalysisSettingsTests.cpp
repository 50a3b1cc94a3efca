// The "Conteúdo de arquivos" pane: what it opens on, what each change writes, and the
// notes that follow the provider and model.
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "support/InMemorySecretStore.h"
#include "ui/media/FileAnalysisSettingsView.h"
#include "ui/settings/SettingsStyle.h"

#include <QComboBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Each test builds the pane over a fresh store in a temporary folder, changes a widget or calls
// the pane's logic, and then reads the raw text back by key through `stored`. That text is what
// the tests compare, so they pin the stored form of each setting as well as the fact that it was
// written. An empty optional means the key was never written, which is different from holding a
// default.
class FileAnalysisPane : public ::testing::Test {
protected:
    std::optional<QString> stored(const char *key) const { return config.text(key); }

    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
};

TEST_F(FileAnalysisPane, OpensOnDefaultsAndWritesNothingByBeingShown)
{
    FileAnalysisSettingsView pane(config);
    pane.show();
    EXPECT_EQ(pane.findChild<QComboBox *>(u"fileAnalysisProvider"_s)->currentText(), u"Ollama"_s);
    EXPECT_EQ(pane.findChild<QComboBox *>(u"fileAnalysisModel"_s)->currentText(), u"qwen2.5-coder:7b"_s);
    EXPECT_EQ(pane.findChild<QComboBox *>(u"fileAnalysisMaxSections"_s)->currentText(), u"Todas"_s);
    EXPECT_FALSE(pane.findChild<QCheckBox *>(u"fileAnalysisIncludeSourceText"_s)->isChecked());
    EXPECT_TRUE(pane.findChild<QCheckBox *>(u"fileAnalysisAutoOpen"_s)->isChecked());
    EXPECT_TRUE(pane.findChild<QCheckBox *>(u"fileAnalysisCategory.otherDocument"_s)->isChecked());
    // A null result means the warning does not exist at all; one that was merely hidden would fail
    // here.
    EXPECT_FALSE(pane.findChild<QWidget *>(u"fileAnalysisCredentialWarning"_s));
    // The boxes above show defaults, yet the keys stay absent, so a default on display cannot be
    // mistaken for a choice.
    EXPECT_FALSE(stored("fileAnalysisProvider"));
    EXPECT_FALSE(stored("fileAnalysisModel"));
}

TEST_F(FileAnalysisPane, ProviderChangeResetsTheModelAndWarnsWithoutAKey)
{
    FileAnalysisSettingsView pane(config);
    auto *provider = pane.findChild<QComboBox *>(u"fileAnalysisProvider"_s);
    provider->setCurrentIndex(1);
    // Qt sends `activated` only when a person picks an entry, not from `setCurrentIndex`, so the
    // test has to emit it.
    Q_EMIT provider->activated(1);
    EXPECT_EQ(stored("fileAnalysisProvider"), u"openAI"_s);
    EXPECT_EQ(stored("fileAnalysisModel"), u"gpt-5.5"_s);
    EXPECT_EQ(pane.logic().providerCaption(), u"O texto extraído e as imagens são enviados ao OpenAI."_s);
    EXPECT_TRUE(pane.logic().credentialMissing());
    // The same pane sees the new key without being rebuilt.
    ASSERT_TRUE(config.setSecret(Settings::openAIAPIKey, u"sk-x"_s));
    EXPECT_FALSE(pane.logic().credentialMissing());

    pane.logic().setModel(u"meu-modelo"_s);
    // A model typed by hand is put at the head of the list.
    EXPECT_EQ(pane.logic().availableModels().first(), u"meu-modelo"_s);
    EXPECT_FALSE(pane.logic().modelHasVision());
    pane.logic().setModel(u"gpt-4o"_s);
    EXPECT_TRUE(pane.logic().modelHasVision());
}

TEST_F(FileAnalysisPane, EveryChangeIsStoredAtOnce)
{
    FileAnalysisSettingsView pane(config);
    for (const char *name : {"image", "pdf", "word", "presentation", "spreadsheet", "otherDocument"})
        pane.findChild<QCheckBox *>(u"fileAnalysisCategory."_s + QString::fromLatin1(name))->setChecked(false);
    // With every box cleared an empty list is stored rather than no key, because an absent key
    // brings back defaults such as `otherDocument` being checked.
    EXPECT_EQ(stored("fileAnalysisEnabledCategories"), u"[]"_s);
    pane.findChild<QCheckBox *>(u"fileAnalysisCategory.pdf"_s)->setChecked(true);
    EXPECT_EQ(stored("fileAnalysisEnabledCategories"), u"[\"pdf\"]"_s);

    auto *limit = pane.findChild<QComboBox *>(u"fileAnalysisMaxSections"_s);
    // The current index is left alone, so the stored 100 has to come from the index carried by the
    // signal.
    Q_EMIT limit->activated(4);
    EXPECT_EQ(stored("fileAnalysisMaxSections"), u"100"_s);
    pane.findChild<QCheckBox *>(u"fileAnalysisAutoOpen"_s)->setChecked(false);
    EXPECT_EQ(stored("fileAnalysisAutoOpen"), u"false"_s);
    pane.logic().setDocumentDetail(FileAnalysisDetail::deep);
    EXPECT_EQ(stored("fileAnalysisDocumentDetail"), u"deep"_s);
}

} // namespace
