/*
 * Builds the Portuguese text blocks that tell the model about the user, the machine, the project
 * and past failures. currentSnapshot() collects settings and store contents into one value, and
 * the block functions then format that value without going back to the stores. systemBlock() joins
 * the persona, instructions, project rules, system profile, history insights and memory protocol;
 * memoryBlock() and learningsBlock() are separate and have to be added by the caller. A block with
 * nothing to say is an empty string, so callers can join blocks without checks. Memories, rules
 * and lessons go through UntrustedContent::promptBlock() before they enter the text.
 */
#include "memory/PersonalizationContext.h"

#include "config/ConfigStore.h"
#include "config/MemorySettings.h"
#include "memory/CockpitProfileStore.h"
#include "memory/MemoryStore.h"
#include "memory/PersonalizationSources.h"
#include "memory/ProjectRulesLoader.h"
#include "platform/AppPaths.h"
#include "platform/Uuid.h"
#include "safety/UntrustedContent.h"

#include <QDir>

namespace orv::PersonalizationContext {

// The two pointers may be null, and their parts of the snapshot are then left unset. The other
// sources are references and must exist.
Snapshot currentSnapshot(const ConfigStore &config, MemoryStore &memories, const CockpitProfileStore &profile,
                         SystemProfileSource *systemProfile, HistoryInsightsSource *insights)
{
    Snapshot s;
    s.style = config.get(Settings::personalityStyle);
    s.customInstructions = config.get(Settings::customInstructions);
    s.memoryEnabled = config.get(Settings::memoryEnabled);
    s.memoryAutoCapture = config.get(Settings::memoryAutoCapture);
    // all() gives pinned first, then the most recently updated. memoryBlock() keeps that order and
    // cuts by it, so memories() in stored order would not do here.
    if (s.memoryEnabled)
        s.memories = memories.all();
    if (config.get(Settings::systemProfileEnabled)) {
        if (systemProfile) {
            systemProfile->requestIfStale(); // the next prompt has the fresh one
            // Reads what the source holds right now, which may be the older profile. One that was
            // never collected is left out, so the prompt has no block of empty fields.
            const SystemProfile p = systemProfile->profile();
            if (p.isCollected())
                s.systemProfile = p;
        }
    }
    // At most three insights, which keeps that block short.
    if (insights)
        s.historyInsights = insights->topActionable(3);
    s.stableText = profile.stableText();
    return s;
}

// Shortens a path for display: with the home "/home/user", "/home/user/app" becomes "~/app". Other
// paths come back unchanged.
QString abbreviatedHome(const QString &path)
{
    const QString home = QDir::cleanPath(AppPaths::homeDirectory());
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the comparison, so "/home/user2" is not taken for a folder inside
    // "/home/user".
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

// Decides whether a memory counts in the current folder. One without a path applies everywhere;
// one with a path applies in that folder and below it, and nowhere when no folder is known.
bool appliesTo(const QString &memoryPath, const QString &folder)
{
    if (memoryPath.isEmpty())
        return true;
    if (folder.isEmpty())
        return false;
    // Both paths are made absolute against the process's working directory and cleaned of "." and
    // "..", so different spellings compare equal. This works on the text alone and does not follow
    // symbolic links.
    const QString mem = QDir::cleanPath(QDir::current().absoluteFilePath(memoryPath));
    const QString cur = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    if (cur == mem)
        return true;
    // "/srv/app" covers "/srv/app/src" but neither "/srv/app2" nor "/srv". The root already ends
    // in a slash; a second one would give "//", which no cleaned path below it starts with.
    return cur.startsWith(mem.endsWith(QLatin1Char('/')) ? mem : mem + QLatin1Char('/'));
}

// The instruction sent to the model for a style. The switch has no default, so a compiler can warn
// when a new style is missing here; the empty string after it is for values outside the
// enumeration.
QString personaLine(PersonalityStyle style)
{
    switch (style) {
    case PersonalityStyle::professional:
        return QStringLiteral("Adote um tom profissional, formal e estruturado nas respostas.");
    case PersonalityStyle::direct:
        return QStringLiteral("Seja direto e objetivo. Vá ao ponto, destaque riscos e próximos passos. Sem enrolação.");
    case PersonalityStyle::friendly:
        return QStringLiteral("Use tom amigável e acolhedor. Explique de forma didática quando útil, mas sem ser "
                              "condescendente.");
    case PersonalityStyle::technical:
        return QStringLiteral("Adote profundidade técnica. Explique trade-offs, mencione alternativas e detalhes de "
                              "engenharia relevantes.");
    }
    return {};
}

// The name that systemBlock() puts in brackets below the persona line. A new style needs an entry
// here as well as in personaLine().
QString styleDisplayName(PersonalityStyle style)
{
    switch (style) {
    case PersonalityStyle::professional:
        return QStringLiteral("Profissional");
    case PersonalityStyle::direct:
        return QStringLiteral("Direto / Candid");
    case PersonalityStyle::friendly:
        return QStringLiteral("Amigável");
    case PersonalityStyle::technical:
        return QStringLiteral("Técnico");
    }
    return {};
}

// The tag in front of each line of memoryBlock(). These labels are for reading only; the memory
// protocol uses the English category names, which applyUpdates() converts back.
QString categoryLabel(MemoryCategory category)
{
    switch (category) {
    case MemoryCategory::identity:
        return QStringLiteral("Identidade");
    case MemoryCategory::preference:
        return QStringLiteral("Preferência");
    case MemoryCategory::project:
        return QStringLiteral("Projeto");
    case MemoryCategory::skill:
        return QStringLiteral("Stack/Skill");
    case MemoryCategory::fact:
        return QStringLiteral("Fato");
    }
    return {};
}

QString insightKindLabel(HistoryInsight::Kind kind)
{
    using K = HistoryInsight::Kind;
    switch (kind) {
    case K::promiseWithoutCommand:
        return QStringLiteral("Promessa sem execução");
    case K::truncatedReply:
        return QStringLiteral("Resposta truncada");
    case K::missingContext:
        return QStringLiteral("Perda de contexto");
    case K::repeatedFailure:
        return QStringLiteral("Falha repetida");
    case K::longConversation:
        return QStringLiteral("Conversa longa demais");
    case K::toolMissing:
        return QStringLiteral("Ferramenta ausente");
    case K::planFollowupGap:
        return QStringLiteral("Plan executado mas summary nega");
    }
    return {};
}

// historyInsightsBlock() puts this in capitals, so "Atenção" appears as "ATENÇÃO".
QString severityLabel(HistoryInsight::Severity severity)
{
    switch (severity) {
    case HistoryInsight::Severity::info:
        return QStringLiteral("Info");
    case HistoryInsight::Severity::warning:
        return QStringLiteral("Atenção");
    case HistoryInsight::Severity::critical:
        return QStringLiteral("Crítico");
    }
    return {};
}

// The heading of a tool group in systemProfileBlock(). A new category must also join the list that
// the function loops over, or its tools will not be shown.
QString toolCategoryLabel(SystemProfile::DetectedTool::Category category)
{
    using C = SystemProfile::DetectedTool::Category;
    switch (category) {
    case C::runtime:
        return QStringLiteral("Runtimes");
    case C::devops:
        return QStringLiteral("DevOps");
    case C::cloud:
        return QStringLiteral("Cloud");
    case C::editor:
        return QStringLiteral("Editores");
    case C::shell:
        return QStringLiteral("Shell tools");
    case C::database:
        return QStringLiteral("Databases");
    case C::versionControl:
        return QStringLiteral("VCS");
    }
    return {};
}

// Lists the memories that apply to the project folder, pinned ones first. Without a project path
// only memories without a path of their own are left.
QString memoryBlock(const Snapshot &snapshot, const std::optional<QString> &projectPath)
{
    if (!snapshot.memoryEnabled)
        return {};
    const QString folder = projectPath.value_or(QString());
    QList<UserMemory> pinned;
    QList<UserMemory> unpinned;
    // The folder check comes before the count, so memories of other projects do not use up the 20
    // places. Pinned ones have no such limit.
    for (const UserMemory &m : snapshot.memories) {
        if (!appliesTo(m.projectPath.value_or(QString()), folder))
            continue;
        if (m.pinned)
            pinned.append(m);
        else if (unpinned.size() < 20)
            unpinned.append(m);
    }
    const QList<UserMemory> taken = pinned + unpinned;
    if (taken.isEmpty())
        return {};
    QString lines;
    for (const UserMemory &m : taken) {
        // Gives a line like "- [Fato] 📌 Usa Fedora (projeto: ~/app) (id: ...)"; the pin and the
        // project appear only when they are set.
        lines += QStringLiteral("- [") + categoryLabel(m.category) + QStringLiteral("] ")
                 + (m.pinned ? QStringLiteral("📌 ") : QString()) + m.content;
        if (m.projectPath && !m.projectPath->isEmpty())
            lines += QStringLiteral(" (projeto: ") + abbreviatedHome(*m.projectPath) + QLatin1Char(')');
        // The model needs the id to name this memory in an update or remove action, which
        // MemoryStore::applyUpdates() then looks up.
        lines += QStringLiteral(" (id: ") + uuidText(m.id) + QStringLiteral(")\n");
    }
    // Drops the last line break. There is at least one line here, because an empty selection has
    // already returned.
    lines.chop(1);
    // Only the list goes through promptBlock(), with kMemoriesCap as its limit. The headings stay
    // outside, so the end marker is there however long the list gets.
    return QStringLiteral("=== MEMÓRIAS SOBRE O USUÁRIO (use para personalizar a resposta) ===\n"
                          "Estas são informações persistentes coletadas em conversas anteriores. Use-as como "
                          "contexto, mas NÃO as repita textualmente para o usuário a menos que ele pergunte o que "
                          "você lembra.\n\n")
           + UntrustedContent::promptBlock(UntrustedContent::Origin::file, QStringLiteral("memories.json"), lines,
                                           kMemoriesCap)
           + QStringLiteral("\n=== FIM MEMÓRIAS ===\n\n");
}

namespace {

// Tells the model how to ask for changes to the memories. The action names and fields must stay in
// step with what reads memoryUpdates and with MemoryStore::applyUpdates(), or the requests will be
// skipped. The 200 characters asked for here lie well below the 600 at which the store cuts.
const QString kMemoryProtocol = QStringLiteral(
    "=== PROTOCOLO DE MEMÓRIA (auto-capture) ===\n"
    "Quando identificar um fato durável e útil sobre o usuário (preferência recorrente, projeto, identidade, stack, "
    "regra que ele quer sempre seguir, ou pedido explícito como \"lembre que...\"), inclua um campo `memoryUpdates` "
    "no JSON final:\n"
    "\n"
    "\"memoryUpdates\": [\n"
    "  { \"action\": \"add\",    \"category\": \"preference|project|identity|skill|fact\", \"content\": \"Texto "
    "curto e claro\" },\n"
    "  { \"action\": \"update\", \"id\": \"<uuid existente>\", \"content\": \"Novo texto\" },\n"
    "  { \"action\": \"remove\", \"id\": \"<uuid existente>\" }\n"
    "]\n"
    "\n"
    "Regras de captura (siga rigorosamente):\n"
    "- Só capture o que for ESTÁVEL, não apague algo do contexto temporário da conversa.\n"
    "- Não capture dados sensíveis (senhas, tokens, CPF, dados de cartão).\n"
    "- Se o usuário pedir \"esqueça que...\", emita uma ação `remove`.\n"
    "- Se o usuário corrigir uma memória anterior, emita `update` com o id existente.\n"
    "- Mantenha o `content` curto (≤ 200 caracteres), em pt-BR, sem aspas externas.\n"
    "- O campo `memoryUpdates` é OPCIONAL — só emita quando realmente houver algo   a salvar/alterar/remover.\n"
    "=== FIM PROTOCOLO MEMÓRIA ===\n");

} // namespace

// Gives an empty string when there is no folder or the loader finds no rules for it. The heading
// settles conflicts for the model: project rules go before the global custom instructions, and
// security rules stay above both.
QString projectRulesBlock(const std::optional<QString> &directory, const ProjectRulesLoader &loader)
{
    if (!directory || directory->isEmpty())
        return {};
    const auto rules = loader.rules(*directory);
    if (!rules)
        return {};
    QString out = QStringLiteral("=== REGRAS DESTE PROJETO (ORVANE.md) ===\nArquivo: ") + abbreviatedHome(rules->path)
                  + QStringLiteral("\nEstas regras valem para tudo neste projeto e têm PRECEDÊNCIA sobre as "
                                   "instruções personalizadas globais em caso de conflito. Regras de segurança "
                                   "continuam acima de tudo.\n\n")
                  + UntrustedContent::promptBlock(UntrustedContent::Origin::file, abbreviatedHome(rules->path),
                                                  rules->content, ProjectRulesLoader::kMaxCharacters)
                  + QLatin1Char('\n');
    // Added after the wrapped content, so the note reads as a remark about the file and not as
    // part of its text.
    if (rules->truncated)
        out += QStringLiteral("\n[arquivo truncado em ") + QString::number(ProjectRulesLoader::kMaxCharacters)
               + QStringLiteral(" caracteres]\n");
    return out + QStringLiteral("=== FIM REGRAS DO PROJETO ===\n\n");
}

// Describes the machine so that the model need not check it again. Many of the values are
// optional: empty texts and counts of zero are left out instead of being shown as blanks.
QString systemProfileBlock(const Snapshot &snapshot)
{
    // Checked again although currentSnapshot() already filters, because a snapshot can also be
    // filled by other code.
    if (!snapshot.systemProfile || !snapshot.systemProfile->isCollected())
        return {};
    const SystemProfile &p = *snapshot.systemProfile;
    const QString dot = QStringLiteral(" · ");
    QString out = QStringLiteral("=== PERFIL DO SISTEMA (use para planejar — evite re-checar o que já está aqui) ===\n"
                                 "[Hardware] ")
                  + (p.hardware.chip.isEmpty() ? p.hardware.model : p.hardware.chip);
    if (!p.hardware.architecture.isEmpty())
        out += dot + p.hardware.architecture;
    // 8 physical and 16 logical cores read "8P/16L cores". Only the physical count decides whether
    // the part appears.
    if (p.hardware.physicalCores > 0)
        out += dot + QString::number(p.hardware.physicalCores) + QStringLiteral("P/")
               + QString::number(p.hardware.logicalCores) + QStringLiteral("L cores");
    if (p.hardware.memoryGB > 0)
        out += dot + QString::number(p.hardware.memoryGB) + QStringLiteral(" GB RAM");
    if (!p.hardware.hostname.isEmpty())
        out += QStringLiteral(" · host=") + p.hardware.hostname;
    out += QStringLiteral("\n[OS] ") + p.os.name + QLatin1Char(' ') + p.os.version;
    if (!p.os.build.isEmpty())
        out += QStringLiteral(" (build ") + p.os.build + QLatin1Char(')');
    out += QStringLiteral(" · locale=") + p.os.locale + QStringLiteral(" · tz=") + p.os.timezone + QLatin1Char('\n');
    out += QStringLiteral("[Shell] ") + p.shellEnv.defaultShell;
    if (p.shellEnv.pathHasHomebrew)
        out += QStringLiteral(" · Homebrew no PATH");
    if (p.shellEnv.defaultEditor)
        out += QStringLiteral(" · EDITOR=") + *p.shellEnv.defaultEditor;
    out += QLatin1Char('\n');
    // One line per manager, such as "[dnf] v5 · 210 pacote(s) · ex: git, jq". At most 20 package
    // names are given, while the count stays the full one.
    for (const auto &pm : p.packageManagers) {
        out += QLatin1Char('[') + pm.name + QLatin1Char(']');
        if (pm.version)
            out += QStringLiteral(" v") + *pm.version;
        out += dot + QString::number(pm.packagesCount) + QStringLiteral(" pacote(s)");
        if (!pm.topPackages.isEmpty())
            out += QStringLiteral(" · ex: ") + pm.topPackages.mid(0, 20).join(QStringLiteral(", "));
        out += QLatin1Char('\n');
    }
    const QList<SystemProfile::DetectedTool> installed = p.installedTools();
    if (!installed.isEmpty()) {
        out += QStringLiteral("[Ferramentas instaladas]\n");
        using C = SystemProfile::DetectedTool::Category;
        // Fixes the order of the groups whatever order the tools were found in. Groups without a
        // tool are skipped.
        for (C category : {C::runtime, C::devops, C::cloud, C::editor, C::shell, C::database, C::versionControl}) {
            QStringList names;
            for (const auto &t : installed) {
                if (t.category != category)
                    continue;
                // "node=20.1" with a known version, just "node" without one.
                names.append(t.version && !t.version->isEmpty() ? t.name + QLatin1Char('=') + *t.version : t.name);
            }
            if (!names.isEmpty())
                out += QStringLiteral("  - ") + toolCategoryLabel(category) + QStringLiteral(": ")
                       + names.join(QStringLiteral(", ")) + QLatin1Char('\n');
        }
    }
    // Absence is reported only for these tools. The names must match those in the profile exactly,
    // including case.
    static const QStringList watched{QStringLiteral("ollama"), QStringLiteral("ffmpeg"), QStringLiteral("git"),
                                     QStringLiteral("node"),   QStringLiteral("python3"), QStringLiteral("docker"),
                                     QStringLiteral("jq")};
    QStringList missing;
    // Goes through all probed tools, not just the installed ones: an entry without a path is one
    // that was not found. A watched name with no entry at all is not reported, since nothing is
    // known about it.
    for (const auto &t : p.tools) {
        if (!t.path && watched.contains(t.name))
            missing.append(t.name);
    }
    if (!missing.isEmpty())
        out += QStringLiteral("[Não instalado] ") + missing.join(QStringLiteral(", "))
               + QStringLiteral("\nSe o pedido exigir um desses, proponha instalar (command real) ou alternativa "
                                "nativa — não finja que está no PATH.\n");
    // Shown in local time, so the model can tell how old the profile is.
    out += QStringLiteral("Coletado em: ") + p.collectedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
           + QStringLiteral("\n=== FIM PERFIL DO SISTEMA ===\n\n");
    return out;
}

// Each insight takes two lines, the first like "- [ATENÇÃO] Falha repetida (3x): ..." and the
// second with the way to avoid it. The order is that of the snapshot.
QString historyInsightsBlock(const Snapshot &snapshot)
{
    if (snapshot.historyInsights.isEmpty())
        return {};
    QString out = QStringLiteral("=== APRENDIZADOS DO HISTÓRICO (evite repetir estes padrões) ===\n"
                                 "A análise das suas últimas interações nesta máquina identificou os padrões abaixo. "
                                 "Internalize-os antes de responder.\n\n");
    for (const HistoryInsight &i : snapshot.historyInsights) {
        out += QStringLiteral("- [") + severityLabel(i.severity).toUpper() + QStringLiteral("] ")
               + insightKindLabel(i.kind) + QStringLiteral(" (") + QString::number(i.occurrences)
               + QStringLiteral("x): ") + i.title + QLatin1Char('\n');
        out += QStringLiteral("  Como evitar: ") + i.detail + QLatin1Char('\n');
    }
    return out + QStringLiteral("=== FIM APRENDIZADOS ===\n\n");
}

// Joins the blocks in a fixed order, from the stable profile and persona to the memory protocol.
// The result is not empty even for a bare snapshot, because the persona section has no condition.
QString systemBlock(const Snapshot &snapshot, const std::optional<QString> &projectDirectory,
                    const ProjectRulesLoader &rules)
{
    QString out;
    // Trimmed before the check, so a text of blanks alone does not leave a heading with nothing
    // under it. The custom instructions are treated the same way.
    const QString stable = snapshot.stableText.trimmed();
    if (!stable.isEmpty())
        out += QStringLiteral("=== PERFIL ESTÁVEL DO COCKPIT ===\n") + stable + QStringLiteral("\n\n");
    out += QStringLiteral("=== PERSONA E ESTILO ===\n") + personaLine(snapshot.style)
           + QStringLiteral("\n(Estilo escolhido pelo usuário: ") + styleDisplayName(snapshot.style)
           + QStringLiteral(")\n\n");
    const QString custom = snapshot.customInstructions.trimmed();
    if (!custom.isEmpty())
        out += QStringLiteral("=== INSTRUÇÕES PERSONALIZADAS DO USUÁRIO ===\n") + custom
               + QStringLiteral("\nEstas instruções têm precedência sobre escolhas de formato/estilo padrão, exceto "
                                "quando conflitarem com regras de segurança.\n\n");
    // Placed after the custom instructions, which the rules claim to override. This block and the
    // next two are either empty or end in a blank line, so they can be appended without checks.
    out += projectRulesBlock(projectDirectory, rules);
    out += systemProfileBlock(snapshot);
    out += historyInsightsBlock(snapshot);
    // Comes last and ends in a single line break, unlike the other blocks; text added after it
    // needs its own blank line.
    if (snapshot.memoryAutoCapture)
        out += kMemoryProtocol;
    return out;
}

// Formats the lessons in the order given and drops none itself. Choosing and ranking them is up to
// the caller, for example with LearningStore::relevantLearnings().
QString learningsBlock(const QList<Learning> &learnings)
{
    if (learnings.isEmpty())
        return {};
    QString lines;
    for (const Learning &l : learnings)
        lines += QStringLiteral("- Comando: ") + l.command + QStringLiteral("\n  Erro: ") + l.error
                 + QStringLiteral("\n  Lição: ") + l.lesson + QLatin1Char('\n');
    // Removes the line break after the last lesson; the closing heading brings its own.
    lines.chop(1);
    return QStringLiteral("=== LIÇÕES DE FALHAS ANTERIORES (evite repetir) ===\n")
           + UntrustedContent::promptBlock(UntrustedContent::Origin::file, QStringLiteral("learnings.json"), lines,
                                           kLessonsCap)
           + QStringLiteral("\n=== FIM LIÇÕES ===\n\n");
}

} // namespace orv::PersonalizationContext
