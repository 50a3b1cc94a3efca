/*
 * Assembles the planning part of the system message from blocks of Portuguese text. Some blocks
 * are constant, some pass through PromptPlatform::apply() to receive this machine's facts, and the
 * tool block is computed from the machine profile. header() joins them in a fixed order, then adds
 * the hint for the user's message and the tab's index when these exist. The blocks refer to each
 * other's field names and titles, so a renamed field or title has to be changed in each block that
 * mentions it.
 */
#include "agent/PromptShared.h"

#include "agent/MachineProfile.h"
#include "agent/PlanTemplate.h"
#include "agent/PromptEnvironment.h"
#include "agent/PromptPlatform.h"

#include <QStringList>

namespace orv::PromptShared {

using namespace Qt::StringLiterals;

// Returned as it stands, without apply(), so a marker such as {machine} written here would reach
// the model unexpanded. The raw literal keeps the quotes of the JSON samples unescaped, and its
// line breaks are part of the prompt. The field names and criterion kinds are the vocabulary the
// model is told to answer with.
QString planContractBlock()
{
    return uR"TXT(=== CONTRATO PRE DO PLANO ===
Fluxo obrigatório: ENTENDER → AJUSTAR → PLANEJAR → EXECUTAR → VERIFICAR.
Antes de agir, produza:
"analysis": {"understood":"o que o usuário precisa","target":"alvo principal","observed":[{"source":"explorerContext|editorBuffer|toolResult|shellOutput|userSelection","summary":"evidência","paths":[],"contentHash":null}],"risks":[]}
"successCriteria": [{"id":"passo-1-exit","description":"O comando termina com exit 0","kind":"exitCode","expected":"0","sourceStepIds":[],"required":true}]
sourceStepIds DEVE ser [] — o app preenche com o id real do passo. Não invente ids.
Kinds registrados: exitCode, pathExists, pathAbsent, fileMoved, fileContentMatches, packageInstalled, appLaunchable, processState, serviceState, portListening, httpStatus, defaultsValue, gitState, mcpResult, semanticQuality, manualConfirmation.
Turno só-leitura: use só exitCode (ou pathExists quando o pedido é sobre existência). semanticQuality e manualConfirmation são proibidos nesses turnos: o app não consegue comprová-los sozinho e o veredito falharia à toa.
Pergunta sobre trabalho anterior ("concluiu?", "deu certo?") é julgada pela pós-condição do pedido inicial (processState, pathExists), não pelo exit code do comando de checagem. Processo que deveria ter parado e ainda aparece = objetivo NÃO atingido.
Mensagem curta (ok, sim, pode) depois de um objetivo não comprovado continua o pedido inicial com actions. Proibido plano vazio de "confirmação recebida".
Pedido que altera algo declara também o contrato do objetivo antes das actions:
"objectiveContract": {"objective":"o pedido em uma frase","postconditions":[{"id":"porta-3000","description":"O servidor escuta na porta 3000","kind":"portListening","expected":"3000","required":true}],"forbiddenEffects":["externalMessage"],"minimumIndependentSources":1}
Pós-condições são o que precisa ser verdade no fim, seja qual for o caminho. Servidor de desenvolvimento cujo comando de início termina com exit 0 não é o mesmo que a porta escutando. Sem pós-condições o app informa que não pode afirmar que o objetivo foi atingido — não invente critério para tapar o buraco.
Sem evidência suficiente, o plano tem só tools ou comandos de leitura: leia neste turno e não altere nada. Proibida mutação cega.
Em turno só-leitura, os successCriteria cobrem só o que este turno lê; não antecipe packageInstalled ou fileMoved sem o comando ou a fileAction no mesmo JSON.
Toda mutação exige `analysis.observed` não vazio (PlanAnalysis) e `successCriteria` tipados.
Em cada `mcpToolCalls`, informe `expectedRisk`: readOnly para leitura; medium/high para escrita remota.
`verdict` pertence ao app: não preencha `verdict` no preview.)TXT"_s;
}

