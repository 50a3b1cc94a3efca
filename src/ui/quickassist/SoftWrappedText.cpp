#include "ui/quickassist/SoftWrappedText.h"

#include <QTextBoundaryFinder>

namespace orv::SoftWrappedText {

namespace {

bool endsRun(QStringView cluster)
{
    // Every white space and line break lies in the basic plane: the first unit tells.
    const char16_t scalar = cluster.isEmpty() ? 0 : cluster.front().unicode();
    if ((scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029)
        return true;
    return QChar::isSpace(scalar);
}

} // namespace

QString wrap(const QString &text, int every)
{
    if (every < 1)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / every);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    int run = 0;
    while (clusters.toNextBoundary() != -1) {
        const qsizetype end = clusters.position();
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (endsRun(cluster)) {
            run = 0;
        } else if (run == every) {
            out.append(kMark);
            run = 1;
        } else {
            ++run;
        }
        out.append(cluster);
        start = end;
    }
    return out;
}

QString unwrap(QString text)
{
    text.remove(kMark);
    return text;
}

} // namespace orv::SoftWrappedText
