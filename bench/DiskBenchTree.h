#pragma once
// The generated home-like tree the disk benchmarks scan.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

namespace orv::bench {

// Files in a skewed, home-like shape: a few folders hold most of them (package
// caches, a mail store, photo libraries), the rest are scattered up to 16 deep. A share
// `linked` of the names are hard links to a file made earlier (a package store's way);
// with none the tree is the same as it always was.
inline void generateTree(const QString &root, qint64 files, double linked = 0.0)
{
    using namespace Qt::StringLiterals;
    std::mt19937_64 random(42);
    std::mt19937_64 linking(43); // its own stream: the plain tree's shape does not move
    std::vector<QByteArray> madePaths;
    const QList<std::pair<QString, double>> shares{
        {u".cache/yarn/v6"_s, 0.30}, {u"projects/app/node_modules"_s, 0.25}, {u"Mail/store"_s, 0.15},
        {u"Pictures/library"_s, 0.10}, {u"Documents"_s, 0.10}, {u"deep"_s, 0.10}};
    qint64 made = 0;
    QByteArray content(4096, 'x');
    QSet<QString> madeFolders;
    for (const auto &[folder, share] : shares) {
        const qint64 count = qint64(double(files) * share);
        for (qint64 i = 0; i < count; ++i) {
            QString dir = root + u'/' + folder;
            // Up to 16 levels: the deep share goes down a long way, the rest 2 to 5.
            const int depth = folder == u"deep" ? int(random() % 12) + 4 : int(random() % 4) + 1;
            for (int d = 0; d < depth; ++d)
                dir += u"/d"_s + QString::number(random() % (d < 2 ? 40 : 6));
            if (!madeFolders.contains(dir)) {
                QDir().mkpath(dir);
                madeFolders.insert(dir);
            }
            const QByteArray path = QFile::encodeName(dir + u"/f"_s + QString::number(made++));
            if (linked > 0 && !madePaths.empty()
                && double(linking() % 1'000'000) < linked * 1'000'000.0) {
                const QByteArray &target = madePaths[std::size_t(linking() % madePaths.size())];
                if (::link(target.constData(), path.constData()) != 0)
                    std::perror("link");
                continue;
            }
            if (linked > 0)
                madePaths.push_back(path);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                // Most files small, a few larger; the bytes make real blocks.
                const qint64 size = random() % 20 == 0 ? 4096 : qint64(random() % 1024);
                if (::write(fd, content.constData(), size_t(size)) < 0)
                    std::perror("write");
                ::close(fd);
            }
        }
    }
}

} // namespace orv::bench