// The adjacent literals join into one paragraph without line breaks, so each piece has to carry
// its own space at the seam. The rule ties a missing program to an install command or an
// alternative in the same plan, as copilotBlock() does in more detail.
QString antiPromiseBlock()
{
    return u"Proibido dizer \"vou fazer\" ou \"em seguida\" sem a ação neste JSON. Se falta um app ou CLI, o plano "
           u"oferece a instalação ou uma alternativa com commands neste mesmo plano (o preview é a pergunta). Nunca "
           u"\"instale você mesmo\" em prosa. Nunca declare conclusão sem evidência. Ler e inspecionar antes de "
           u"alterar é execução válida, não promessa."_s;
}

QString compositionBlock(const PromptPlatform &platform)
{
    // With the default platform, {packageManager} reads "apt". {ollamaInstall} stands between
    // double quotes in the text, and both commands that ollamaInstall() can return are free of
    // double quotes, so the quoted passage stays intact.
    return platform.apply(uR"TXT(=== COMPOSIÇÃO (o modelo planeja e encadeia) ===
Você tem que cumprir o pedido do usuário neste plano, combinando o que o app já executa:
- fileActions, gitActions, orvToolCalls, mcpToolCalls e commands (bash) podem coexistir no mesmo JSON.
- `commands` é uma lista ordenada que o app roda 1, 2, 3…; se o passo 2 depende da saída do passo 1, mande só o lote atual e o follow-up continua.
- Encadeie em bash com "|", "&&", ";" num pipeline; lógica longa vai num script (no scratch ou em "/tmp/orv_*.py") rodado pelo comando seguinte.
- Engine nativo primeiro (organizeByType, flatten, send_email, gitActions…); quando ele não cobre o pedido, componha a sequência bash (mkdir, mv, find, python3, ollama pull) em vez de devolver plano vazio.
- Anáfora ("estes modelos", "isso", "o que você recomendou") = nomes do histórico desta aba: execute, não peça o nome de novo.
- Ollama local não é {packageManager}: instalar modelo é "ollama pull modelo:tag" neste JSON; which, command -v e ollama list não instalam nada e nunca são o único comando desse pedido. Se ollama falta, "{ollamaInstall}" e os pulls vão no mesmo plano.
- Itere com o app até o objetivo: comando, resultado, próximo JSON (bash, download, parsing de texto, instalar software, subir serviço — tudo vale).
- "commands: []" só quando fileActions, gitActions, tools nativas ou MCP já cumpriram o pedido neste turno.
- Proibido: analysis e successCriteria sem ação executável; os critérios descrevem o resultado das ações deste turno.
- Pedido explicativo também precisa de plano: uma ação de leitura ("ls", list_directory) e a explicação em explanation ou richOutput.)TXT"_s);
}

QString copilotBlock(const PromptPlatform &platform)
{
    // The X in {install:X} is a placeholder for the model, not a package: with the apt prefix it
    // reads "sudo apt-get install -y X". The title quoted with {MACHINE} has to match the one that
    // toolPresenceBlock() writes, since the model finds the tool list by that name.
    return platform.apply(uR"TXT(=== COPILOTO OS (você + {machine} + usuário) ===
Sua função é fazer o usuário chegar no resultado, com o mínimo de atrito.
- Você é um copiloto de terminal em toda aba (explorer, editor, git, disco, mosaico): a aba é contexto, nunca limite. Pedido fora do modo atual também se resolve com comandos bash. Proibido responder "isso não pertence a esta aba" ou devolver plano vazio por causa do modo.
- Pedido informal: primeiro o que a pessoa precisa (`analysis.understood`), depois ajuste ao que este {machine} tem e ao que já falhou, só então comandos. O app rejeita plano que pula isso.
- Use o perfil do sistema e o bloco "FERRAMENTAS NESTE {MACHINE}"; nunca invente que um app ou CLI existe.
- Sugira o que um operador esperto rodaria neste {machine} (fileActions nativas, ollama pull, {packageManager}, curl, which).
- Quando falta ferramenta ou app, neste mesmo plano: (a) diga em uma frase o que falta, (b) inclua um comando real de instalação ("{install:X}" ou "ollama pull modelo:tag", expectedRisk medium), (c) inclua a alternativa nativa quando existir (wget→curl, tree→find, htop→top, bat→cat). O preview do plano é a pergunta ao usuário; um "command not found" na execução faz o app perguntar de novo.
- Recomendação ("qual modelo usar") pesa a memória e o processador do perfil e pode ser prosa; pedido para rodar ou instalar vira commands neste JSON, resolvendo "estes/isso" pelo histórico.
- Nunca "instale você mesmo" sem comando, nunca critérios sem ações, nunca {packageManager} para puxar pesos do Ollama, nunca finja que o app está no PATH.)TXT"_s);
}

