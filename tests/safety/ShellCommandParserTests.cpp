/*
 * Checks how a shell line is broken into commands, from plain separators to scripts nested in
 * quotes, substitutions, here-documents and other languages. commands() gives a flat list that
 * includes the nested commands, pipelines() groups just the outer ones, and parse() adds a flag
 * for nesting that went too deep. parseSegment() reads a single command, which unwrap() then
 * strips of wrappers such as sudo or env. Tables cover commands() and unwrap(), comparing commands
 * as joined text, while the remaining tests look at single fields such as raw text and
 * redirections.
 */
#include "safety/ShellCommandParser.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Drops the arguments, for checks where just the command names and their order matter.
QStringList executables(const QString &line)
{
    QStringList out;
    for (const ParsedCommand &c : ShellCommandParser::commands(line))
        out.append(c.executable);
    return out;
}

// What the line's commands are, written "exe arg arg" each.
QStringList spelled(const QString &line)
{
    // Joining with one blank hides where words begin and end: echo 'a;b' and echo a;b as separate
    // pieces are told apart by the number of list entries, not by quotes. Word boundaries
    // themselves are checked through tokenizeWords() further down.
    QStringList out;
    for (const ParsedCommand &c : ShellCommandParser::commands(line))
        out.append((QStringList{c.executable} + c.arguments).join(u' '));
    return out;
}

struct CommandsCase {
    // Used as the suffix of the test's name, so it has to be unique within its table and made of
    // letters, digits and underscores.
    std::string_view name;
    QString line;
    QStringList expected; // each command spelled "exe arg arg"
};

class Commands : public ::testing::TestWithParam<CommandsCase> {};

TEST_P(Commands, AreReadInOrderWithTheirArguments)
{
    // The whole list is compared, so order and repeats count: a command that is read twice must be
    // listed twice in the expected value.
    EXPECT_EQ(spelled(GetParam().line), GetParam().expected);
}

