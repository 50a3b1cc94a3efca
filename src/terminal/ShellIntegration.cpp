/*
 * Keeps the startup scripts for zsh, bash and fish as string literals, writes them to a folder,
 * and builds the environment and arguments that make a shell read them. environment() and, for
 * bash, arguments() go through installedDirectory(), which under one lock checks the version
 * marker and rewrites the folder when it is not current. zsh is steered by ZDOTDIR, bash by
 * --rcfile and fish by XDG_DATA_DIRS; an interactive bash therefore needs the results of both
 * functions. Once loaded, the scripts hook the shell's prompt and command events and print marks
 * carrying the nonce that environment() passed on.
 */
#include "terminal/ShellIntegration.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"
#include "terminal/PtySession.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <array>
#include <expected>
#include <mutex>
#include <utility>

namespace orv::ShellIntegration {

namespace {

// script() puts this in front of each body. Both lines start with "#", which zsh, bash and fish
// all read as a comment. The marker file goes without it, because isCurrent() compares that file's
// whole trimmed text with kVersion.
constexpr char kHeader[] = "# OrvaneTerm — shell integration (arquivo gerado pelo app, não editar).\n"
                           "# Carrega a configuração do usuário e instala os marcadores de comando.\n";

// zsh reads $ZDOTDIR/.zshenv first, so the nonce is taken here, before any of the
// user's files (and what they start) can see it.
constexpr char kZshenv[] = R"SH(# O nonce dos marcadores fica só numa variável não exportada deste shell.
if [[ -n "${ORVANE_MARK_NONCE-}" ]]; then
  __orvane_nonce="$ORVANE_MARK_NONCE"
  unset ORVANE_MARK_NONCE
fi
ORVANE_OUR_ZDOTDIR="$ZDOTDIR"
ZDOTDIR="${ORVANE_USER_ZDOTDIR:-$HOME}"
if [[ -f "$ZDOTDIR/.zshenv" ]]; then
  source "$ZDOTDIR/.zshenv"
fi
# O .zshenv do usuário pode escolher outra pasta; essa escolha vale daqui em diante.
ORVANE_USER_ZDOTDIR="$ZDOTDIR"
ZDOTDIR="$ORVANE_OUR_ZDOTDIR"
)SH";

// The same exchange as in kZshenv: ZDOTDIR names the user's folder while their file runs, then
// ours again, because zsh finds each next startup file through the current ZDOTDIR. Without the
// last line zsh would go straight to the user's .zshrc and the hooks would not be installed. The
// user's folder is saved again first, so a ZDOTDIR changed in their .zprofile still counts in
// .zshrc.
constexpr char kZprofile[] = R"SH(ORVANE_OUR_ZDOTDIR="$ZDOTDIR"
ZDOTDIR="${ORVANE_USER_ZDOTDIR:-$HOME}"
if [[ -f "$ZDOTDIR/.zprofile" ]]; then
  source "$ZDOTDIR/.zprofile"
fi
ORVANE_USER_ZDOTDIR="$ZDOTDIR"
ZDOTDIR="$ORVANE_OUR_ZDOTDIR"
)SH";

