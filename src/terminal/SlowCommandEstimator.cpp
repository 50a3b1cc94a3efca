/*
 * Searches the lower-cased command line for fixed substrings and turns the first hit into an
 * estimate with a Portuguese reason. classify() walks the tables in a set order, so table order
 * and then row order decide which reason wins; loops and pipes are weighed only when no table
 * matched. warningText() later turns the kind into the line shown to the user. The search knows
 * nothing of word limits or shell quoting, so a pattern inside a longer word or a quoted string
 * counts too.
 */
#include "terminal/SlowCommandEstimator.h"

#include <span>

namespace orv {

std::optional<QString> SlowCommandEstimate::warningText() const
{
    switch (kind) {
    case Kind::mayTakeAWhile: return QStringLiteral("⏱ Pode demorar: ") + reason;
    case Kind::likelySlow: return QStringLiteral("⏳ Provavelmente lento: ") + reason;
    case Kind::verySlow: return QStringLiteral("🐢 Comando muito lento: ") + reason;
    // Leaves the switch for the nullopt below, so a caller can tell "no warning" from a warning
    // with an empty reason.
    case Kind::none: break;
    }
    return std::nullopt;
}

namespace SlowCommandClassifier {

namespace {

// Both pointers must refer to null-terminated text, because fromUtf16() is called without a
// length.
struct Row {
    const char16_t *pattern;
    const char16_t *reason;
};

// Patterns may include an option to narrow the match: "ping -c 3 host" is caught, a plain "ping
// host" is not.
const Row networkScanPatterns[] = {
    {u"dns-sd", u"varredura DNS/Bonjour na rede"},
    {u"mdns", u"consulta mDNS na rede"},
    {u"bonjour", u"descoberta Bonjour"},
    {u"nmap", u"scan de rede com nmap"},
    {u"arp -a", u"listagem ARP da rede"},
    {u"avahi", u"descoberta de serviços na rede"},
    {u"ping -c", u"teste de ping múltiplo"},
    {u"traceroute", u"rastreamento de rota"},
    {u"netstat", u"listagem de conexões de rede"},
};

// "make" before "cmake": a cmake line reads as a make build.
const Row buildPatterns[] = {
    {u"xcodebuild", u"compilação Xcode"},
    {u"swift build", u"compilação Swift"},
    {u"make", u"compilação via make"},
    {u"cmake", u"compilação via cmake"},
    {u"gradle", u"build Gradle"},
    {u"mvn", u"build Maven"},
    {u"docker build", u"construção de imagem Docker"},
    {u"docker-compose up", u"subindo containers Docker"},
};

// The Linux package managers sit beside their macOS counterparts.
const Row installPatterns[] = {
    {u"brew install", u"instalação via Homebrew"},
    {u"brew upgrade", u"atualização via Homebrew"},
    {u"pip install", u"instalação de pacote Python"},
    {u"pip3 install", u"instalação de pacote Python"},
    {u"npm install", u"instalação de pacotes Node"},
    {u"yarn install", u"instalação de pacotes Yarn"},
    {u"cargo build", u"compilação Rust"},
    {u"cargo install", u"instalação de pacote Rust"},
    {u"gem install", u"instalação de gem Ruby"},
    {u"apt install", u"instalação de pacote"},
    {u"apt-get install", u"instalação de pacote"},
    {u"dnf install", u"instalação de pacote"},
    {u"snap install", u"instalação de pacote"},
    {u"flatpak install", u"instalação de pacote"},
    {u"softwareupdate", u"atualização do sistema"},
    {u"apt upgrade", u"atualização do sistema"},
    {u"apt full-upgrade", u"atualização do sistema"},
    {u"apt-get upgrade", u"atualização do sistema"},
    {u"apt-get dist-upgrade", u"atualização do sistema"},
    {u"dnf upgrade", u"atualização do sistema"},
    {u"snap refresh", u"atualização do sistema"},
    {u"flatpak update", u"atualização do sistema"},
    {u"mas install", u"instalação da App Store"},
};

const Row downloadPatterns[] = {
    {u"curl -o", u"download de arquivo"},
    {u"curl -O", u"download de arquivo"},
    {u"wget", u"download de arquivo"},
    {u"git clone", u"clonagem de repositório"},
    {u"git pull", u"pull de repositório"},
    {u"scp", u"transferência via SCP"},
    {u"rsync", u"sincronização de arquivos"},
};

// The slash in "find /" matches the start of an absolute path, not just the root: "find /tmp -name
// x" is caught, "find . -name x" is not.
const Row heavyPatterns[] = {
    {u"find /", u"busca recursiva no disco"},
    {u"du -sh /", u"cálculo de uso de disco"},
    {u"tar czf", u"compressão de arquivo"},
    {u"tar xzf", u"extração de arquivo"},
    {u"zip -r", u"compressão ZIP"},
    {u"hdiutil", u"operação com imagem de disco"},
    {u"diskutil", u"operação de disco"},
};

// The space after "for" and "while" keeps words such as "format" from matching. classify() looks
// here only after the other tables have found nothing.
const Row loopPatterns[] = {
    {u"for ", u"loop em shell"},
    {u"while ", u"loop em shell"},
    {u"xargs", u"execução em lote"},
};

std::optional<QString> firstReason(const QString &lowered, std::span<const Row> rows)
{
    for (const Row &row : rows) {
        // The caller passes a line that is already lower case; the pattern is lowered here, so a
        // row may be written with capitals and still match.
        if (lowered.contains(QString::fromUtf16(row.pattern).toLower()))
            return QString::fromUtf16(row.reason);
    }
    return std::nullopt;
}

} // namespace

SlowCommandEstimate classify(const QString &command)
{
    using Kind = SlowCommandEstimate::Kind;
    const QString line = command.toLower();
    // The order matters more than the position in the line: "docker build . && nmap host" is
    // reported as verySlow for nmap, because the network table is searched first.
    const std::pair<std::span<const Row>, Kind> tables[] = {
        {networkScanPatterns, Kind::verySlow},  {buildPatterns, Kind::likelySlow},
        {installPatterns, Kind::likelySlow},    {downloadPatterns, Kind::mayTakeAWhile},
        {heavyPatterns, Kind::mayTakeAWhile},
    };
    for (const auto &[rows, kind] : tables) {
        if (auto reason = firstReason(line, rows))
            return {kind, *reason};
    }
    const std::optional<QString> loop = firstReason(line, loopPatterns);
    // Looks for the single character, so "||" counts as a pipe as well.
    const bool hasPipe = line.contains(u'|');
    // A chain needs a pipe and also "&&" or ";". "ls | sort && echo ok" is chained, while "cd a &&
    // ls" is not and ends as none.
    const bool chained = hasPipe && (line.contains(QStringLiteral("&&")) || line.contains(u';'));
    // A pipe raises a loop by one level: "for f in *; do cat $f | sort; done" becomes likelySlow
    // with " com pipes" added to the reason, and without the pipe it would be mayTakeAWhile.
    if (loop)
        return hasPipe ? SlowCommandEstimate{Kind::likelySlow, *loop + QStringLiteral(" com pipes")}
                       : SlowCommandEstimate{Kind::mayTakeAWhile, *loop};
    if (chained)
        return {Kind::mayTakeAWhile, QStringLiteral("múltiplos comandos encadeados")};
    return SlowCommandEstimate::none();
}

} // namespace SlowCommandClassifier

} // namespace orv