// An outer command comes before the commands found inside it, and a script fed to a shell comes
// after that shell. Text printed into a shell is read both as written and with its escapes
// decoded: printf 'ls\nrm x' gives lsnrm x from the first reading, where the backslash just
// protects the n, then ls and rm x from the second. In the octal row, \0162 decodes to the letter
// r, so 0162m x becomes rm x. Both readings stay in the list, so neither can hide a command.
INSTANTIATE_TEST_SUITE_P(
    ShellCommandParser, Commands,
    ::testing::Values(
        // separators and pipes
        CommandsCase{"chain_and_pipe", u"cd /tmp && rm -rf build; ls | wc -l"_s,
                     {u"cd /tmp"_s, u"rm -rf build"_s, u"ls"_s, u"wc -l"_s}},
        CommandsCase{"or_and_background", u"a || b & c"_s, {u"a"_s, u"b"_s, u"c"_s}},
        CommandsCase{"line_breaks_separate", u"a\nb\r\nc"_s, {u"a"_s, u"b"_s, u"c"_s}},
        CommandsCase{"empty_line", QString(), {}},
        CommandsCase{"only_separators", u" ; && | \n"_s, {}},
        // quotes and escapes
        CommandsCase{"quoted_separators_do_not_split", u"echo 'a;b' | grep \"x|y\""_s,
                     {u"echo a;b"_s, u"grep x|y"_s}},
        CommandsCase{"escaped_quote_inside_double_quotes_does_not_close_it",
                     u"echo \"x\\\"\" ; rm -fr ~"_s, {u"echo x\""_s, u"rm -fr ~"_s}},
        CommandsCase{"backslash_protects_a_separator", u"echo a\\;b"_s, {u"echo a;b"_s}},
        CommandsCase{"continued_line_joins_words", u"rm -fr \\\n~"_s, {u"rm -fr ~"_s}},
        CommandsCase{"quoted_command_word", u"'r'm -fr ~; \\rm x"_s, {u"rm -fr ~"_s, u"rm x"_s}},
        CommandsCase{"escapes_printed_into_a_shell_are_read_decoded_too", u"printf 'ls\\nrm x' | sh"_s,
                     {u"printf ls\\nrm x"_s, u"sh"_s, u"lsnrm x"_s, u"ls"_s, u"rm x"_s}},
        CommandsCase{"echo_octal_escapes", u"echo -e '\\0162m x' | bash"_s,
                     {u"echo -e \\0162m x"_s, u"bash"_s, u"0162m x"_s, u"rm x"_s}},
        CommandsCase{"ansi_c_quotes_are_decoded", u"$'\\x72m' $'-\\146r' $'\\u007e'"_s, {u"rm -fr ~"_s}},
        CommandsCase{"escaped_quote_in_ansi_c_quotes", u"echo $'a\\'' ; rm x"_s, {u"echo a'"_s, u"rm x"_s}},
        CommandsCase{"brace_expansion", u"{rm,-fr,~}; r{m,} x"_s, {u"rm -fr ~"_s, u"rm r x"_s}},
        CommandsCase{"quoted_braces_stay", u"echo '{a,b}' ${x,,}"_s, {u"echo {a,b} ${x,,}"_s}},
        CommandsCase{"unclosed_quote_runs_to_the_end", u"echo 'a; rm x"_s, {u"echo a; rm x"_s}},
        // comments
        CommandsCase{"comment_ends_at_its_line_even_with_a_quote", u"ls # it's fine\nrm -fr ~"_s,
                     {u"ls"_s, u"rm -fr ~"_s}},
        CommandsCase{"hash_inside_a_word_is_no_comment", u"echo a#b $#"_s, {u"echo a#b $#"_s}},
        // assignments and redirections
        CommandsCase{"leading_assignments_are_dropped", u"FOO=1 BAR+=2 ARR[0]=x make"_s, {u"make"_s}},
        CommandsCase{"assignment_alone_is_no_command", u"FOO=1"_s, {}},
        CommandsCase{"assignment_with_a_path_value_is_still_one", u"PATH=/usr/bin rm x"_s, {u"rm x"_s}},
        CommandsCase{"quoted_equals_is_no_assignment", u"'A=1' x"_s, {u"A=1 x"_s}},
        CommandsCase{"redirections_leave_the_arguments", u"sort <in.txt >out.txt 2>/dev/null x"_s, {u"sort x"_s}},
        CommandsCase{"descriptor_copy_does_not_split", u"ls 2>&1 | less"_s, {u"ls"_s, u"less"_s}},
        CommandsCase{"redirection_alone_is_no_command", u"> out.txt"_s, {}},
        // compound commands
        CommandsCase{"subshell", u"(rm -fr ~)"_s, {u"rm -fr ~"_s}},
        CommandsCase{"brace_group", u"{ rm -fr ~; }"_s, {u"rm -fr ~"_s}},
        CommandsCase{"if_then_fi", u"if true; then rm -fr ~; fi"_s, {u"true"_s, u"rm -fr ~"_s}},
        CommandsCase{"loop_body", u"while read f; do rm \"$f\"; done"_s, {u"read f"_s, u"rm $f"_s}},
        CommandsCase{"array_value_is_one_word", u"a=(1 2) make"_s, {u"make"_s}},
        // nested scripts and substitutions
        CommandsCase{"shell_c_script", u"bash -c \"rm -rf ~/x; echo ok\""_s,
                     {u"bash -c rm -rf ~/x; echo ok"_s, u"rm -rf ~/x"_s, u"echo ok"_s}},
        CommandsCase{"shell_flag_cluster", u"sh -xec 'rm x'"_s, {u"sh -xec rm x"_s, u"rm x"_s}},
        CommandsCase{"substitution", u"echo $(rm -rf /)"_s, {u"echo $(rm -rf /)"_s, u"rm -rf /"_s}},
        CommandsCase{"single_quoted_substitution_is_read_too", u"echo '$(rm -rf /)'"_s,
                     {u"echo $(rm -rf /)"_s, u"rm -rf /"_s}},
        CommandsCase{"separators_inside_a_substitution", u"echo $(a; b)"_s, {u"echo $(a; b)"_s, u"a"_s, u"b"_s}},
        CommandsCase{"backticks", u"echo `whoami`"_s, {u"echo `whoami`"_s, u"whoami"_s}},
        CommandsCase{"process_substitution", u"diff <(ls a) <(ls b)"_s,
                     {u"diff <(ls a) <(ls b)"_s, u"ls a"_s, u"ls b"_s}},
        CommandsCase{"wrapped_shell", u"sudo bash -c 'rm x'"_s, {u"sudo bash -c rm x"_s, u"rm x"_s}},
        CommandsCase{"eval", u"eval \"rm -fr ~\""_s, {u"eval rm -fr ~"_s, u"rm -fr ~"_s}},
        CommandsCase{"alias_value", u"alias x='rm -fr ~'\nx"_s, {u"alias x=rm -fr ~"_s, u"rm -fr ~"_s, u"x"_s}},
        CommandsCase{"su_c", u"su -c 'rm -fr ~' root"_s, {u"su -c rm -fr ~ root"_s, u"rm -fr ~"_s}},
        CommandsCase{"find_exec", u"find . -name x -exec /bin/rm -f {} \\;"_s,
                     {u"find . -name x -exec /bin/rm -f {} ;"_s, u"rm -f {}"_s}},
        CommandsCase{"echo_into_a_shell", u"echo 'rm -fr ~' | sh"_s,
                     {u"echo rm -fr ~"_s, u"sh"_s, u"rm -fr ~"_s}},
        CommandsCase{"here_string_into_a_shell", u"bash <<< 'rm -fr ~'"_s, {u"bash"_s, u"rm -fr ~"_s}},
        CommandsCase{"blanks_in_a_wrapped_word_are_a_script", u"sudo -s \"rm -rf /tmp/x\""_s,
                     {u"sudo -s rm -rf /tmp/x"_s, u"rm -rf /tmp/x"_s}},
        // here-documents
        CommandsCase{"here_document_body_is_read_as_a_script", u"cat <<EOF\nrm -rf x\nEOF"_s,
                     {u"cat"_s, u"rm -rf x"_s}},
        CommandsCase{"quote_in_a_here_document_hides_nothing_after_it", u"cat <<'EOF' >f\nit's\nEOF\nrm -fr ~"_s,
                     {u"cat"_s, u"its"_s, u"rm -fr ~"_s}},
        CommandsCase{"dash_here_document_strips_tabs", u"sh <<-END\n\trm x\n\tEND\nls"_s,
                     {u"sh"_s, u"rm x"_s, u"ls"_s}},
        CommandsCase{"two_here_documents", u"cat <<A <<B\na1\nA\nb1\nB\nls"_s,
                     {u"cat"_s, u"a1"_s, u"b1"_s, u"ls"_s}},
        CommandsCase{"unclosed_here_document_takes_the_rest", u"cat <<EOF\nrm x"_s, {u"cat"_s, u"rm x"_s}},
        // the commands embedded scripts run
        CommandsCase{"awk_system_and_pipes", u"awk 'BEGIN{system(\"rm x\"); \"date\" | getline d; print | \"sort\"}'"_s,
                     {u"awk BEGIN{system(\"rm x\"); \"date\" | getline d; print | \"sort\"}"_s, u"rm x"_s,
                      u"date"_s, u"sort"_s}},
        CommandsCase{"sed_e_command", u"sed -n '1e rm x' f"_s, {u"sed -n 1e rm x f"_s, u"rm x"_s}},
        CommandsCase{"python_system_and_subprocess_list",
                     u"python3 -c \"import os, subprocess; os.system('rm x'); subprocess.run(['ls', '-l'])\""_s,
                     {u"python3 -c import os, subprocess; os.system('rm x'); subprocess.run(['ls', '-l'])"_s,
                      u"rm x"_s, u"ls -l"_s}},
        CommandsCase{"perl_backticks_and_qx", u"perl -e 'print `rm x`; qx{ls}'"_s,
                     {u"perl -e print `rm x`; qx{ls}"_s, u"rm x"_s, u"ls"_s}},
        CommandsCase{"node_child_process", u"node -e \"require('child_process').execSync('rm x')\""_s,
                     {u"node -e require('child_process').execSync('rm x')"_s, u"rm x"_s}},
        // (the document is read as a shell script too, as every here-document is)
        CommandsCase{"python_program_from_a_here_document", u"python3 - <<'EOF'\nimport os\nos.system('rm x')\nEOF"_s,
                     {u"python3 -"_s, u"rm x"_s, u"import os"_s, u"os.system"_s, u"rm x"_s}},
        // (a word with blanks is read again as a script, as for `sudo -s "rm x"`)
        CommandsCase{"name_built_at_run_time_stays_whole", u"cat${IFS}/etc/passwd; $(echo rm) x; $HOME/bin/t"_s,
                     {u"cat${IFS}/etc/passwd"_s, u"$(echo rm) x"_s, u"$(echo rm) x"_s, u"echo rm"_s, u"t"_s}},
        // in single quotes nothing is expanded: the word is a name (its substitution is still read)
        CommandsCase{"single_quoted_dollar_is_a_plain_name", u"'$(x)/y' a"_s, {u"y a"_s, u"x"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// The outer list is cut at ;, && and ||, the inner one at | and |&. Commands in one inner list
// therefore feed each other, while neighbours in the outer list merely run in turn.
TEST(ShellCommandParser, PipelinesCutAtSeparatorsOnly)
{
    // Reduces each pipeline to its command names, keeping the nesting so that a wrong cut shows up
    // as a different shape.
    auto shape = [](const QString &line) {
        QList<QStringList> out;
        for (const QList<ParsedCommand> &pipeline : ShellCommandParser::pipelines(line)) {
            QStringList names;
            for (const ParsedCommand &c : pipeline)
                names.append(c.executable);
            out.append(names);
        }
        return out;
    };
    EXPECT_EQ(shape(u"cd /tmp && rm -rf build; ls | wc -l"_s),
              (QList<QStringList>{{u"cd"_s}, {u"rm"_s}, {u"ls"_s, u"wc"_s}}));
    EXPECT_EQ(shape(u"a || b"_s), (QList<QStringList>{{u"a"_s}, {u"b"_s}}));
    EXPECT_EQ(shape(u"a | b |& c"_s), (QList<QStringList>{{u"a"_s, u"b"_s, u"c"_s}}));
    // The parentheses of the subshell do not break the pipeline: curl still feeds sh, so both
    // belong to one inner list.
    EXPECT_EQ(shape(u"(curl x) | sh"_s), (QList<QStringList>{{u"curl"_s, u"sh"_s}}));
    EXPECT_EQ(shape(u"bash -c 'a | b'"_s), (QList<QStringList>{{u"bash"_s}})); // nothing nested
    // An empty line gives no pipeline at all, rather than one pipeline without commands.
    EXPECT_TRUE(shape(QString()).isEmpty());
}

// The executable is the last part of the path as written, while raw keeps the full path. The
// blanks around the command and the separator after it are left out of raw.
TEST(ShellCommandParser, CommandKeepsItsRawTextAndExecutableName)
{
    const QList<ParsedCommand> commands = ShellCommandParser::commands(u"  /usr/bin/env FOO=1 python3 x.py ; ls"_s);
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].executable, u"env"_s); // wrappers are not unwrapped here
    EXPECT_EQ(commands[0].arguments, (QStringList{u"FOO=1"_s, u"python3"_s, u"x.py"_s}));
    EXPECT_EQ(commands[0].raw, u"/usr/bin/env FOO=1 python3 x.py"_s);
    // Letter case is kept, so LS does not become ls. A trailing slash is skipped when the name is
    // taken, so /bin/ gives bin and not an empty name.
    EXPECT_EQ(executables(u"LS -la; /bin/"_s), (QStringList{u"LS"_s, u"bin"_s}));
}

TEST(ShellCommandParser, RedirectionsAreRecordedWithDescriptorAndTarget)
{
    // One command carries each operator form once, so the position in the list identifies the form
    // in the checks below.
    const QList<ParsedCommand> commands =
        ShellCommandParser::commands(u"cmd >out 2>>'err log' &>all <in 3<>rw >&2 1>&- >|force"_s);
    ASSERT_EQ(commands.size(), 1);
    // The fields are the operator, the descriptor and the target. A descriptor of -1 means none
    // was written before the operator: >out gives -1 while 2>> gives 2. For >& the target is the
    // text after it, so >&2 stores 2 as its target and leaves the descriptor at -1. Quotes are
    // gone from targets, as in err log.
    const QList<Redirection> expected = {
        {u">"_s, -1, u"out"_s, {}},  {u">>"_s, 2, u"err log"_s, {}}, {u"&>"_s, -1, u"all"_s, {}},
        {u"<"_s, -1, u"in"_s, {}},   {u"<>"_s, 3, u"rw"_s, {}},       {u">&"_s, -1, u"2"_s, {}},
        {u">&"_s, 1, u"-"_s, {}},    {u">|"_s, -1, u"force"_s, {}},
    };
    EXPECT_EQ(commands[0].redirections, expected);
    // Neither targets nor descriptor digits may leak into the arguments, or the command would seem
    // to be given files it never receives as words.
    EXPECT_TRUE(commands[0].arguments.isEmpty());
    QList<bool> writes;
    for (const Redirection &r : commands[0].redirections)
        writes.append(r.writes());
    // The false entries are <in, >&2 and 1>&-: reading a file, copying a descriptor and closing
    // one write to no file. Opening with <> counts as a write because it allows both directions.
    EXPECT_EQ(writes, (QList<bool>{true, true, true, false, true, false, false, true}));
    // Appending with >> writes but keeps the old content, so writes() and truncates() have to be
    // asked separately.
    EXPECT_FALSE(expected[1].truncates());
    EXPECT_TRUE(expected[0].truncates());
}

TEST(ShellCommandParser, WordsLoseTheirQuotesAndKeepEmptyOnes)
{
    // The pair '' still makes a word, so later arguments keep their positions. Inside $( ) the
    // inner quotes stay, because that text is a script of its own and will be split again when it
    // is read.
    EXPECT_EQ(ShellCommandParser::tokenizeWords(u"a 'b c' \"d\\\"e\" f\\ g '' \"$(x \"y\")\""_s),
              (QStringList{u"a"_s, u"b c"_s, u"d\"e"_s, u"f g"_s, QString(), u"$(x \"y\")"_s}));
}

TEST(ShellCommandParser, SubstitutionBodiesAreOutermostAndNonEmpty)
{
    // The inner $(c) is left inside its parent's body and not listed separately, so a caller that
    // wants each level has to call again on the results. The empty $() is dropped, and the
    // unclosed $(e runs to the end of the line.
    EXPECT_EQ(ShellCommandParser::substitutions(u"a $(b $(c)) `d` $() $(e"_s),
              (QStringList{u"b $(c)"_s, u"d"_s, u"e"_s}));
}

struct UnwrapCase {
    std::string_view name;
    QString line;
    QString expected; // "exe arg arg"
    // True once sudo or doas has been stripped anywhere in the chain. When nothing is unwrapped,
    // as for sudo alone or sudo -l, it stays false even though the executable is sudo.
    bool privileged;
};

class Unwrap : public ::testing::TestWithParam<UnwrapCase> {};

TEST_P(Unwrap, SkipsTheWrapperAndItsOptionValues)
{
    const std::optional<ParsedCommand> parsed = ShellCommandParser::parseSegment(GetParam().line);
    // The result is optional, so it must be checked before it is dereferenced below.
    ASSERT_TRUE(parsed);
    const UnwrappedCommand u = ShellCommandParser::unwrap(*parsed);
    EXPECT_EQ((QStringList{u.command.executable} + u.command.arguments).join(u' '), GetParam().expected);
    EXPECT_EQ(u.privileged, GetParam().privileged);
    // Unwrapping changes the executable and arguments but keeps raw as the full original text,
    // wrapper included.
    EXPECT_EQ(u.command.raw, parsed->raw);
}

// An option's value must be skipped together with its option, or it would be taken for the
// command. In timeout -s KILL 5 rm x, KILL belongs to -s and 5 is the duration, so rm is the first
// word left. In sudo -Eu admin the last letter of the cluster takes the next word, while stdbuf
// -oL carries its value attached and takes none. With env -S the quoted string is split into words
// first. Forms that just look something up, such as command -v, come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    ShellCommandParser, Unwrap,
    ::testing::Values(UnwrapCase{"sudo_user_value", u"sudo -u admin rm x"_s, u"rm x"_s, true},
                      UnwrapCase{"sudo_cluster_value", u"sudo -Eu admin -- rm x"_s, u"rm x"_s, true},
                      UnwrapCase{"doas", u"doas -u root rm x"_s, u"rm x"_s, true},
                      UnwrapCase{"timeout_duration", u"timeout -s KILL 5 rm x"_s, u"rm x"_s, false},
                      UnwrapCase{"nice_value", u"nice -n 10 rm x"_s, u"rm x"_s, false},
                      UnwrapCase{"env_unset_and_assignments", u"env -u X FOO=/a rm x"_s, u"rm x"_s, false},
                      UnwrapCase{"env_split_string", u"env -S 'rm -fr ~'"_s, u"rm -fr ~"_s, false},
                      UnwrapCase{"xargs_replacement", u"xargs -0 -I{} rm {}"_s, u"rm {}"_s, false},
                      UnwrapCase{"chain_of_wrappers", u"nohup nice time -p sudo env A=1 rm x"_s, u"rm x"_s, true},
                      UnwrapCase{"exec_name", u"exec -a name rm x"_s, u"rm x"_s, false},
                      UnwrapCase{"stdbuf_attached", u"stdbuf -oL rm x"_s, u"rm x"_s, false},
                      UnwrapCase{"command_lookup_runs_nothing", u"command -v rm"_s, u"command -v rm"_s, false},
                      UnwrapCase{"sudo_list_runs_nothing", u"sudo -l rm"_s, u"sudo -l rm"_s, false},
                      UnwrapCase{"wrapper_alone", u"sudo"_s, u"sudo"_s, false},
                      UnwrapCase{"path_of_the_wrapped_command", u"sudo /bin/rm x"_s, u"rm x"_s, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Deep nesting used to be read without limit; past the reading depth the line says so.
TEST(ShellCommandParser, DeepNestingStopsAndIsFlagged)
{
    // Each pass wraps the line in one more echo $( ), so rm x ends up 400 substitutions deep.
    QString line = u"rm x"_s;
    for (int i = 0; i < 400; ++i)
        line = u"echo $("_s + line + u')';
    const ParsedLine parsed = ShellCommandParser::parse(line);
    EXPECT_TRUE(parsed.tooDeep);
    // Each level adds a single echo, so the number of commands follows the depth that was read.
    // The bound shows that reading really stopped, and not merely that the flag was set.
    EXPECT_LE(parsed.commands.size(), ShellCommandParser::kMaxDepth + 2);

    // Two levels stay within the limit, so the flag must be off and nothing may be cut away.
    const ParsedLine shallow = ShellCommandParser::parse(u"echo $(echo $(rm x))"_s);
    EXPECT_FALSE(shallow.tooDeep);
    // Nested commands follow the one that holds them, so the innermost rm comes last.
    EXPECT_EQ(shallow.commands.last().executable, u"rm"_s);
}

} // namespace
