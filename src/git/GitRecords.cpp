/*
 * Turns status kinds and speed ratings into their texts and back, and measures or cuts text by
 * what a reader sees as one character. Each pair of conversions goes through one shared table, so
 * a value written by toRaw() reads back as the same value.
 */
#include "git/GitRecords.h"

#include <QTextBoundaryFinder>
#include <QTimeZone>

namespace orv {

namespace {

constexpr std::pair<GitFileStatusKind, char16_t> kStatusLetters[] = {
    {GitFileStatusKind::modified, u'M'}, {GitFileStatusKind::added, u'A'},     {GitFileStatusKind::deleted, u'D'},
    {GitFileStatusKind::renamed, u'R'},  {GitFileStatusKind::copied, u'C'},    {GitFileStatusKind::untracked, u'?'},
    {GitFileStatusKind::unmerged, u'U'}};

// Indexed by the number of the rating, so the order must stay that of the enum: slow is 2 and
// gives "Lento". A further rating needs a text here and a higher bound in gitPerfRatingFromRaw().
const QString kRatings[] = {QStringLiteral("Rápido"), QStringLiteral("Médio"), QStringLiteral("Lento"),
                            QStringLiteral("Erro")};

} // namespace

QString toRaw(GitFileStatusKind kind)
{
    for (const auto &[k, letter] : kStatusLetters) {
        if (k == kind)
            return QString(QChar(letter));
    }
    return QStringLiteral("M");
}

std::optional<GitFileStatusKind> gitFileStatusKindFromRaw(const QString &raw)
{
    // Keeps at(0) off an empty text and turns down longer ones such as "MM".
    if (raw.size() != 1)
        return std::nullopt;
    for (const auto &[k, letter] : kStatusLetters) {
        if (raw.at(0) == QChar(letter))
            return k;
    }
    return std::nullopt;
}

QString toRaw(GitPerfSample::Rating rating)
{
    return kRatings[static_cast<int>(rating)];
}

std::optional<GitPerfSample::Rating> gitPerfRatingFromRaw(const QString &raw)
{
    for (int i = 0; i < 4; ++i) {
        if (raw == kRatings[i])
            return static_cast<GitPerfSample::Rating>(i);
    }
    return std::nullopt;
}

const std::array<GitLaneColor, 8> &GitGraphLine::laneColors()
{
    static const std::array<GitLaneColor, 8> colors{{{0.2, 0.78, 0.87, 1.0},
                                                     {0.36, 0.82, 0.35, 1.0},
                                                     {0.68, 0.42, 0.92, 1.0},
                                                     {0.95, 0.62, 0.22, 1.0},
                                                     {0.92, 0.35, 0.52, 1.0},
                                                     {0.32, 0.55, 0.95, 1.0},
                                                     {0.95, 0.82, 0.22, 1.0},
                                                     {0.88, 0.34, 0.34, 1.0}}};
    return colors;
}

QDateTime GitBranchAge::distantPast()
{
    // A valid date rather than a null one, so that a branch whose date did not read compares as
    // older than real commits.
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QString gitPrefixCharacters(const QString &text, qsizetype n)
{
    if (n <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0, so its first step already ends the first character. An "e" followed
    // by a combining accent is one step: with n = 1 the cut falls at position 2 and keeps both.
    // When the steps run out before n, the whole text is returned.
    while (finder.toNextBoundary() != -1) {
        if (++count == n)
            return text.left(finder.position());
    }
    return text;
}

qsizetype gitCharacterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace orv
