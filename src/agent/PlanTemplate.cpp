/*
 * Reads requests by their wording and builds the Portuguese texts that steer the model towards an
 * executable plan. Matching uses lower-case fragments and a few whole-word patterns, in Portuguese
 * and English. The predicates serve two sides: PlanPreviewGenerator rejects plans with them, and
 * the text builders here choose with them which hint goes into a correction. Short replies are
 * traced back through earlier turns to the request they confirm. Only constant tables, patterns
 * and texts are kept between calls; what is installed on the machine comes from the environment
 * passed in.
 */
#include "agent/PlanTemplate.h"

#include "agent/PromptEnvironment.h"
#include "models/AgentPlan.h"
#include "models/ConversationTurn.h"

#include <QRegularExpression>

namespace orv::PlanTemplate {

using namespace Qt::StringLiterals;

namespace {

// The comparison is case-sensitive, so callers pass lowered text and the fragments must be written
// in lower case. Fragments also match inside longer words; a trailing blank in an entry limits
// that, as "cria " does not match "criado".
bool containsAny(const QString &lowered, std::initializer_list<QStringView> fragments)
{
    for (QStringView fragment : fragments) {
        if (lowered.contains(fragment))
            return true;
    }
    return false;
}

// Text made only of punctuation becomes empty: for "?!" the first loop moves start to 2, the
// second does not run, and mid(2, 0) is empty. Punctuation between words stays.
QString trimPunctuation(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).isPunct())
        ++start;
    while (end > start && text.at(end - 1).isPunct())
        --end;
    return text.mid(start, end - start);
}

// Lower-cased, trimmed of blanks, of punctuation at both ends, and of blanks again.
QString acknowledgementForm(const QString &text)
{
    // The second trim removes blanks that the punctuation was shielding: "( OK )" becomes "( ok
    // )", then " ok ", then "ok".
    return trimPunctuation(text.toLower().trimmed()).trimmed();
}

} // namespace

// The whole message has to equal an entry, so "Ok!" counts but "ok, instala o jq" does not and
// keeps its own meaning. Entries must be written in the form acknowledgementForm returns: lower
// case, with no punctuation at either end.
bool isShortAcknowledgment(const QString &text)
{
    static const QStringList acknowledgements = {
        u"ok"_s,   u"okay"_s,     u"beleza"_s, u"blz"_s, u"sim"_s,  u"pode"_s, u"vai"_s,
        u"continua"_s, u"continue"_s, u"isso"_s, u"show"_s, u"certo"_s, u"tá"_s, u"ta"_s,
        u"yes"_s,  u"uhum"_s,     u"boa"_s,    u"beleza então"_s, u"beleza entao"_s,
    };
    return acknowledgements.contains(acknowledgementForm(text));
}

// The first list counts by itself. The second holds common verbs that count only with a question
// mark somewhere in the text, so "rodou?" is a follow-up and "rodou ontem" is not.
bool isStatusFollowUp(const QString &text)
{
    const QString lower = text.toLower();
    if (containsAny(lower, {u"concluiu", u"concluido", u"concluído", u"deu certo", u"funcionou", u"ficou pronto",
                            u"já fez", u"ja fez", u"completou", u"acabou o", u"o trabalho", u"terminou o",
                            u"terminou?"}))
        return true;
    return lower.contains(u'?') && containsAny(lower, {u"fez", u"rodou", u"atualizou", u"fechou", u"terminou"});
}

// Both requiresExecutableAction and repairSnippet test this before they look at action words, so a
// match outweighs them: "explica como instala o jq" is treated as a request for an explanation.
bool isInformationalRequest(const QString &text)
{
    return containsAny(text.toLower(),
                       {u"explica", u"explain", u"o que é", u"o que e", u"para que serve", u"descreve", u"descreva",
                        u"me fala", u"me conta", u"o que faz", u"resumo", u"resume", u"summarize", u"resuma",
                        u"estrutura do projeto", u"quais pastas", u"quais diretórios", u"quais diretorios"});
}

