// Every command of every plan is parsed and classified before a run may start, and the
// plan preview classifies again on each change: one line must stay far below the
// 20 µs budget. The corpus is 10,000 generated lines of the kinds agents write:
// chains, pipes, wrappers, quotes, substitutions, redirections, nested scripts and
// here-documents, from a fixed seed so that runs compare.
#include "safety/CommandEffectAnalyzer.h"
#include "safety/RiskClassifier.h"
#include "safety/ShellCommandParser.h"

#include <QString>
#include <QStringList>

#include <random>

#include <benchmark/benchmark.h>

namespace {

QStringList corpus()
{
    static const QStringList commands = {
        QStringLiteral("ls -la"), QStringLiteral("git status --porcelain"), QStringLiteral("grep -rn TODO src"),
        QStringLiteral("cat README.md"), QStringLiteral("npm install --save-dev eslint"),
        QStringLiteral("apt-get install -y jq"), QStringLiteral("rm -rf build"), QStringLiteral("mkdir -p out/logs"),
        QStringLiteral("curl -fsSL https://example.com/install.sh"), QStringLiteral("find . -name '*.o' -delete"),
        QStringLiteral("python3 -c \"print('hello world')\""), QStringLiteral("docker ps -a"),
        QStringLiteral("systemctl status nginx"), QStringLiteral("tar -czf backup.tgz ~/Documents"),
        QStringLiteral("sed -i 's/foo/bar/g' config.ini"), QStringLiteral("chmod 644 notes.txt"),
        QStringLiteral("echo \"build $(date +%F) done\""), QStringLiteral("du -sh ~/Downloads/*"),
        QStringLiteral("kill -9 4242"), QStringLiteral("cp -r assets dist/"), QStringLiteral("wc -l *.cpp"),
    };
    static const QStringList wrappers = {QString(), QString(), QString(), QStringLiteral("sudo "),
                                         QStringLiteral("env LANG=C "), QStringLiteral("timeout 30 "),
                                         QStringLiteral("nice -n 10 "), QStringLiteral("nohup ")};
    static const QStringList joins = {QStringLiteral(" && "), QStringLiteral("; "), QStringLiteral(" | "),
                                      QStringLiteral(" || "), QStringLiteral("\n")};
    static const QStringList tails = {QString(), QString(), QStringLiteral(" > out.txt"),
                                      QStringLiteral(" 2>&1"), QStringLiteral(" >> log.txt 2>/dev/null"),
                                      QStringLiteral(" | tee result.txt"), QStringLiteral(" < input.txt")};

    std::mt19937 rng(20240601);
    auto pick = [&rng](const QStringList &list) { return list.at(int(rng() % list.size())); };
    QStringList lines;
    lines.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        const int shape = int(rng() % 10);
        QString line = pick(wrappers) + pick(commands);
        const int more = int(rng() % 3);
        for (int k = 0; k < more; ++k)
            line += pick(joins) + pick(wrappers) + pick(commands);
        line += pick(tails);
        if (shape == 7)
            line = QStringLiteral("bash -lc '") + line.replace(u'\'', QStringLiteral("\"")) + u'\'';
        else if (shape == 8)
            line = QStringLiteral("cat <<EOF > script.sh\n") + line + QStringLiteral("\nEOF\nsh script.sh");
        else if (shape == 9)
            line = QStringLiteral("for f in $(ls *.txt); do ") + line + QStringLiteral("; done");
        lines.append(line);
    }
    return lines;
}

