/*
 * Table-driven tests for two pieces of text processing on command lines: estimating how slow a
 * command may be, and reducing a line to what is worth showing. Each table row is one input with
 * its expected result, and its name becomes part of the test's name. The user-visible reasons and
 * warnings are compared word for word in Portuguese, so changing a text in the app means changing
 * it here.
 */
#include "terminal/CommandDisplayText.h"
#include "terminal/SlowCommandEstimator.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

using EstimateKind = SlowCommandEstimate::Kind;

// Kind and reason are compared together. A line without an estimate has an empty reason.
struct EstimateCase {
    std::string_view name;
    QString line;
    EstimateKind kind;
    QString reason;
};

class SlowCommand : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(SlowCommand, IsEstimatedFromTheFirstMatchingTable)
{
    // The outer parentheses are needed because the preprocessor would take the comma inside the
    // braces as a separator of macro arguments.
    EXPECT_EQ(SlowCommandClassifier::classify(GetParam().line), (SlowCommandEstimate{GetParam().kind, GetParam().reason}));
}

// Several rows match more than one rule and so fix their order. The loop with a pipe also contains
// semicolons, yet it is reported as a loop and not as chained commands. Chaining needs both a pipe
// and a separator: "ls | wc -l && pwd" counts, while "ls | wc -l" and "ls; pwd" each give none.
INSTANTIATE_TEST_SUITE_P(
    SlowCommandClassifier, SlowCommand,
    ::testing::Values(
        EstimateCase{"network_scan", QStringLiteral("sudo NMAP -sn 192.168.0.0/24"), EstimateKind::verySlow,
                     QStringLiteral("scan de rede com nmap")},
        EstimateCase{"cmake_reads_as_make", QStringLiteral("cmake --build build"), EstimateKind::likelySlow,
                     QStringLiteral("compilação via make")},
        EstimateCase{"linux_install", QStringLiteral("sudo dnf install -y jq"), EstimateKind::likelySlow,
                     QStringLiteral("instalação de pacote")},
        EstimateCase{"linux_upgrade", QStringLiteral("sudo apt-get upgrade -y"), EstimateKind::likelySlow,
                     QStringLiteral("atualização do sistema")},
        EstimateCase{"download_ignores_case", QStringLiteral("curl -O https://x/y.tgz"), EstimateKind::mayTakeAWhile,
                     QStringLiteral("download de arquivo")},
        EstimateCase{"heavy_walk", QStringLiteral("find / -name x"), EstimateKind::mayTakeAWhile,
                     QStringLiteral("busca recursiva no disco")},
        EstimateCase{"loop_with_pipe", QStringLiteral("for f in *.log; do cat $f | wc -l; done"), EstimateKind::likelySlow,
                     QStringLiteral("loop em shell com pipes")},
        EstimateCase{"loop_without_pipe", QStringLiteral("while sleep 1; do date; done"), EstimateKind::mayTakeAWhile,
                     QStringLiteral("loop em shell")},
        EstimateCase{"batch_without_pipe", QStringLiteral("xargs -n1 echo < list"), EstimateKind::mayTakeAWhile,
                     QStringLiteral("execução em lote")},
        EstimateCase{"chained_pipeline", QStringLiteral("ls | wc -l && pwd"), EstimateKind::mayTakeAWhile,
                     QStringLiteral("múltiplos comandos encadeados")},
        EstimateCase{"pipe_alone", QStringLiteral("ls | wc -l"), EstimateKind::none, QString()},
        EstimateCase{"chain_without_pipe", QStringLiteral("ls; pwd"), EstimateKind::none, QString()},
        EstimateCase{"plain", QStringLiteral("ls"), EstimateKind::none, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SlowCommandEstimate, WarningTextCarriesTheReason)
{
    EXPECT_EQ((SlowCommandEstimate{EstimateKind::verySlow, QStringLiteral("x")}.warningText()),
              QStringLiteral("🐢 Comando muito lento: x"));
    EXPECT_EQ((SlowCommandEstimate{EstimateKind::likelySlow, QStringLiteral("x")}.warningText()),
              QStringLiteral("⏳ Provavelmente lento: x"));
    EXPECT_EQ((SlowCommandEstimate{EstimateKind::mayTakeAWhile, QStringLiteral("x")}.warningText()),
              QStringLiteral("⏱ Pode demorar: x"));
    // No estimate means no text at all, not an empty string.
    EXPECT_EQ(SlowCommandEstimate::none().warningText(), std::nullopt);
}

struct DisplayCase {
    std::string_view name;
    QString line;
    QString shown;
};

class DisplayText : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayText, IsTheLineWithoutColoursOrEchoWrapping)
{
    EXPECT_EQ(strippingANSICodes(GetParam().line), GetParam().shown);
}

// In the raw string of the first row, \033 is four typed characters, while the second row holds
// real ESC bytes; both kinds of colour code go. Echo is unwrapped only at the very start of the
// line, and the pieces are joined with " | ". If nothing would be left, as with an empty echo, the
// line is kept. Spaces and tabs are trimmed from the ends, but a line feed stays.
INSTANTIATE_TEST_SUITE_P(
    CommandDisplayText, DisplayText,
    ::testing::Values(
        DisplayCase{"two_echoes_with_typed_colours",
                    QStringLiteral(R"(echo "\033[1;32mPronto\033[0m\n"; /bin/echo "\033[31mFalhou\033[0m")"),
                    QStringLiteral("Pronto | Falhou")},
        DisplayCase{"real_escape_sequences_go", QStringLiteral("  ls \x1b[1mdir\x1b[0m\t"), QStringLiteral("ls dir")},
        DisplayCase{"other_lines_keep_their_text", QStringLiteral("grep -r \"a;b\" . "), QStringLiteral("grep -r \"a;b\" .")},
        DisplayCase{"leading_blank_before_echo_is_not_unwrapped", QStringLiteral("  echo \"hi\"; echo \"yo\""),
                    QStringLiteral("echo \"hi\"; echo \"yo\"")},
        DisplayCase{"empty_echo_keeps_the_line", QStringLiteral("echo \"\""), QStringLiteral("echo \"\"")},
        DisplayCase{"line_ends_stay", QStringLiteral("ls\n"), QStringLiteral("ls\n")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
