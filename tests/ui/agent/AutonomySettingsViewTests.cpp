/*
 * Operates the autonomy settings page as a user would, over a real config store in a temporary
 * folder. Buttons are found by their text and clicked, a lambda answers in place of the folder
 * dialog, and the rows on the page are compared with the stored setting. The lookups depend on
 * object names and on the Portuguese interface texts, so renaming or rewording one of those means
 * changing the tests too.
 */
#include "ui/agent/AutonomySettingsView.h"

#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "ui/base/ElidedLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class AutonomyPage : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    OrvPersistence persistence{tmp.filePath(u"OrvOperator"_s), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};

    QStringList shownFolders(const QWidget &page) const
    {
        QStringList out;
        for (const ElidedLabel *label : page.findChildren<ElidedLabel *>(u"autonomyFolder"_s)) {
            // Asks whether the label would show if the page did, which leaves out hidden rows that
            // are still children of the page.
            if (label->isVisibleTo(&page))
                out.append(label->fullText());
        }
        return out;
    }
    // Returns the first button with this text even if it is hidden, so a test can check that it is
    // hidden; null means there is no such button.
    QPushButton *button(const QWidget &page, const QString &text) const
    {
        for (QPushButton *b : page.findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    bool emptyStateShown(const QWidget &page) const
    {
        const auto labels = page.findChildren<QLabel *>(u"autonomyEmptyTitle"_s);
        return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) {
            return l->isVisibleTo(&page) && l->text() == u"Nenhuma pasta declarada"_s;
        });
    }
};

TEST_F(AutonomyPage, AddingAndRemovingFoldersShowsWhatIsSaved)
{
    AutonomySettingsView page(config);
    page.resize(700, 600);
    page.show();
    EXPECT_TRUE(emptyStateShown(page));
    ASSERT_TRUE(button(page, u"Remover todas"_s));
    EXPECT_FALSE(button(page, u"Remover todas"_s)->isVisibleTo(&page));

    int picks = 0;
    // Answers at once, so click() returns with the folders already added. The paths come in
    // reverse order to show that the page sorts them.
    page.setFolderPicker([&](const AutonomySettingsLogic::PickerRequest &request, QWidget *) {
        ++picks;
        EXPECT_TRUE(request.directories && request.allowsMultipleSelection && request.canCreateDirectories);
        return QStringList{u"/srv/zeta"_s, u"/srv/alpha"_s};
    });
    button(page, u"Adicionar pasta…"_s)->click();
    EXPECT_EQ(picks, 1);
    EXPECT_FALSE(emptyStateShown(page));
    EXPECT_EQ(shownFolders(page), (QStringList{u"/srv/alpha"_s, u"/srv/zeta"_s}));
    EXPECT_EQ(config.get(Settings::autonomyWritablePaths), (QStringList{u"/srv/alpha"_s, u"/srv/zeta"_s}));
    EXPECT_TRUE(button(page, u"Remover todas"_s)->isVisibleTo(&page));

    // The tooltip carries the path and so tells one row's button from another's. The click waits
    // until the loop is over, because it may replace the very buttons being walked.
    QToolButton *removeAlpha = nullptr;
    for (QToolButton *b : page.findChildren<QToolButton *>()) {
        if (b->isVisibleTo(&page) && b->toolTip() == u"Remover /srv/alpha"_s)
            removeAlpha = b;
    }
    ASSERT_TRUE(removeAlpha);
    removeAlpha->click();
    EXPECT_EQ(shownFolders(page), QStringList{u"/srv/zeta"_s});

    button(page, u"Remover todas"_s)->click();
    EXPECT_TRUE(emptyStateShown(page));
    EXPECT_TRUE(config.get(Settings::autonomyWritablePaths).isEmpty());
}

TEST_F(AutonomyPage, ShowsTheStoredListAndTheFourRulesWhenShown)
{
    AutonomySettingsView page(config);
    // Written after the page is built, so a page that read the list just in its constructor would
    // fail here.
    config.set(Settings::autonomyWritablePaths, {u"/opt/work"_s}); // changed elsewhere before the page shows
    page.show();
    EXPECT_EQ(shownFolders(page), QStringList{u"/opt/work"_s});
    QStringList rules;
    for (const QLabel *l : page.findChildren<QLabel *>(u"autonomyRule"_s))
        rules.append(l->text());
    EXPECT_EQ(rules, AutonomySettingsLogic::rules());
}

} // namespace
