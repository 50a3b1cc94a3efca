/*
 * Checks how values of secret-looking variables are picked out of shell lines and then hidden in
 * later text. The table test calls the static valuesAssignedIn() and compares the list it returns.
 * The other tests each hold one object: learnFromLine() adds to what it knows, and mask() and
 * redact() then write [oculto] over those values, so a value has to be learned before it can be
 * hidden.
 */
#include "safety/SessionSecretValues.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

struct LearnCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string_view name;
    QString line;
    QStringList values;
};

class SessionValuesLearned : public ::testing::TestWithParam<LearnCase> {};

TEST_P(SessionValuesLearned, FromTheLinesSentToTheShell)
{
    EXPECT_EQ(SessionSecretValues::valuesAssignedIn(GetParam().line), GetParam().values);
}

// The rows pin the bounds: abc is too short to learn and abcd is kept; 3600 is dropped and 123456
// is kept. An expansion anywhere drops the whole value, so pre$X does not yield pre.
INSTANTIATE_TEST_SUITE_P(
    SessionSecretValues, SessionValuesLearned,
    ::testing::Values(
        LearnCase{"export_of_a_pass_variable", u"export DB_PASS=hunter22"_s, {u"hunter22"_s}},
        LearnCase{"names_match_in_any_case", u"export api_key='k3y value' my_Token=\"tok-123\""_s,
                  {u"k3y value"_s, u"tok-123"_s}},
        LearnCase{"prefix_assignment_of_a_command", u"GH_TOKEN=ghtok99 gh pr list"_s, {u"ghtok99"_s}},
        LearnCase{"every_segment_of_a_chained_line",
                  u"cd /srv && SECRET_X=abcd ./run; export OTHER=1 KEYFILE=/k/id | cat"_s,
                  {u"abcd"_s, u"/k/id"_s}},
        LearnCase{"declare_typeset_local_and_env",
                  u"declare -x PGPASSWORD=pg-pass1; typeset A_KEY=akey1; env -i X_TOKEN=xt-99 make"_s,
                  {u"pg-pass1"_s, u"akey1"_s, u"xt-99"_s}},
        LearnCase{"fish_set_with_flags_and_csh_setenv",
                  u"set -gx NPM_TOKEN npm-tok-1; setenv MY_PASS csh-pass"_s, {u"npm-tok-1"_s, u"csh-pass"_s}},
        LearnCase{"names_without_a_secret_word_are_not_learned", u"export PATH=/usr/bin HOME=/home/ana"_s, {}},
        LearnCase{"expansions_are_not_known_values",
                  u"export DB_PASS=$(cat ~/.pw) API_KEY=\"$OTHER\" TOKEN=`pass show x` SECRET=pre$X"_s, {}},
        LearnCase{"single_quotes_keep_a_dollar_literal", u"export DB_PASS='pa$$word'"_s, {u"pa$$word"_s}},
        LearnCase{"short_values_are_ignored", u"export DB_PASS=abc MY_KEY=1"_s, {}},
        LearnCase{"switches_and_small_counts_are_no_secrets",
                  u"export USE_KEYRING=true TOKEN_TTL=3600 SSH_KEY_MODE=Auto DB_PASS=123456"_s, {u"123456"_s}},
        LearnCase{"a_quoted_name_is_no_assignment", u"\"DB_PASS\"=hunter22 run"_s, {}},
        LearnCase{"an_echo_or_comment_teaches_nothing", u"echo DB_PASS=hunter22 # SECRET=zzzz"_s, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SessionSecretValues, MasksEveryLearnedValueAndLeavesTheRestAlone)
{
    SessionSecretValues values;
    EXPECT_EQ(values.mask(u"hunter22"_s), u"hunter22"_s) << "nothing is masked before a value is learned";
    values.learnFromLine(u"export DB_PASS=hunter22"_s);
    // This value starts with the one before it. Replacing hunter22 first would turn it into
    // [oculto]-old and leave its tail readable.
    values.learnFromLine(u"export DB_PASS_OLD=hunter22-old"_s);

    // The longer value wins where they overlap; output lines, a value inside a word.
    EXPECT_EQ(values.mask(u"a hunter22\nb hunter22-old\nc xhunter22y"_s), u"a [oculto]\nb [oculto]\nc x[oculto]y"_s);
    // The value abc is too short to be learned, so it is the variable's name that gets it hidden,
    // which adds the first of the two kinds.
    const SecretRedactor::Result r = values.redact(u"senha: hunter22, GH_TOKEN=abc"_s);
    EXPECT_EQ(r.text, u"senha: [oculto], GH_TOKEN=[oculto]"_s);
    EXPECT_EQ(r.kinds, (QStringList{u"variável de senha ou token"_s, SessionSecretValues::kindName()}));
    EXPECT_EQ(values.count(), 2);
}

TEST(SessionSecretValues, AMarkAlreadyInTheTextStaysWhole)
{
    SessionSecretValues values;
    // The value culto is also part of the mark itself. A plain replace would turn an existing
    // [oculto] into [o[oculto]].
    values.learnFromLine(u"export A_KEY=culto"_s);
    EXPECT_EQ(values.mask(u"[oculto] culto"_s), u"[oculto] [oculto]"_s);
}

TEST(SessionSecretValues, LearnsAndMasksFromManyThreadsAtOnce)
{
    SessionSecretValues values;
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const QString mine = u"value-%1-secret"_s.arg(t);
            // Each thread learns its own value before masking it, so the mask must succeed
            // whatever the other threads are adding.
            values.learnFromLine(QString(u"export T%1_TOKEN="_s.arg(t) + mine));
            for (int i = 0; i < 200; ++i) {
                if (values.mask(u"x "_s + mine) != u"x [oculto]"_s)
                    ++wrong;
            }
        });
    }
    // The threads hold references to these locals, and both totals are final only after the joins.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(values.count(), 8);
}

} // namespace