// Walks the turns from the newest back and takes the first message that is neither blank, nor an
// acknowledgement, nor a status question. With the turns "instala o jq" and "ok" and the message
// "continua", it returns "instala o jq". If no turn qualifies, the message itself comes back.
QString effectiveObjective(const QString &userMessage, const QList<ConversationTurn> &priorTurns)
{
    if (!isShortAcknowledgment(userMessage) && !isStatusFollowUp(userMessage))
        return userMessage;
    for (auto it = priorTurns.crbegin(); it != priorTurns.crend(); ++it) {
        const QString trimmed = it->userMessage.trimmed();
        if (trimmed.isEmpty() || isShortAcknowledgment(trimmed) || isStatusFollowUp(trimmed))
            continue;
        // Trimming served only the tests; the text is returned as the user wrote it.
        return it->userMessage;
    }
    return userMessage;
}

// Decides whether prose alone may answer the request. The order matters: an acknowledgement is
// first resolved to what it confirms, then explanatory wording rules an action out, and only after
// that can wallpaper, stop or action words demand one.
bool requiresExecutableAction(const QString &text, const QList<ConversationTurn> &priorTurns)
{
    // Only acknowledgements are traced back here; a status question is judged by its own words.
    if (isShortAcknowledgment(text)) {
        const QString objective = effectiveObjective(text, priorTurns);
        // The recursion goes one level deep. effectiveObjective skips acknowledgements, so an
        // objective that differs from the text is not one itself and needs no turns.
        if (objective != text)
            return requiresExecutableAction(objective, {});
    }
    if (isInformationalRequest(text))
        return false;
    const QString lower = text.toLower();
    if (isWallpaperRequest(lower))
        return true;
    if (processToStop(text))
        return true;
    // Broader than isWallpaperRequest: "desktop" is enough here, while there it needs a colour
    // beside it.
    return containsAny(lower, {u"wallpaper", u"papel de parede", u"desktop", u"fundo de tela", u"fundo do",
                               u"aplica", u"aplique", u"aplqiue", u"aplicar", u"deixa ", u"deixe ", u"defina",
                               u"definir", u"muda ", u"mude ", u"mudar", u"altera", u"altere", u"alterar",
                               u"troca ", u"troque", u"trocar", u"põe", u"poe o", u"poe o ", u"instala",
                               u"instale", u"cria ", u"crie ", u"apaga", u"delete", u"organiza", u"renomeia",
                               u"move ", u"copia ", u"fecha ", u"feche ", u"encerra", u"encerrar", u"killall",
                               u"pkill "});
}

