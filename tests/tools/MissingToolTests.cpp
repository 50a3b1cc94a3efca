/*
 * Checks how the output of a failed shell command turns into an install suggestion, and how that
 * suggestion turns into a card with buttons. A table of outputs goes through detectMissingTool,
 * while the quoting and the wording are checked by calling suggestInstall directly. The card tests
 * pass detectMissingTool's result on to ToolInstallCard::of, so a change in detection shows up
 * there as well. The countdown is moved by calling tick, so no test waits for real seconds.
 */
#include "tools/ToolAvailabilityChecker.h"
#include "tools/ToolInstallCard.h"
#include "tools/ToolsTestSupport.h"

namespace orv::test {
namespace {

// The default 127 is the shell's exit status for a command it cannot find, so most rows need only
// a command and its stderr text.
CommandOutput failed(const char *command, const char *stderrText, int exitCode = 127, bool timedOut = false)
{
    CommandOutput out;
    out.command = s(command);
    out.stderrText = s(stderrText);
    out.exitCode = exitCode;
    out.timedOut = timedOut;
    return out;
}

struct DetectCase {
    std::string_view name;
    CommandOutput output;
    // Empty means that nothing may be detected; the fields below are then not compared, and such
    // rows leave them out.
    std::optional<QString> tool = {};
    MissingToolKind kind = MissingToolKind::unknown;
    QString install = {};
    std::optional<QString> alternative = {};
    bool autoApply = false;
};

class MissingTool : public ::testing::TestWithParam<DetectCase> {};

TEST_P(MissingTool, IsFoundInTheOutputWithItsSuggestion)
{
    const auto &c = GetParam();
    const auto info = ToolAvailabilityChecker::detectMissingTool(c.output);
    if (!c.tool) {
        EXPECT_FALSE(info);
        return;
    }
    // Asserted, not just expected, because the lines below dereference info; the same holds for
    // installSuggestion.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->toolName, *c.tool);
    EXPECT_EQ(info->failedCommand, c.output.command);
    ASSERT_TRUE(info->installSuggestion);
    EXPECT_EQ(info->installSuggestion->kind, c.kind);
    EXPECT_EQ(info->installSuggestion->installCommand, c.install);
    EXPECT_EQ(info->installSuggestion->alternativeCommand, c.alternative);
    EXPECT_EQ(info->canAutoApply, c.autoApply);
}

// The first two rows carry the same text and exit code 0, and only timedOut differs: a command
// that timed out is examined whatever its code. In the JQ row the lookup fails, so the kind is
// unknown, yet an apt command with the name as typed is still offered. In the last row "zsh:
// command not found" also fits the "name: command not found" form, which is how zsh becomes the
// tool. Row names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Checker, MissingTool,
    ::testing::Values(
        DetectCase{"success_is_never_examined", failed("htop", "zsh: command not found: htop", 0)},
        DetectCase{"timeout_is_examined", failed("htop", "zsh: command not found: htop", 0, true), s("htop"),
                   MissingToolKind::aptPackage, s("sudo apt install htop"), s("top")},
        DetectCase{"empty_output", failed("x", "")},
        DetectCase{"bash_line_number_form", failed("rg x", "bash: line 1: rg: command not found"), s("rg"),
                   MissingToolKind::aptPackage, s("sudo apt install ripgrep"), s("grep -R")},
        DetectCase{"quoted_and_colon", failed("q", "zsh: command not found: 'jq':"), s("jq"), MissingToolKind::aptPackage,
                   s("sudo apt install jq"), std::nullopt},
        DetectCase{"upper_case_message", failed("jq", "COMMAND NOT FOUND: jq"), s("jq"), MissingToolKind::aptPackage,
                   s("sudo apt install jq"), std::nullopt},
        DetectCase{"table_lookup_keeps_case", failed("JQ", "zsh: command not found: JQ"), s("JQ"), MissingToolKind::unknown,
                   s("sudo apt install JQ"), std::nullopt},
        DetectCase{"missing_path", failed("/opt/tools/bin/mytool", "zsh: no such file or directory: /opt/tools/bin/mytool"),
                   s("mytool"), MissingToolKind::unknown, s("sudo apt install mytool"), std::nullopt},
        DetectCase{"bash_builtin_under_zsh", failed("shopt -s globstar", "zsh: command not found: shopt"), s("shopt"),
                   MissingToolKind::bashBuiltin, s("bash -c 'shopt -s globstar'"), s("bash -c 'shopt -s globstar'"), true},
        DetectCase{"sbin_tool", failed("ifconfig", "zsh: command not found: ifconfig"), s("ifconfig"),
                   MissingToolKind::systemTool, s("/usr/sbin/ifconfig"), s("/usr/sbin/ifconfig"), true},
        // A name of 40 characters is no name: the next pattern reads the text again.
        DetectCase{"overlong_name_falls_to_the_next_pattern",
                   failed("x", "zsh: command not found: abcdefghijabcdefghijabcdefghijabcdefghij"), s("zsh"),
                   MissingToolKind::unknown, s("sudo apt install zsh"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MissingToolSuggestion, QuotesWhatTheShellWouldReadOtherwise)
{
    // The whole command goes inside single quotes, and each quote within it is written as '\''
    // (close, escaped quote, reopen). So let 'a' becomes 'let '\''a'\'''.
    EXPECT_EQ(ToolAvailabilityChecker::suggestInstall(s("let"), s("let 'a'"))->installCommand,
              s("bash -c 'let '\\''a'\\'''"));
    // With no failed command to repeat, the bare tool name is what bash runs.
    EXPECT_EQ(ToolAvailabilityChecker::suggestInstall(s("declare"), QString())->installCommand, s("bash -c 'declare'"));
    // The name is quoted as a whole, so the semicolon and the $(rm) stay text when the suggestion
    // is pasted into a shell.
    EXPECT_EQ(ToolAvailabilityChecker::suggestInstall(s("x;$(rm)`"), QString())->installCommand,
              s("sudo apt install 'x;$(rm)`'"));
    const auto ollama = ToolAvailabilityChecker::suggestInstall(s("ollama"), QString());
    EXPECT_FALSE(ollama->alternativeCommand);
    EXPECT_TRUE(ollama->description.endsWith(s("Não use apt para puxar pesos.")));
    EXPECT_EQ(ToolAvailabilityChecker::suggestInstall(s("htop"), QString())->description,
              s("Instalar htop via apt. Alternativa nativa sem instalar: top."));
    EXPECT_EQ(ToolAvailabilityChecker::suggestInstall(s("shopt"), QString())->description,
              s("'shopt' é builtin do bash. No zsh use: setopt / unsetopt. Ou rode via `bash -c`."));
}

// Keeps the card's order, so the comparisons below check the position of the buttons as well as
// their presence.
QStringList buttonTitles(const ToolInstallCard &card)
{
    QStringList out;
    for (const auto &b : card.buttons)
        out.append(b.title);
    return out;
}

TEST(MissingToolCard, OffersOnlyWhatTheSuggestionAllows)
{
    const auto wget = ToolInstallCard::of(*ToolAvailabilityChecker::detectMissingTool(failed("wget x", "zsh: command not found: wget")));
    EXPECT_EQ(wget.subtitle, s("Disponível via apt"));
    EXPECT_EQ(wget.alternativeLine, s("Alternativa: curl -L"));
    EXPECT_EQ(wget.installLine, s("Instalar: sudo apt install wget"));
    EXPECT_EQ(buttonTitles(wget), (QStringList{s("Usar alternativa"), s("Instalar"), s("Pular")}));
    EXPECT_EQ(wget.buttons[1].tooltip, s("sudo apt install wget"));
    EXPECT_TRUE(wget.note().contains(s("Comando que falhou: wget x")));

    const auto jq = ToolInstallCard::of(*ToolAvailabilityChecker::detectMissingTool(failed("jq .", "zsh: command not found: jq")));
    EXPECT_EQ(buttonTitles(jq), (QStringList{s("Instalar"), s("Pular")}));
    EXPECT_FALSE(jq.alternativeLine);

    // The suggestion for a builtin still has an install command, the same bash -c line as its
    // alternative, yet the card shows neither an install line nor an install button.
    const auto builtin = ToolInstallCard::of(*ToolAvailabilityChecker::detectMissingTool(failed("shopt -s x", "zsh: command not found: shopt")));
    EXPECT_EQ(buttonTitles(builtin), (QStringList{s("Usar alternativa"), s("Pular")}));
    EXPECT_FALSE(builtin.installLine);

    // Without a suggestion, skipping is the one choice left.
    const auto bare = ToolInstallCard::of(MissingToolInfo{s("x"), s("x"), std::nullopt, false});
    EXPECT_EQ(bare.subtitle, s("Necessária para concluir a tarefa"));
    EXPECT_EQ(buttonTitles(bare), QStringList{s("Pular")});
}

TEST(MissingToolCard, CountdownStopsAtZero)
{
    ToolInstallCountdown countdown;
    EXPECT_EQ(countdown.text(), s("Auto-pular em 90s se não houver resposta"));
    countdown.tick();
    EXPECT_EQ(countdown.secondsRemaining(), 89);
    // With the tick above this makes 201 ticks on a count of 90, which would end at -111 if it did
    // not stop at zero.
    for (int i = 0; i < 200; ++i)
        countdown.tick();
    EXPECT_EQ(countdown.secondsRemaining(), 0);
    countdown.restart();
    EXPECT_EQ(countdown.secondsRemaining(), 90);
}

} // namespace
} // namespace orv::test
