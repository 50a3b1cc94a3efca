// The share submenu: disabled without files, shares by itself or only reports the choice.
#include "ui/base/SystemShareMenu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Finds an entry by its exact title; null when the menu has none, which is checked before the
// first trigger.
QAction *entry(QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

TEST(SystemShareMenu, SharesItselfOrHandsTheChoiceOverAndIsOffWithoutFiles)
{
    const QString copy = u"copiar caminho(s)"_s; // always offered in a windowed application
    // A known content makes an unwanted copy visible in the check after the first trigger.
    QGuiApplication::clipboard()->setText(u"before"_s);

    SystemShareMenu none(u"Compartilhar"_s, {});
    EXPECT_FALSE(none.isEnabled());

    // Given a callback, the menu passes on the chosen service and leaves the sharing to it.
    QList<QString> chosen;
    SystemShareMenu reporting(u"Compartilhar"_s, {u"/tmp/a b.txt"_s},
                              [&](const ShareServices::Service &service) { chosen << service.title; });
    ASSERT_TRUE(reporting.isEnabled());
    ASSERT_NE(entry(reporting, copy), nullptr);
    entry(reporting, copy)->trigger();
    EXPECT_EQ(chosen, QList<QString>{copy});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s) << "the caller shares, not the menu";

    // Without a callback the menu acts itself: one path per line, with the space in the first left
    // unquoted.
    SystemShareMenu sharing(u"Compartilhar"_s, {u"/tmp/a b.txt"_s, u"/tmp/c"_s});
    entry(sharing, copy)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/tmp/a b.txt\n/tmp/c"_s);
}

} // namespace