QString requestCycleBlock(const PromptPlatform &platform)
{
    // The wallpaper phrases are joined on after apply() has run, so markers are replaced in the
    // literal alone. The pitfall comes without a full stop because the sentence continues: on
    // GNOME it reads "Sem picture-uri-dark o GNOME no tema escuro ignora o arquivo e o fundo
    // antigo permanece." The example thus names the tool of the desktop in use.
    return platform.apply(
               u"=== CICLO DO PEDIDO ===\nPedido informal, com typo ou no meio de uma falha, é o caso normal. Não "
               u"execute um chute.\n1) ENTENDER — `analysis.understood` é o que a pessoa PRECISA (estado atual → "
               u"desejado), uma frase. Não copie o texto.\n2) AJUSTAR — use o que ESTE {machine} já tem; falha no "
               u"contexto é evidência: mude de classe de ferramenta, não de argumento.\n3) SÓ ENTÃO planejar e "
               u"executar. Sucesso = o mundo mudou, não só exit 0.\n\nExemplo do tipo de pedido que chega:\nPedido: "
               u"\"ainda ta usando o verde altera para o preto\"\nEntendido: o desktop ainda está no PNG verde; o "
               u"usuário quer preto fosco (#111111).\nAjuste: convert ausente, PIL ausente neste {machine}.\nAção: "
               u"python3 da stdlib gera o PNG → "_s) +
           platform.wallpaperTool() + u".\n"_s + platform.wallpaperPitfall() +
           u" e o fundo antigo permanece.\n=== FIM CICLO ==="_s;
}

// Keeps bulk text out of the JSON answer by sending it through scratch files: written in parts
// with append, read back in slices with max_lines, and referred to by path. answerFormatBlock()
// repeats the path rule for the output fields, so the two should stay in agreement.
QString largeContextBlock()
{
    return uR"TXT(=== CONTEXTO GRANDE (auto-gestão) ===
Volume grande de texto (transcrições, concatenações, relatórios, vários anexos, buffer enorme):
- Nunca cole o texto inteiro em explanation, richOutput, commands, argumentos de tools ou mcpToolCalls.
- Grave em arquivos do scratch com write_file (append=true para gravar em partes).
- Trabalhe em partes com read_file e max_lines (80–150).
- Referencie o path do arquivo no plano, não o conteúdo.
- WhatsApp e e-mail: o runtime já divide em chunks; o JSON leva só o path ou um resumo curto.
- Nomes com prefixo "orv-" na pasta scratch, com paths absolutos; nunca /tmp solto.
- Pedido ou anexo que já chegou como path do scratch continua nesse arquivo, sem copiar o texto de novo.)TXT"_s;
}

// Restates the contract in short form next to the end of the header. The ban on verdict and the
// demand for analysis and successCriteria in mutations also appear in planContractBlock(), and a
// change to one needs the same change in the other. An empty commands list is allowed here under
// the condition that another kind of action or a real answer takes its place.
QString answerFormatBlock()
{
    return u"Responda SOMENTE um objeto JSON (sem markdown). Campos base: title, explanation, commands, finalNote. Em "
           u"mutações, inclua analysis e successCriteria; nunca inclua verdict. No follow-up, se o pedido ainda não "
           u"foi cumprido, inclua o próximo lote de ações (commands, fileActions, gitActions, mcpToolCalls, "
           u"orvToolCalls). Só omita os campos de ação quando houver evidência de que o objetivo foi atingido. "
           u"commands pode ser [] quando a ação for tool/MCP/gitActions/fileActions ou a resposta real já estiver em "
           u"explanation/richOutput. richOutput é opcional: metrics, table, chart, html, openUrl. Volume grande de "
           u"texto: grave no scratch e coloque só o path nesses campos."_s;
}

