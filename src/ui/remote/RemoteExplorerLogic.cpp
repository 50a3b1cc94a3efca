/*
 * Turns plain values into what the remote explorer shows: the views read counts and flags from
 * their models and ask here for the page, text or colour that follows. The functions keep no state
 * between calls. Texts and toggles that must agree share one test, so counterText goes through
 * counterIsFiltered, selectAllText through allListedSelected, and openWebAddress opens what
 * webAddress accepts. The second namespace builds style-sheet text and tinted buttons, and empties
 * layouts that are about to be refilled.
 */
#include "ui/remote/RemoteExplorerLogic.h"

#include "platform/DisplayFormat.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitColors.h"
#include "ui/git/GitWidgets.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLayout>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv::RemoteExplorerLogic {

// The search resumes behind the number just written. For "%lld de %lld" with 3 and 12, the first
// pass gives "3 de %lld" and goes on from index 1, the second gives "3 de 12". Surplus counts are
// ignored, and surplus placeholders stay in the text.
QString fillCounts(QString text, const QList<qsizetype> &counts)
{
    qsizetype from = 0;
    for (const qsizetype count : counts) {
        const qsizetype at = text.indexOf(u"%lld"_s, from);
        if (at < 0)
            break;
        const QString number = QString::number(count);
        text.replace(at, 4, number);
        from = at + number.size();
    }
    return text;
}

// The order of the tests settles overlaps: a first load hides an earlier error, and an error hides
// the empty text. With 40 repositories, no error and 0 passing the filters, the answer is empty,
// even during a reload.
RepoColumn repoColumn(bool isLoading, qsizetype repositoryCount, bool hasError, qsizetype filteredCount)
{
    // A reload keeps the list on screen; an error replaces even a listed one.
    if (isLoading && repositoryCount == 0)
        return RepoColumn::loading;
    if (hasError)
        return RepoColumn::error;
    if (filteredCount == 0)
        return RepoColumn::empty;
    return RepoColumn::list;
}

QString emptyReposText(const QString &searchQuery)
{
    if (searchQuery.isEmpty())
        return localized("Nenhum repositório encontrado");
    // One key with the search as its argument, shown exactly as typed.
    return localized("Nenhum resultado para \"%@\"").replace(u"%@"_s, searchQuery);
}

QString counterText(qsizetype filteredCount, qsizetype totalCount)
{
    if (!counterIsFiltered(filteredCount, totalCount))
        return fillCounts(localized("%lld repos"), {totalCount});
    return fillCounts(localized("%lld de %lld"), {filteredCount, totalCount});
}

bool allListedSelected(const QSet<QString> &selectedIds, const QStringList &listedIds)
{
    // Without this test the loop would find no missing tick in an empty list, and the toggle would
    // offer to deselect nothing.
    if (listedIds.isEmpty())
        return false;
    for (const QString &id : listedIds) {
        if (!selectedIds.contains(id))
            return false;
    }
    return true;
}

QString selectAllText(const QSet<QString> &selectedIds, const QStringList &listedIds)
{
    return allListedSelected(selectedIds, listedIds) ? localized("Deselecionar") : localized("Selecionar Todos");
}

ScanArea scanArea(bool isScanning, qsizetype detectedCount, bool hasScanned)
{
    ScanArea area;
    area.indicator = isScanning;
    area.results = detectedCount > 0;
    // A count of zero means something only once a scan has ended, so this stays off before the
    // first scan and during a repeated one.
    area.noneFound = detectedCount == 0 && hasScanned && !isScanning;
    return area;
}

// Kibibytes come from integer division, which cuts instead of rounding: 2047 gives "1 KB". From
// 1048576 up the division is done in doubles, so 1572864 gives "1.5 MB".
QString formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return u"%1 B"_s.arg(bytes);
    if (bytes < 1024 * 1024)
        return u"%1 KB"_s.arg(bytes / 1024);
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
}

QString relativeDate(const QDateTime &date, const QDateTime &now)
{
    return DisplayFormat::relativeTime(date, now);
}

std::optional<QUrl> webAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Text without a scheme, such as "example.com/a", parses as a relative path with no host and
    // is turned down here.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http"_s && scheme != u"https"_s)
        return std::nullopt;
    return url;
}

bool openWebAddress(const QString &text)
{
    const std::optional<QUrl> url = webAddress(text);
    if (!url)
        return false;
    // False can also mean that the desktop could not open an accepted address.
    return QDesktopServices::openUrl(*url);
}

QString githubTokenPage(const QString &webOrigin)
{
    return webOrigin + u"/settings/tokens/new?scopes=repo,read:org,read:user&description=OrvaneTerm"_s;
}

QString azureTokenPage(const QString &webOrigin, const QString &organization)
{
    return webOrigin + u'/' + (organization.isEmpty() ? u"_"_s : organization) + u"/_usersSettings/tokens"_s;
}

bool cloneStartEnabled(const QString &basePath, bool isCloning)
{
    return !basePath.isEmpty() && !isCloning;
}

QString newFolderPath(const QString &basePath, const QString &name)
{
    return basePath + u'/' + name;
}