// ZDOTDIR is not switched back here, so the session goes on with the user's folder.
// __orvane_precmd must read $? on its first line, since the next command would overwrite it. The D
// mark depends on __orvane_active: typing "false" prints C, then "D;1", then A, while Enter on an
// empty line prints only A. tr removes the line breaks that base64 may add to long output, which
// would otherwise end up inside the mark.
constexpr char kZshrc[] = R"SH(ZDOTDIR="${ORVANE_USER_ZDOTDIR:-$HOME}"
# O HISTFILE padrão veio do ZDOTDIR da partida (esta pasta). Corrige antes do .zshrc
# do usuário, para que um HISTFILE definido lá ainda valha.
if [[ "${HISTFILE-}" == "$ORVANE_OUR_ZDOTDIR"/* ]]; then
  HISTFILE="$ZDOTDIR/.zsh_history"
fi
if [[ -f "$ZDOTDIR/.zshrc" ]]; then
  source "$ZDOTDIR/.zshrc"
fi
if [[ -z "${ORVANE_BLOCKS_LOADED-}" ]]; then
  ORVANE_BLOCKS_LOADED=1
  __orvane_emit() { printf '\033]133;%s;nonce=%s\007' "$1" "${__orvane_nonce-}"; }
  __orvane_b64() { printf '%s' "$1" | base64 | tr -d '\n'; }
  __orvane_active=0
  __orvane_preexec() {
    __orvane_active=1
    __orvane_emit "C;cmd=$(__orvane_b64 "$1")"
  }
  __orvane_precmd() {
    local __orvane_status=$?
    if [[ "$__orvane_active" == "1" ]]; then
      __orvane_emit "D;$__orvane_status"
      __orvane_active=0
    fi
    __orvane_emit "A;cwd=$(__orvane_b64 "$PWD")"
  }
  if autoload -Uz add-zsh-hook 2>/dev/null; then
    add-zsh-hook preexec __orvane_preexec
    add-zsh-hook precmd __orvane_precmd
  fi
fi
)SH";

constexpr char kZlogin[] = R"SH(ZDOTDIR="${ORVANE_USER_ZDOTDIR:-$HOME}"
if [[ -f "$ZDOTDIR/.zlogin" ]]; then
  source "$ZDOTDIR/.zlogin"
fi
)SH";

// The user's PROMPT_COMMAND runs after __orvane_precmd, through the DEBUG trap like
// any command; the trap is re-armed only by __orvane_arm at its very end, otherwise
// the user's prompt command would open every block in place of the typed line. The
// newline before __orvane_arm survives a user value that ends in ";" or a comment.
constexpr char kBashrc[] = R"SH(# Só o shell interativo da aba usa este arquivo: um script que o ~/.bashrc roda
# herdaria BASH_ENV, carregaria o ~/.bashrc de novo e nunca terminaria.
case $- in
  *i*) unset BASH_ENV ;;
  *) unset BASH_ENV; return 0 ;;
esac
# O nonce dos marcadores fica só numa variável não exportada deste shell.
if [ -n "${ORVANE_MARK_NONCE-}" ]; then
  __orvane_nonce="$ORVANE_MARK_NONCE"
  unset ORVANE_MARK_NONCE
fi
if [ -f "$HOME/.bashrc" ]; then
  . "$HOME/.bashrc"
fi
if [ -z "${ORVANE_BLOCKS_LOADED-}" ]; then
  ORVANE_BLOCKS_LOADED=1
  __orvane_emit() { printf '\033]133;%s;nonce=%s\007' "$1" "${__orvane_nonce-}"; }
  # Base64 of the bytes, in the shell itself for a short text (a folder, a typed line):
  # every prompt runs it, and the pipeline's three children delayed each prompt.
  __orvane_b64() {
    if [ "${#1}" -gt 512 ]; then
      printf '%s' "$1" | base64 | tr -d '\n'
      return
    fi
    local LC_ALL=C
    local s="$1" out= i n b0 b1 b2
    local t=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/
    n=${#s}
    for ((i = 0; i < n; i += 3)); do
      printf -v b0 '%d' "'${s:i:1}"
      b1=0
      b2=0
      if ((i + 1 < n)); then printf -v b1 '%d' "'${s:i+1:1}"; fi
      if ((i + 2 < n)); then printf -v b2 '%d' "'${s:i+2:1}"; fi
      ((b0 &= 255, b1 &= 255, b2 &= 255))
      out+=${t:$((b0 >> 2)):1}${t:$((((b0 & 3) << 4) | (b1 >> 4))):1}
      if ((i + 1 < n)); then out+=${t:$((((b1 & 15) << 2) | (b2 >> 6))):1}; else out+='='; fi
      if ((i + 2 < n)); then out+=${t:$((b2 & 63)):1}; else out+='='; fi
    done
    printf '%s' "$out"
  }
  __orvane_active=0
  # Os ganchos só agem depois do primeiro prompt: sem isto o trap DEBUG pegaria as
  # linhas deste script e o primeiro bloco seria a própria instalação.
  __orvane_ready=0
  # O trap DEBUG só vê o primeiro comando simples da linha ("echo a" de "echo a | tr
  # a-z A-Z"); a linha inteira vem do histórico. Ela entrou nele quando HISTCMD ainda
  # é o número que o prompt viu; senão (ignoredups) a entrada anterior é a mesma linha
  # se contém o comando. Sem histórico (set +o history, HISTIGNORE) fica o comando.
  __orvane_histnext=
  __orvane_histre='^ *([0-9]+)[* ] (.*)$'
  # Quem pede ignorespace não quer no histórico as linhas que começam com espaço: elas
  # entram só o tempo de serem lidas aqui e saem em seguida, antes de qualquer gravação.
  __orvane_hidespace=0
  __orvane_histcontrol() {
    case ":${HISTCONTROL-}:" in
      *:ignoreboth:*|*:ignorespace:*)
        __orvane_hidespace=1
        HISTCONTROL=${HISTCONTROL//ignoreboth/ignoredups}
        HISTCONTROL=${HISTCONTROL//ignorespace/}
        ;;
    esac
  }
  __orvane_entry() {
    local __orvane_e
    __orvane_e=$(HISTTIMEFORMAT= builtin history 1)
    [[ $__orvane_e =~ $__orvane_histre ]] || return 1
    __orvane_entry_num=${BASH_REMATCH[1]}
    __orvane_entry_text=${BASH_REMATCH[2]}
  }
  __orvane_forget_spaced() {
    if [ "$__orvane_hidespace" = "1" ] && [[ $__orvane_entry_text == [[:space:]]* ]]; then
      builtin history -d "$__orvane_entry_num"
    fi
  }
  __orvane_preexec() {
    [ "$__orvane_ready" = "1" ] || return
    [ -n "${COMP_LINE-}" ] && return
    case "$BASH_COMMAND" in __orvane_*) return ;; esac
    [ "$BASH_COMMAND" = "${PROMPT_COMMAND-}" ] && return
    if [ "$__orvane_active" = "0" ]; then
      __orvane_active=1
      local __orvane_line=$BASH_COMMAND
      if __orvane_entry; then
        if [ "${HISTCMD-}" = "$__orvane_histnext" ]; then
          __orvane_line=$__orvane_entry_text
          __orvane_forget_spaced
        elif [[ $__orvane_entry_text == *"$BASH_COMMAND"* ]]; then
          __orvane_line=$__orvane_entry_text
        fi
      fi
      __orvane_line=${__orvane_line#"${__orvane_line%%[![:space:]]*}"}
      __orvane_emit "C;cmd=$(__orvane_b64 "$__orvane_line")"
    fi
  }
  __orvane_precmd() {
    local __orvane_status=$?
    __orvane_ready=0
    if [ "$__orvane_active" = "1" ]; then
      __orvane_emit "D;$__orvane_status"
      __orvane_active=0
    elif [ -n "$__orvane_histnext" ] && [ "${HISTCMD-}" != "$__orvane_histnext" ] && __orvane_entry; then
      # Uma linha sem comando (só um comentário) também entrou no histórico.
      __orvane_forget_spaced
    fi
    __orvane_histcontrol
    __orvane_histnext=${HISTCMD-}
    __orvane_emit "A;cwd=$(__orvane_b64 "$PWD")"
  }
  __orvane_arm() { __orvane_ready=1; }
  # O PROMPT_COMMAND do usuário é mantido e roda depois de __orvane_precmd, que assim
  # ainda vê o status do comando.
  if [[ "$(declare -p PROMPT_COMMAND 2>/dev/null)" == "declare -a"* ]]; then
    case " ${PROMPT_COMMAND[*]} " in
      *__orvane_precmd*) ;;
      *) PROMPT_COMMAND=(__orvane_precmd "${PROMPT_COMMAND[@]}" __orvane_arm) ;;
    esac
  else
    case "${PROMPT_COMMAND-}" in
      *__orvane_precmd*) ;;
      "") PROMPT_COMMAND="__orvane_precmd;__orvane_arm" ;;
      *) PROMPT_COMMAND="__orvane_precmd;${PROMPT_COMMAND}"$'\n'"__orvane_arm" ;;
    esac
  fi
  # Por último, para que o trap não capture a instalação acima.
  trap '__orvane_preexec' DEBUG
fi
)SH";

constexpr char kFish[] = R"SH(# O nonce dos marcadores fica só numa variável global não exportada.
if set -q ORVANE_MARK_NONCE
    set -g __orvane_nonce $ORVANE_MARK_NONCE
    set -e ORVANE_MARK_NONCE
end
if not set -q ORVANE_BLOCKS_LOADED
    set -g ORVANE_BLOCKS_LOADED 1
    function __orvane_emit
        printf '\033]133;%s;nonce=%s\007' $argv[1] "$__orvane_nonce"
    end
    function __orvane_b64
        printf '%s' $argv[1] | base64 | tr -d '\n'
    end
    function __orvane_preexec --on-event fish_preexec
        set -l __orvane_cmd (__orvane_b64 $argv[1])
        __orvane_emit "C;cmd=$__orvane_cmd"
    end
    function __orvane_postexec --on-event fish_postexec
        set -l __orvane_status $status
        __orvane_emit "D;$__orvane_status"
        set -l __orvane_cwd (__orvane_b64 $PWD)
        __orvane_emit "A;cwd=$__orvane_cwd"
    end
end
)SH";

// Read first by isCurrent() and written last by install(); that order is what makes it stand for a
// finished install.
const QString kMarkerFile = QStringLiteral(".orvane-version");
// scripts() writes this file, environment() names it in BASH_ENV and arguments() passes it to
// --rcfile, so the name is kept in one place.
const QString kBashFile = QStringLiteral("orvane.bash");
// fish looks for this path under each entry of XDG_DATA_DIRS, which is why environment() adds only
// the root folder there and not this subfolder.
const QString kFishFolder = QStringLiteral("fish/vendor_conf.d");

QByteArray script(const char *body)
{
    // Both texts are read up to their first null byte, so a script body cannot contain one. The
    // raw literals keep \033 and \007 as plain text, and the shell's printf turns them into ESC
    // and BEL.
    return QByteArray(kHeader) + QByteArray(body);
}

std::mutex installLock; // two sessions starting at once write the folder once

// The scripts, by their path under the folder.
std::array<std::pair<QString, const char *>, 6> scripts()
{
    // install() and isCurrent() both walk this list, so a script added here is written and checked
    // without further changes. A name with a new subfolder also needs that folder created in
    // install().
    return {{
        {QStringLiteral(".zshenv"), kZshenv},
        {QStringLiteral(".zprofile"), kZprofile},
        {QStringLiteral(".zshrc"), kZshrc},
        {QStringLiteral(".zlogin"), kZlogin},
        {kBashFile, kBashrc},
        {kFishFolder + u"/orvane.fish", kFish},
    }};
}

// Looks at the marker and at the size of each script, not at the script text. A changed body
// therefore reaches a folder that is already installed only when kVersion changes as well.
bool isCurrent(const QString &directory)
{
    auto marker = readWholeFile(directory + u'/' + kMarkerFile);
    // A marker that cannot be read counts as not current, so a first start leads to an install and
    // not to an error.
    if (!marker)
        return false;
    // Bytes that are not valid UTF-8 make the marker stale. The error state is meaningful only
    // after the decoder has run, hence the check below the conversion. Trimming lets "8" followed
    // by a newline match "8".
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*marker);
    if (decoder.hasError() || text.trimmed() != QLatin1String(kVersion))
        return false;
    // Written without syncing: after a crash a script may be there but empty.
    for (const auto &[name, body] : scripts()) {
        // QFileInfo::size() is 0 for a file that does not exist, so this one test covers both
        // missing and empty scripts.
        if (QFileInfo(directory + u'/' + name).size() <= 0)
            return false;
    }
    return true;
}

std::expected<void, QString> install(const QString &directory)
{
    const QString fishFolder = directory + u'/' + kFishFolder;
    // Both folders have to exist before the loop, because the fish script is written into the
    // nested one.
    if (!AppPaths::ensurePrivateDirectory(directory) || !AppPaths::ensurePrivateDirectory(fishFolder))
        return std::unexpected(QStringLiteral("não foi possível criar a pasta %1").arg(fishFolder));
    // Made again whenever one is missing or empty, so not worth a sync each.
    for (const auto &[name, body] : scripts()) {
        // The first failed write ends the install before the marker is written. Scripts already
        // replaced stay in place, and a later run writes the whole list again.
        if (auto written = writeFileAtomically(directory + u'/' + name, script(body), FileAccess::ownerOnly,
                                               Durability::cache);
            !written)
            return written;
    }
    // Last: a run cut short leaves no current marker, so the next start installs again.
    return writeFileAtomically(directory + u'/' + kMarkerFile, QByteArray(kVersion), FileAccess::ownerOnly,
                               Durability::cache);
}

} // namespace

Shell shellKind(const QString &shellPath)
{
    // Takes the text after the last slash: "/usr/bin/zsh" gives "zsh", and a bare "zsh" gives
    // itself. A path ending in a slash gives an empty name, which is unsupported.
    const QString name = shellPath.section(u'/', -1);
    if (name == u"zsh")
        return Shell::zsh;
    if (name == u"bash")
        return Shell::bash;
    if (name == u"fish")
        return Shell::fish;
    return Shell::unsupported;
}

QByteArray newMarkNonce()
{
    // Four 32-bit words are 16 bytes, and toHex() writes two digits for each byte, which makes the
    // 32 digits. The system generator draws from the operating system's random source, so there is
    // no seed to manage.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)).toHex();
}

std::optional<QString> installedDirectory(const QString &directory)
{
    // Held across both the check and the install. A second caller waits here and then finds the
    // marker current; with separate locks both could see a stale folder and write it.
    std::lock_guard guard(installLock);
    if (isCurrent(directory))
        return directory;
    // A failure is logged but not remembered, so the next call tries the install again.
    if (auto installed = install(directory); !installed) {
        qCWarning(OrvLog::terminal, "Falha ao instalar shell integration: %s", qUtf8Printable(installed.error()));
        return std::nullopt;
    }
    qCInfo(OrvLog::terminal, "Shell integration instalada em %s", qUtf8Printable(directory));
    return directory;
}

std::optional<QStringList> environment(const QString &shellPath, const QByteArray &markNonce,
                                       const QString &directory, const QProcessEnvironment &appEnvironment)
{
    const Shell shell = shellKind(shellPath);
    // Tested before the install, so starting sh or dash writes no files.
    if (shell == Shell::unsupported)
        return std::nullopt;
    const auto folder = installedDirectory(directory);
    if (!folder)
        return std::nullopt;

    QStringList env = PtySession::defaultEnvironment(appEnvironment);
    env.append(u"ORVANE_INTEGRATION_DIR=" + *folder);
    // With an empty nonce nothing is added here. A script that finds no nonce variable still
    // prints its marks, with nothing after "nonce=".
    if (!markNonce.isEmpty())
        env.append(QLatin1String(kNonceVariable) + u'=' + QString::fromLatin1(markNonce));

    switch (shell) {
    case Shell::zsh: {
        // Our folder takes the place of ZDOTDIR, so the user's own value has to travel in a second
        // variable for the scripts to find their files. With HOME=/home/u and no ZDOTDIR,
        // ORVANE_USER_ZDOTDIR becomes /home/u.
        QString userFolder = appEnvironment.value(QStringLiteral("ZDOTDIR"));
        if (userFolder.isEmpty())
            userFolder = appEnvironment.value(QStringLiteral("HOME"), QDir::homePath());
        env.append(u"ZDOTDIR=" + *folder);
        env.append(u"ORVANE_USER_ZDOTDIR=" + userFolder);
        break;
    }
    case Shell::bash:
        // bash reads BASH_ENV only when it is not interactive; the tab's interactive shell gets
        // the same file through arguments(). Run without "i" in $-, the script unsets the variable
        // and returns before it reaches ~/.bashrc.
        env.append(u"BASH_ENV=" + *folder + u'/' + kBashFile);
        break;
    case Shell::fish: {
        // An empty XDG_DATA_DIRS means the defaults too, as the XDG base-directory rules say.
        QString dataDirs = appEnvironment.value(QStringLiteral("XDG_DATA_DIRS"));
        if (dataDirs.isEmpty())
            dataDirs = QStringLiteral("/usr/local/share:/usr/share");
        // Setting the variable replaces the built-in default, so the usual folders must be listed
        // too or programs in the tab would no longer find their data there. With nothing set, the
        // value is our folder followed by ":/usr/local/share:/usr/share".
        env.append(u"XDG_DATA_DIRS=" + *folder + u':' + dataDirs);
        break;
    }
    // Already returned above; the case is here so that the switch names each value of Shell.
    case Shell::unsupported:
        break;
    }
    return env;
}

QStringList arguments(const QString &shellPath, const QString &directory)
{
    if (shellKind(shellPath) != Shell::bash)
        return {};
    // After a successful environment() call this is normally just the marker and size check, not a
    // second install.
    const auto folder = installedDirectory(directory);
    if (!folder)
        return {};
    // --rcfile makes bash read our script in place of ~/.bashrc, which is why the script sources
    // that file itself. -i is needed because bash uses --rcfile only for interactive shells and
    // the script returns early in others. The long option stays first, since bash expects long
    // options before single-letter ones.
    return {QStringLiteral("--rcfile"), *folder + u'/' + kBashFile, QStringLiteral("-i")};
}

} // namespace orv::ShellIntegration