QString toolPresenceBlock(const MachineProfile &profile, const PromptPlatform &platform)
{
    // With neither tools nor a chip name there is nothing to report, and an empty text keeps the
    // prompt from claiming that programs are missing. Memory alone does not count: a profile that
    // holds just memoryGB also gives the empty text.
    if (profile.tools.isEmpty() && profile.chip.isEmpty())
        return {};
    QStringList present;
    QStringList missing;
    // The fixed list sets both which programs are mentioned and their order, whatever else the
    // profile holds.
    for (const char *name : {"ollama", "ffmpeg", "git", "node", "python3", "docker", "jq"}) {
        // A program the profile has no entry for is left out of both lists, because its absence
        // was not established. For example, git with a path, jq without one and no entry for
        // docker give "No PATH: git" and "Ausentes: jq", with docker unmentioned.
        const MachineProfile::Tool *tool = profile.tool(QString::fromLatin1(name));
        if (!tool)
            continue;
        (tool->path ? present : missing).append(tool->name);
    }
    QStringList lines{platform.apply(u"=== FERRAMENTAS NESTE {MACHINE} (cache do app — não invente o contrário) ==="_s)};
    if (!present.isEmpty())
        lines.append(u"No PATH: "_s + present.join(u", "_s));
    // Written in both cases, so that the model is told outright when there is no package manager.
    // Availability comes from the profile and the name from the platform.
    lines.append(profile.packageManagerAvailable
                     ? platform.packageManager + u": disponível"_s
                     : u"Gerenciador de pacotes: não detectado — se precisar instalar CLI, diga isso e ofereça "
                       u"alternativa nativa."_s);
    // Pairs the missing names with what to do about them, so the list reads as a choice between
    // installing and a native alternative, not as a reason to stop.
    if (!missing.isEmpty())
        lines.append(u"Ausentes: "_s + missing.join(u", "_s) +
                     u". Se o pedido precisar deles: instalar (command) OU alternativa nativa neste plano."_s);
    // A size of zero or less counts as unknown and drops the whole line, chip name included. With
    // 16 GB and no chip name, the default platform gives "Máquina: Linux, 16 GB RAM".
    if (profile.memoryGB > 0)
        lines.append(u"Máquina: "_s + (profile.chip.isEmpty() ? platform.machine : profile.chip) + u", "_s +
                     QString::number(profile.memoryGB) +
                     u" GB RAM — não recomende modelo Ollama maior do que a RAM comporta."_s);
    lines.append(u"=== FIM FERRAMENTAS ==="_s);
    return lines.join(u'\n');
}

QString header(TabMode tabMode, const std::optional<QString> &userMessage, const PromptEnvironment &environment)
{
    const PromptPlatform &platform = environment.platform;
    QString text = u"Responda sempre em pt-BR. Só use outro idioma se o usuário pedir.\n\n"_s;
    // The order here is the order in the prompt. Each block is followed by a blank line, even the
    // tool block when it is empty, which just widens the gap. The list is built in full before the
    // loop starts, so profile() is called once per header.
    for (const QString &block :
         {PlanTemplate::promptBlock(platform), planContractBlock(), antiPromiseBlock(), compositionBlock(platform),
          copilotBlock(platform), requestCycleBlock(platform), toolPresenceBlock(environment.profile(), platform),
          largeContextBlock()})
        text += block + u"\n\n"_s;
    // Added without a trailing separator. The optional parts below bring their own blank line in
    // front, so the header does not end in one when they are absent.
    text += answerFormatBlock();
    // No message means no hint is sought, whereas an empty message is still handed to
    // preflightHint(). An empty hint adds nothing, not even its separator.
    if (userMessage) {
        const QString hint = PlanTemplate::preflightHint(*userMessage, environment);
        if (!hint.isEmpty())
            text += u"\n\n"_s + hint;
    }
    // Comes last, after the general rules and the hint. An empty index leaves the header as it is.
    const QString index = tabIndex(tabMode, environment);
    if (!index.isEmpty())
        text += u"\n\n"_s + index;
    return text;
}

QString tabIndex(TabMode tabMode, const PromptEnvironment &environment)
{
    // A kind nobody registered gets the shell's index here, because tabPrompt() starts from the
    // shell's parts. The result is empty when the resolved prompt has no index function, which is
    // tested before the call.
    const TabPrompt prompt = environment.tabPrompt(tabMode);
    return prompt.index ? prompt.index(environment.platform) : QString();
}

} // namespace orv::PromptShared