// Needs both a stop verb as a whole word and a known service name. The table decides between
// several names, not their order in the message: "pare o nginx e o docker" gives "docker".
std::optional<QString> processToStop(const QString &text)
{
    // With Unicode properties an accented letter is part of a word, so \b finds no edge next to
    // one inside a Portuguese word.
    static const QRegularExpression stopVerb(
        u"\\b(fecha|feche|encerra|encerrar|pare|parar|mata|mate|kill|stop|desliga|desligue)\\b"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    const QString lower = text.toLower();
    if (!stopVerb.match(lower).hasMatch())
        return std::nullopt;
    // "postgres" comes before "postgresql", so "pare o postgresql" names "postgres".
    static const QString services[] = {u"ollama"_s, u"docker"_s, u"postgres"_s, u"postgresql"_s,
                                       u"redis"_s,  u"nginx"_s,  u"mysql"_s,    u"mongodb"_s};
    for (const QString &service : services) {
        if (lower.contains(service))
            return service;
    }
    return std::nullopt;
}

// Expects text that is already in lower case and does not lower it itself.
bool colorWord(const QString &loweredText)
{
    return containsAny(loweredText, {u"preto", u"verde", u"azul", u"branco", u"cinza", u"fosco", u"black", u"green",
                                     u"blue", u"white", u"gray", u"grey"});
}

// Goes from clear wording to weaker hints. A wallpaper term decides alone, "desktop" or "fundo"
// needs a colour, and green together with black needs a word of change. So "troca o verde pelo
// preto" is a wallpaper request and "tema verde e preto" is not.
bool isWallpaperRequest(const QString &text)
{
    const QString lower = text.toLower();
    if (containsAny(lower, {u"wallpaper", u"papel de parede", u"fundo de tela", u"fundo do", u"set picture",
                            u"papel parede", u"põe o preto", u"poe o preto", u"põe o verde", u"poe o verde"}))
        return true;
    if (lower.contains(u"desktop") && colorWord(lower))
        return true;
    if (lower.contains(u"fundo") && colorWord(lower))
        return true;
    const bool changing = containsAny(lower, {u"altera", u"altere", u"troca", u"muda", u"usando o", u"ainda"});
    if (lower.contains(u"verde") && lower.contains(u"preto"))
        return changing;
    if (lower.contains(u"green") && lower.contains(u"black"))
        return changing;
    return false;
}

// Needs a model word and an install verb. Ollama need not be named, so "baixa o modelo" qualifies.
bool isOllamaModelInstallRequest(const QString &text)
{
    const QString lower = text.toLower();
    const bool modelWord = containsAny(lower, {u"modelo", u"modelos", u"ollama pull"});
    const bool installVerb =
        containsAny(lower, {u"instala", u"instale", u"puxa", u"puxar", u"puxe", u"pull ", u"baixa", u"baixe"});
    if (!modelWord || !installVerb)
        return false;
    // Words of listing outweigh the verbs: "lista os modelos que baixei" matches "baixe" inside
    // "baixei", yet asks for a list.
    return !containsAny(lower, {u"lista", u"quais modelo", u"qual modelo"});
}

// One command with the pull anywhere in its line is enough, so a chained command counts too. The
// pulls are not compared with the number of models asked for.
bool commandsIncludeOllamaPull(const AgentPlan &plan)
{
    for (const AgentCommand &command : plan.commands) {
        if (command.command.toLower().contains(u"ollama pull"))
            return true;
    }
    return false;
}

// Returns the first broken rule, and that text becomes the reason in the correction. Keep the
// rules in step with wallpaperRecipe: a recipe that used something banned here would be rejected
// as soon as the model copied it.
std::optional<QString> forbiddenWallpaperCommandReason(const AgentPlan &plan)
{
    QStringList commands;
    for (const AgentCommand &command : plan.commands)
        commands.append(command.command);
    // The commands are searched as one lowered text, so the two parts of a test may stand in
    // different commands: `posix file` in one satisfies `set picture` in another.
    const QString joined = commands.join(u'\n').toLower();
    // Whole words only, since the fragment "convert" would also hit a name such as "converter.py".
    static const QRegularExpression imageMagick(u"\\b(convert|magick)\\b"_s,
                                                QRegularExpression::UseUnicodePropertiesOption);
    if (containsAny(joined, {u"from pil", u"import pil", u"pillow"}))
        return u"plano de wallpaper usa Pillow/PIL"_s;
    if (imageMagick.match(joined).hasMatch())
        return u"plano de wallpaper usa ImageMagick convert"_s;
    if (joined.contains(u"padcolor") && joined.contains(u'#'))
        return u"plano de wallpaper usa sips padColor hexadecimal"_s;
    if (joined.contains(u"set picture") && !joined.contains(u"posix file"))
        return u"osascript de wallpaper sem POSIX file"_s;
    return std::nullopt;
}

// --- Texts -------------------------------------------------------------------------

QString promptBlock(const PromptPlatform &platform)
{
    // The whole literal goes to the model, so a note placed inside it would become part of the
    // prompt. The five kinds of action it names are those missingActionReason accepts; a new kind
    // has to be added in both places. The braces of the JSON skeleton pass through platform.apply
    // together with placeholders such as {packageManager}.
    static const QString lines = uR"TXT(=== TEMPLATE OBRIGATÓRIO DO PLANO ===
Todo pedido vira um objeto JSON com PELO MENOS UMA ação executável neste turno:
`commands`, `fileActions`, `gitActions`, `orvToolCalls` ou `mcpToolCalls`.
Proibido devolver só `explanation`/`analysis`/`successCriteria` sem ação.

Esqueleto (preencha todos os campos base; omita opcionais só quando vazios):

{
  "title": "Resumo curto do que este plano faz",
  "explanation": "O que vai acontecer e por quê, em linguagem simples",
  "analysis": {
    "understood": "pedido do usuário em uma frase",
    "target": "alvo principal (pasta, CLI, serviço, arquivo)",
    "observed": [
      {"source":"explorerContext|editorBuffer|toolResult|shellOutput|userSelection","summary":"evidência já visível no contexto","paths":[],"contentHash":null}
    ],
    "risks": []
  },
  "commands": [
    {"command":"comando bash real","reason":"por que este passo","expectedRisk":"readOnly|low|medium|high"}
  ],
  "successCriteria": [
    {"id":"passo-1-exit","description":"O comando termina com exit 0","kind":"exitCode","expected":"0","sourceStepIds":[],"required":true}
  ],
  "finalNote": "observação opcional para o usuário",
  "richOutput": null
}

REGRAS DO TEMPLATE:

1) UM COMANDO SÓ
   Pedido simples ("lista arquivos", "tem {packageManager}?", "qual pasta é esta?") → exatamente
   1 entrada em `commands` + 1 critério `exitCode` ligado a esse passo.
   EXCEÇÃO — instalar modelos Ollama ("instala estes 3 modelos"): cada modelo é um
   `ollama pull nome:tag` (nomes do histórico). `which`/`command -v`/`ollama list`
   NÃO contam como esse pedido.
   Apresentação (tabela, métricas) vai em `richOutput` no follow-up ou no mesmo plano
   se a saída já estiver no contexto — nunca substitua o comando por prosa.

2) VÁRIOS COMANDOS — PRÉ-PLANO DE FERRAMENTAS
   Se o pedido precisa de 2+ CLIs/apps (ex.: ollama + jq, docker + curl):
   a) Liste em `analysis.observed` o que o bloco FERRAMENTAS NESTE {MACHINE} já diz (presente/ausente).
   b) `command -v` / `which` SÓ se a ferramenta estiver AUSENTE ou não catalogada.
      Se o perfil já diz No PATH, pule o which e vá ao objetivo.
   c) Se o perfil já marca AUSENTE, inclua logo em seguida o comando de instalação
      (`{install:X}` ou `ollama pull modelo:tag`) com expectedRisk medium — o preview
      é onde o usuário aprova instalar ou pular.
   d) Só depois os comandos do objetivo principal.
   e) `successCriteria` só para ações DESTE JSON — um critério por passo relevante.