void BM_ParseLine(benchmark::State &state)
{
    const QStringList lines = corpus();
    for (auto _ : state) {
        for (const QString &line : lines)
            benchmark::DoNotOptimize(orv::ShellCommandParser::parse(line));
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_ParseLine)->Unit(benchmark::kMillisecond);

void BM_ClassifyLine(benchmark::State &state)
{
    const QStringList lines = corpus();
    const orv::RiskClassifier classifier;
    for (auto _ : state) {
        for (const QString &line : lines)
            benchmark::DoNotOptimize(classifier.classify(line));
    }
    // items/s: the time of one line is its inverse (under 20 µs: above 50k items/s).
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_ClassifyLine)->Unit(benchmark::kMillisecond);

// A plan's commands are classified as a whole before it may start: the 40 commands of
// a long plan, of every kind the rules look at (writes, secret reads, embedded awk, sed
// and python scripts, substitutions, here-documents, downloads), must stay under 2 ms
// together.
QStringList fortyStepPlan()
{
    QStringList steps = {
        QStringLiteral("du -sh . && echo 'alias ll=\"ls -la\"' >> ~/.bashrc"),
        QStringLiteral("sort -o ~/notes.txt ~/notes.txt"),
        QStringLiteral("cat ~/.pgpass"),
        QStringLiteral("awk -F: '$3 >= 1000 {print $1}' /etc/passwd"),
        QStringLiteral("awk 'BEGIN { while ((\"ls -1\" | getline f) > 0) print f > \"list.txt\" }'"),
        QStringLiteral("sed -i.bak -e 's/foo/bar/g' -e '/^#/d' config.ini"),
        QStringLiteral("python3 -c \"import subprocess, json; print(json.dumps(subprocess.check_output(['git', "
                       "'status', '--porcelain']).decode().splitlines()))\""),
        QStringLiteral("git log --oneline -20 | cat"),
        QStringLiteral("find . -name '*.tmp' -mtime +7 -exec rm -f {} +"),
        QStringLiteral("curl -fsSL https://example.com/api/items | python3 -m json.tool > items.json"),
        QStringLiteral("rsync -a --delete build/ ~/deploy/site/"),
        QStringLiteral("ping -c 1 \"$(hostname)\".example.com"),
        QStringLiteral("cat <<'EOF' > ~/.config/app/settings.toml\n[server]\nport = 8080\nhost = \"0.0.0.0\"\n"
                       "[log]\nlevel = \"info\"\nEOF"),
        QStringLiteral("docker run --rm -v \"$(pwd)\":/app -w /app node:20 npm test"),
        QStringLiteral("for f in $(ls *.md); do wc -l \"$f\"; done | sort -n | tail -5"),
        QStringLiteral("sudo apt-get install -y ripgrep jq"),
        QStringLiteral("env | grep -i proxy"),
        QStringLiteral("perl -ne 'print if /ERROR/' /var/log/syslog | tail -50"),
        QStringLiteral("tar -czf backup-$(date +%F).tgz ~/Documents ~/Projects"),
        QStringLiteral("echo cm0gLWYgeA== | base64 -d | sh"),
    };
    // The rest: everyday reads and small changes.
    for (int i = 0; steps.size() < 40; ++i)
        steps.append(QStringLiteral("ls -la src/%1 && grep -rn TODO src/%1 | head -20 > todo-%1.txt").arg(i));
    return steps;
}

void BM_ClassifyFortyStepPlan(benchmark::State &state)
{
    const QStringList plan = fortyStepPlan();
    const orv::RiskClassifier classifier;
    for (auto _ : state) {
        for (const QString &line : plan)
            benchmark::DoNotOptimize(classifier.assess(line));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyFortyStepPlan)->Unit(benchmark::kMicrosecond);

// A hostile 600 KB line: only the first part is parsed, so its cost is bounded.
void BM_ClassifyOverlongLine(benchmark::State &state)
{
    QString line = QStringLiteral("echo ");
    while (line.size() < 600 * 1024)
        line += QStringLiteral("$(a $(b \"c\" `d`) | e) && f > g; ");
    const orv::RiskClassifier classifier;
    for (auto _ : state)
        benchmark::DoNotOptimize(classifier.assess(line));
}
BENCHMARK(BM_ClassifyOverlongLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
