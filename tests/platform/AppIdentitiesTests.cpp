// The application-id table: a listed bundle identifier also matches the ids the same
// application has on a Linux desktop.
#include "platform/AppIdentities.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv {
namespace {

TEST(AppIdentities, AListedAppMatchesItselfAndItsLinuxIdsOnly)
{
    const QStringList listed{u"com.bitwarden.desktop"_s, u"com.apple.keychainaccess"_s, u"org.example.Own"_s};
    struct Case {
        const char *name;
        QString seen;
        bool matches;
    };
    const Case cases[] = {
        {"the_listed_id_itself", u"com.bitwarden.desktop"_s, true},
        {"window_class_in_another_case", u"Bitwarden"_s, true},
        {"desktop_id_with_suffix", u"org.gnome.seahorse.Application.desktop"_s, true},
        {"a_user_added_id_exactly", u"org.example.Own"_s, true},
        {"a_user_added_id_is_case_sensitive", u"org.example.own"_s, false},
        {"an_unlisted_manager", u"1password"_s, false},
        {"empty_source", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppIdentities::listContains(listed, c.seen), c.matches);
    }
}

} // namespace
} // namespace orv