3) PEDIDO EXPLICATIVO ("explica", "o que é", "para que serve")
   Também é plano executável:
   - Use `analysis.observed` com source explorerContext/editorBuffer quando o contexto
     da aba já lista nomes (Explorer, editor aberto).
   - Inclua UM comando de leitura (`ls -la`, `pwd`, `git status --short`) OU
     `orvToolCalls` com list_directory/read_file para materializar a evidência.
   - Coloque a explicação em `explanation` e, se couber, `richOutput.table`.
   - NÃO use successCriteria que exijam passo inexistente; no máximo exitCode do
     comando de leitura deste turno.

4) CRITÉRIOS
   - `sourceStepIds` sempre [] (o app preenche).
   - Turno só-leitura: só `exitCode` ou `pathExists`.
   - Proibido `semanticQuality`/`manualConfirmation` em turno só-leitura.
   - Proibido `successCriteria` sem comando/tool/ação correspondente no MESMO plano.

5) O QUE NUNCA FAZER
   - Plano vazio (`commands:[]` sem fileActions/tools e sem resposta já cumprida).
   - "Vou verificar…" sem comando.
   - Instalar peso Ollama com {packageManager} (use `ollama pull`).
=== FIM TEMPLATE ===)TXT"_s;
    return platform.apply(lines);
}

// The result follows the order of the table, not of the message. Blanks in the keywords stand in
// for word edges: "git " does not match "github", and " jq" needs a blank before it. "python"
// yields python3, the name then looked up in the machine profile.
QStringList inferredTools(const QString &message)
{
    static const std::pair<QString, QString> keywords[] = {
        {u"ollama"_s, u"ollama"_s}, {u"docker"_s, u"docker"_s}, {u"ffmpeg"_s, u"ffmpeg"_s}, {u" jq"_s, u"jq"_s},
        {u"brew "_s, u"brew"_s},    {u"git "_s, u"git"_s},      {u"node"_s, u"node"_s},     {u"npm "_s, u"npm"_s},
        {u"python"_s, u"python3"_s}, {u"pip "_s, u"pip"_s},
    };
    const QString lower = message.toLower();
    QStringList tools;
    for (const auto &[keyword, tool] : keywords) {
        if (lower.contains(keyword) && !tools.contains(tool))
            tools.append(tool);
    }
    // A request for a model may leave Ollama unnamed: "baixa o modelo llama3 com python" finds
    // only python3 in the table, and ollama is then put in front of it.
    if (isOllamaModelInstallRequest(message) && !tools.contains(u"ollama"_s))
        tools.prepend(u"ollama"_s);
    return tools;
}

