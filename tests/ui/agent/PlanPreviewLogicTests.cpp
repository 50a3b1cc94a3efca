// The plan preview's step rows without a window: each step in plan order with its whole
// command in visible form, the risk the approval weighed and the guard's reason.
#include "ui/agent/PlanPreviewLogic.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Builds one step with a fresh random id, so a row can be tied to its command only by order or by
// text, never by an id known beforehand.
ExecutionStep previewStepOf(ExecutionStepKind kind, const QString &title, RiskLevel risk, const QString &detail = {})
{
    ExecutionStep step;
    step.id = QUuid::createUuid();
    step.kind = kind;
    step.title = title;
    step.detail = detail;
    step.risk = risk;
    return step;
}

TEST(PlanPreviewRows, PairEachStepWithItsCommandAndSayWhyItIsRisky)
{
    // U+202E makes the text after it display right to left until U+202C ends the run, so the drawn
    // command would read differently from the one that runs. The newline and the tab are the other
    // characters a plain label would not make visible.
    const QString hostile = u"cat notas.txt \u202E; rm -rf ~/dados\u202C\nls\t-la"_s;
    AgentPlan plan;
    plan.commands = {{u"ls"_s, u"Lista a pasta"_s, u"readOnly"_s},
                     {hostile, u"Mostra notas"_s, u"readOnly"_s},
                     {u"du -sh ."_s, {}, u"high"_s},
                     {u"echo x >> ~/.bashrc"_s, u"Anota"_s, u"readOnly"_s}};
    ExecutionPlan steps;
    // Five steps stand against four commands: the file write has no command of its own, so the
    // first command belongs to row 1, not row 0. The third step's title is only "cat notas.txt",
    // which lets row 2 prove that the whole command comes from the plan.
    steps.steps = {previewStepOf(ExecutionStepKind::fileWrite, u"Escrever a\u202Eb.txt"_s, RiskLevel::medium,
                                 u"Cria o arquivo"_s),
                   previewStepOf(ExecutionStepKind::shellCommand, u"ls"_s, RiskLevel::readOnly),
                   previewStepOf(ExecutionStepKind::shellCommand, u"cat notas.txt"_s, RiskLevel::blocked),
                   previewStepOf(ExecutionStepKind::shellCommand, u"du -sh ."_s, RiskLevel::high),
                   previewStepOf(ExecutionStepKind::shellCommand, u"echo x >> ~/.bashrc"_s, RiskLevel::high)};
    // The session's guard answers for the first three; the last is judged by the view.
    QList<CommandGuard::GuardResult> guard{
        {u"ls"_s, RiskLevel::readOnly, false, false, {}, u"Só lê informações."_s},
        {hostile, RiskLevel::blocked, true, true, u"Contém “rm -rf ~”, bloqueado por segurança."_s, u"x"_s},
        {u"du -sh ."_s, RiskLevel::readOnly, false, false, {}, u"Só lê informações."_s}};

    const QList<PlanPreviewLogic::StepRow> rows = PlanPreviewLogic::stepRows(plan, steps, guard);
    ASSERT_EQ(rows.size(), 5);

    EXPECT_EQ(rows[0].kind, ExecutionStepKind::fileWrite);
    EXPECT_EQ(rows[0].heading, u"Escrever a⟨U+202E⟩b.txt"_s);
    EXPECT_EQ(rows[0].detail, u"Cria o arquivo"_s);
    EXPECT_EQ(rows[0].risk, RiskLevel::medium);

    EXPECT_EQ(rows[1].command, u"ls"_s);
    EXPECT_EQ(rows[1].heading, u"Lista a pasta"_s);
    EXPECT_EQ(rows[1].risk, RiskLevel::readOnly);
    EXPECT_TRUE(rows[1].riskReason.isEmpty()) << "a read needs no reason";

    // Direction marks become their code point in brackets and a tab becomes an arrow. A newline
    // gets an arrow but also keeps its break, so the command still spans two lines.
    EXPECT_EQ(rows[2].command, u"cat notas.txt ⟨U+202E⟩; rm -rf ~/dados⟨U+202C⟩↵\nls⇥-la"_s);
    EXPECT_TRUE(rows[2].blocked);
    EXPECT_EQ(rows[2].risk, RiskLevel::blocked);
    // The reason is the guard's text about the block, not the "x" that closes the same guard
    // entry.
    EXPECT_EQ(rows[2].riskReason, u"Contém “rm -rf ~”, bloqueado por segurança."_s);

    // The guard answered readOnly while the plan says "high", and the higher of the two wins. The
    // guard's sentence about only reading would then contradict the level, so the reason names the
    // plan's declaration instead.
    EXPECT_EQ(rows[3].risk, RiskLevel::high) << "the plan's own word raises the guard's";
    EXPECT_EQ(rows[3].riskReason, u"O plano declara risco High para este comando."_s);
    // This command has no explanation, so the heading falls back to a general name.
    EXPECT_EQ(rows[3].heading, u"Comando Shell"_s);

    EXPECT_GE(rows[4].risk, RiskLevel::high);
    // The plan called this command readOnly, so the reason has to name the file it writes to.
    EXPECT_TRUE(rows[4].riskReason.contains(u"~/.bashrc"_s)) << rows[4].riskReason.toStdString();
}

TEST(PlanPreviewRows, AVeryLongCommandSaysHowMuchIsLeftOut)
{
    AgentPlan plan;
    // 5 characters plus 4 times 5000 gives 20005, so the omitted count must be 20005 less the
    // shown length. Without an execution plan the rows are built from the commands alone.
    const QString blob = u"echo "_s + u"QUJD"_s.repeated(5000);
    plan.commands = {{blob, {}, u"low"_s}};
    const QList<PlanPreviewLogic::StepRow> rows = PlanPreviewLogic::stepRows(plan, std::nullopt, {});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].command, blob.first(PlanPreviewLogic::kShownCommandLength));
    EXPECT_EQ(rows[0].omitted, blob.size() - PlanPreviewLogic::kShownCommandLength);
    EXPECT_EQ(PlanPreviewLogic::omittedText(3), u"… e mais 3 caracteres não mostrados"_s);
}

} // namespace
} // namespace orv::test