bool destinationExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString cloneProgressText(qsizetype finished, qsizetype total)
{
    return u"Clonando %1/%2..."_s.arg(finished).arg(total);
}

QColor namedColor(const QString &name)
{
    if (name == u"secondary"_s)
        return OrvTheme::textSecondary();
    if (name == u"white"_s)
        return Qt::white;
    if (name == u"yellow"_s)
        return QColor(0xFF, 0xCC, 0x00);
    if (name == u"green"_s)
        return OrvTheme::green();
    if (name == u"red"_s)
        return OrvTheme::red();
    if (name == u"orange"_s)
        return OrvTheme::orange();
    // Names not matched above are left to GitColors; providerTint's "blue" takes this way.
    return GitColors::named(name);
}

QColor techColor(RepoTech tech)
{
    const RepoTechColor color = RepoTechs::color(tech);
    // A name wins over the components, which are fractions from 0 to 1, as fromRgbF expects.
    if (!color.named.isEmpty())
        return namedColor(color.named);
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}

QColor providerTint(RemoteProviderType provider)
{
    return provider == RemoteProviderType::github ? OrvTheme::textPrimary() : namedColor(u"blue"_s);
}

QList<RepoTech> displayTechs(const QSet<RepoTech> &techs)
{
    // Mobile before backend, unlike the order the categories are declared in.
    const auto rank = [](RepoTech tech) {
        switch (RepoTechs::category(tech)) {
        case RepoTechCategory::frontend:
            return 0;
        case RepoTechCategory::mobile:
            return 1;
        case RepoTechCategory::backend:
            return 2;
        case RepoTechCategory::infra:
            return 3;
        case RepoTechCategory::other:
            return 4;
        }
        return 4;
    };
    QList<RepoTech> sorted(techs.begin(), techs.end());
    // A QSet has no defined order, so the label breaks ties within a category and keeps the chips
    // from changing places between calls.
    std::sort(sorted.begin(), sorted.end(), [&](RepoTech a, RepoTech b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return RepoTechs::label(a) < RepoTechs::label(b);
    });
    // On a shorter list, resize would add default values instead of cutting.
    if (sorted.size() > 3)
        sorted.resize(3);
    return sorted;
}

// The caller passes the search already in lower case, as only the other side is lowered here.
// Digits match anywhere in the number: "12" finds 12, 112 and 120.
bool inboxRowMatches(const QString &lowerSearch, const RemotePullRequest &pr, const QString &repoName)
{
    if (lowerSearch.isEmpty())
        return true;
    return pr.title.toLower().contains(lowerSearch) || pr.author.toLower().contains(lowerSearch) ||
           repoName.toLower().contains(lowerSearch) || QString::number(pr.number).contains(lowerSearch);
}

QString inboxEmptyLine(bool noProjects, bool noRows)
{
    if (noProjects)
        return localized("Adicione repos no Cockpit primeiro.");
    if (noRows)
        return localized("Nenhum repo no Cockpit tem conta OAuth conectada,\nou os PRs estão todos no estado oposto.");
    return localized("Nenhum hit pelo filtro atual.");
}

} // namespace orv::RemoteExplorerLogic

namespace orv::RemoteStyle {

QString css(const QColor &color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF(), 0, 'f', 3);
}

QString accentPill(int radius)
{
    const QColor accent = OrvTheme::accent();
    return u"QPushButton { color: %1; background: %2; border: 0.5px solid %3; border-radius: %4px; padding: 5px 10px; }"_s
        .arg(css(accent), css(withAlpha(accent, 0.1)), css(withAlpha(accent, 0.3)))
        .arg(radius);
}

// The style sheet wants vertical padding first, so padY is filled in before padX: a padX of 10 and
// a padY of 5 give "padding: 5px 10px". The disabled state is the same fill at 40 %.
QString filledButton(const QColor &fill, const QColor &text, int radius, int padX, int padY)
{
    return u"QPushButton { color: %1; background: %2; border: none; border-radius: %3px; padding: %4px %5px; }"
           u" QPushButton:disabled { background: %6; }"_s
        .arg(css(text), css(fill))
        .arg(radius)
        .arg(padY)
        .arg(padX)
        .arg(css(withAlpha(fill, 0.4)));
}

QPushButton *symbolTextButton(const QString &symbolName, const QString &text, qreal points, const QColor &color,
                              QFont::Weight weight, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(GitWidgets::font(points, weight));
    // The icon follows the point size of the font actually returned. The floor of 6 also covers
    // the -1 Qt reports for a font sized in pixels.
    const int size = qMax(6, int(GitWidgets::font(points).pointSizeF() * 1.4));
    button->setIcon(QIcon(symbolPixmap(symbolName, size, color, button->devicePixelRatioF())));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Hiding and unparenting take effect at once, so the old widgets are off the screen and out of the
// parent's children before new ones arrive. takeAt hands over ownership of the item, which is why
// it is deleted here; spacers have no widget and just go.
void clearLayoutLater(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace orv::RemoteStyle