// Builds one shell line whose steps are joined by &&, so a failure to create the folder or the
// image stops it before the background is set. The folder appears in three places, twice with ~
// and once with $HOME; a change to one must be made in all of them.
QString wallpaperRecipe(const PromptPlatform &platform)
{
    // Python's standard library writes the PNG itself, so no image tool has to exist.
    static const QString writer =
        uR"TXT(python3 -c 'import sys,zlib,struct;w,h=1920,1080;px=bytes([17,17,17]);raw=b"".join(b"\x00"+px*w for _ in range(h));ck=lambda t,d:struct.pack(">I",len(d))+t+d+struct.pack(">I",zlib.crc32(t+d));open(sys.argv[1],"wb").write(b"\x89PNG\r\n\x1a\n"+ck(b"IHDR",struct.pack(">IIBBBBB",w,h,8,2,0,0,0))+ck(b"IDAT",zlib.compress(raw))+ck(b"IEND",b""))' ~/.local/share/backgrounds/orv_wallpaper.png)TXT"_s;
    // In the writer, px holds the colour in decimal: #111111 is 17,17,17 because hexadecimal 11 is
    // 17. Each of the 1080 rows is a zero byte followed by 1920 × 3 = 5760 colour bytes, so
    // replacing the three numbers changes the colour and leaves the sizes right.
    return u"Papel de parede — UM `commands` (expectedRisk medium). Copie a receita; só troque R,G,B.\n"
           u"PROIBIDO: Pillow, PIL, ImageMagick `convert`, sips --padColor (hex falha).\n"
           u"preto fosco #111111 → 17,17,17; verde → 0,160,0\n"
           u"mkdir -p ~/.local/share/backgrounds && "_s +
           writer + u" && "_s + platform.wallpaperCommand(u"$HOME/.local/share/backgrounds/orv_wallpaper.png"_s) +
           u"\n"_s + platform.wallpaperPitfall() +
           u" e o fundo antigo (ex.: verde) permanece. Exit 0 com stdout vazio É sucesso."_s;
}

// Offers two commands because an active systemd service starts the process again, so killing it
// may succeed and still leave Ollama running. For the same reason the criterion looks at the state
// of the process.
QString stopOllamaHint(const PromptPlatform &platform)
{
    return platform.apply(
        u"Fechar Ollama: `sudo systemctl stop ollama` (serviço do instalador) e/ou `pkill -f 'ollama serve'`. "
        u"O processo `ollama serve` do serviço systemd volta sozinho enquanto o serviço estiver ativo. "
        u"Depois da mutação, o critério é `processState` `ollama|stopped` — se `pgrep -fl ollama` ainda listar "
        u"serve, o objetivo NÃO foi atingido. Atualizar o Ollama é rodar de novo `{ollamaInstall}`, não "
        u"{packageManager}, a menos que `which ollama` aponte para um pacote dele."_s);
}

// Takes no platform because its text holds no placeholder.
QString ollamaPresentHint()
{
    return u"ollama: no PATH — NÃO emita which/command -v. Instalar modelo = `ollama pull nome:tag` (nomes do "
           u"histórico se disser estes)."_s;
}

// Asks for the installer and the pulls in one plan, because a plan with the installer alone
// contains no `ollama pull` and actionRejection in PlanPreviewGenerator would turn it down.
QString ollamaAbsentHint(const PromptPlatform &platform)
{
    return platform.apply(u"ollama: AUSENTE — `{ollamaInstall}` e, no MESMO JSON, `ollama pull nome:tag` para cada "
                          u"modelo. which sozinho não instala."_s);
}

// Spells out the commands that do not install, because they pass as actions in missingActionReason
// and yet fail commandsIncludeOllamaPull.
QString ollamaModelInstallHint(const PromptPlatform &platform)
{
    return platform.apply(
        u"Instalar MODELOS no Ollama: `commands` com `ollama pull nome:tag` para cada nome do histórico desta aba.\n"
        u"`which ollama`, `command -v ollama` e `ollama list` NÃO instalam — não os use como único comando.\n"
        u"`{ollamaInstall}` só se ollama estiver ausente, e mesmo assim os pulls vêm neste JSON."_s);
}

// Returns an empty string when the message suggests neither a wallpaper nor a known tool;
// repairSnippet relies on that to fall back to its general advice.
QString preflightHint(const QString &message, const PromptEnvironment &environment)
{
    const QStringList tools = inferredTools(message);
    const bool wallpaper = isWallpaperRequest(message);
    if (!wallpaper && tools.isEmpty())
        return {};

    // Asked for after the early return, so a message without hints does not need it. The local
    // keeps the profile alive while `found` is in use.
    const MachineProfile profile = environment.profile();
    QStringList lines{u"=== PRÉ-PLANO SUGERIDO (cache do app) ==="_s};
    if (wallpaper)
        lines.append(wallpaperRecipe(environment.platform));
    // An empty optional does not equal "ollama", so a request that stops nothing adds no line. A
    // message that names ollama also puts it in `tools`, so the early return cannot skip this
    // hint.
    if (processToStop(message) == u"ollama")
        lines.append(stopOllamaHint(environment.platform));
    const bool installModel = isOllamaModelInstallRequest(message);
    for (const QString &tool : tools) {
        const MachineProfile::Tool *found = profile.tool(tool);
        // When a model is to be installed, an ollama missing from the profile and one listed
        // without a path get the same hint, which includes the installer.
        if (installModel && tool == u"ollama") {
            lines.append(found && found->path ? ollamaPresentHint() : ollamaAbsentHint(environment.platform));
            continue;
        }
        // There are three states: a null pointer means the profile has no entry, an entry with a
        // path is ready to use, and an entry without a path is absent. Only the last asks for an
        // install suggestion.
        if (!found) {
            lines.append(tool + u": não catalogado — inclua `command -v "_s + tool + u"` no pré-plano."_s);
        } else if (found->path) {
            lines.append(tool + u": no PATH ("_s + *found->path + u") — pré-plano pode usar direto."_s);
        } else {
            const std::optional<InstallSuggestion> suggestion = environment.installSuggestion(tool);
            const QString install = suggestion ? suggestion->installCommand : u"command -v "_s + tool;
            lines.append(tool + u": AUSENTE — inclua no plano `command -v "_s + tool + u"` e, se falhar, `"_s +
                         install + u"`."_s);
            if (suggestion && suggestion->alternativeCommand)
                lines.append(u"  Alternativa nativa: "_s + *suggestion->alternativeCommand);
        }
    }
    lines.append(u"=== FIM PRÉ-PLANO ==="_s);
    return lines.join(u'\n');
}

// The first matching kind of request decides the whole snippet. "instala o jq" matches none of the
// first three and gets the preflight lines for jq, while "organiza os arquivos" names no tool and
// ends with the general advice.
QString repairSnippet(const QString &userMessage, TabMode tabMode, const QString &, const PromptEnvironment &environment)
{
    if (isInformationalRequest(userMessage)) {
        QString read = environment.tabPrompt(tabMode).readCommand;
        // A tab without a read command still gets a concrete one, so the text does not show an
        // empty pair of backquotes.
        if (read.isEmpty())
            read = u"pwd"_s;
        return u"Pedido explicativo: use o TEMPLATE com `analysis.observed` do contexto da aba +\num comando de "
               u"leitura (`"_s +
               read +
               u"`) ou orvToolCall list_directory/read_file.\nA explicação vai em `explanation`/`richOutput.table`; "
               u"`successCriteria` só do\npasso de leitura deste turno (exitCode), nunca sem comando."_s;
    }
    if (isWallpaperRequest(userMessage))
        return wallpaperRecipe(environment.platform);
    // Comes before the preflight hint, which would look up the machine profile; this text is the
    // same whether or not Ollama is installed.
    if (isOllamaModelInstallRequest(userMessage))
        return ollamaModelInstallHint(environment.platform);
    const QString hint = preflightHint(userMessage, environment);
    if (hint.isEmpty())
        return u"Siga o TEMPLATE OBRIGATÓRIO: pelo menos um `commands` com bash real + successCriteria exitCode."_s;
    return u"Siga o TEMPLATE com PRÉ-PLANO de ferramentas:\n"_s + hint;
}

} // namespace orv::PlanTemplate
