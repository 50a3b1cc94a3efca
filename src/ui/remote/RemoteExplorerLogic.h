#pragma once
// The remote explorer's presentation rules, without a window: which view the repository
// column shows, the counter and select-all texts, the empty-accounts result area, file
// sizes, relative dates, the addresses the views may open, and the clone sheet's rules.
#include "git/remote/RemoteRecords.h"
#include "git/remote/RepoTech.h"

#include <QColor>
#include <QFont>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QLayout;
class QPushButton;
class QWidget;

namespace orv::RemoteExplorerLogic {

// `text` with each "%lld" filled, in order, by the next count.
QString fillCounts(QString text, const QList<qsizetype> &counts);

// What fills the repository column under its toolbar.
enum class RepoColumn { loading, error, empty, list };
RepoColumn repoColumn(bool isLoading, qsizetype repositoryCount, bool hasError, qsizetype filteredCount);

// "Nenhum resultado para "…"" while searching, else "Nenhum repositório encontrado".
QString emptyReposText(const QString &searchQuery);

// "%lld repos" when nothing is filtered out, else "%lld de %lld"; `filtered` tells
// which (the accent colour) for the caller.
QString counterText(qsizetype filteredCount, qsizetype totalCount);
inline bool counterIsFiltered(qsizetype filteredCount, qsizetype totalCount) { return filteredCount != totalCount; }

// The select-all toggle offers "Deselecionar" only when every listed repository is
// ticked; ticks outside the list do not count.
bool allListedSelected(const QSet<QString> &selectedIds, const QStringList &listedIds);
QString selectAllText(const QSet<QString> &selectedIds, const QStringList &listedIds);

// Under the empty-accounts view's buttons.
struct ScanArea {
    bool indicator = false;   // "Buscando configurações Git na máquina..."
    bool results = false;     // the detected-accounts card
    bool noneFound = false;   // "Nenhuma configuração Git detectada"
};
ScanArea scanArea(bool isScanning, qsizetype detectedCount, bool hasScanned);

// "1023 B", "1 KB", "1.5 MB": bytes, whole kibibytes, then mebibytes with one decimal
// and a point whatever the locale.
QString formatSize(qint64 bytes);

// "há 3 dias", "em 2 horas", "agora": full unit names, against `now`.
QString relativeDate(const QDateTime &date, const QDateTime &now);

// The address in `text` when it is a web address (http or https with a host); other
// schemes (file, javascript, custom handlers) are never opened.
std::optional<QUrl> webAddress(const QString &text);
// Opens `text` in the default browser when it is a web address; false otherwise.
bool openWebAddress(const QString &text);

// The providers' token pages under their web origins.
QString githubTokenPage(const QString &webOrigin);
// The organisation as typed; "_" when empty.
QString azureTokenPage(const QString &webOrigin, const QString &organization);

// Clone sheet.
bool cloneStartEnabled(const QString &basePath, bool isCloning);
// The new folder under the destination, joined as typed.
QString newFolderPath(const QString &basePath, const QString &name);
// The path tested as typed: no "~" expansion; any existing entry counts.
bool destinationExists(const QString &path);
QString cloneProgressText(qsizetype finished, qsizetype total);

// The colour names of the remote records ("orange", "secondary", ...) and the chips.
QColor namedColor(const QString &name);
QColor techColor(RepoTech tech);
// GitHub's white mark in the text colour, so it shows on a light background too;
// Azure DevOps in blue.
QColor providerTint(RemoteProviderType provider);

// At most three of a repository's technologies, by category (frontend, mobile, backend,
// infra, other), then by label.
QList<RepoTech> displayTechs(const QSet<RepoTech> &techs);

// The pull-request inbox keeps rows whose title, author or repository name holds the text
// (letter case ignored, not trimmed) or whose number's digits hold it.
bool inboxRowMatches(const QString &lowerSearch, const RemotePullRequest &pr, const QString &repoName);
// The empty view's line.
QString inboxEmptyLine(bool noProjects, bool noRows);

} // namespace orv::RemoteExplorerLogic

namespace orv::RemoteStyle {
// A colour as style-sheet text ("rgba(r, g, b, a)").
QString css(const QColor &color);
// The accent pill of secondary actions: accent text on accent at 10 %, a 30 % outline.
QString accentPill(int radius);
// A filled button: `fill` behind `text` at `radius`.
QString filledButton(const QColor &fill, const QColor &text, int radius, int padX, int padY);
// A button of a tinted symbol beside a text.
QPushButton *symbolTextButton(const QString &symbol, const QString &text, qreal points, const QColor &color,
                              QFont::Weight weight, QWidget *parent);
// Takes every item out of `layout` and deletes its widget later: the widget whose click
// led here may still be on the stack.
void clearLayoutLater(QLayout *layout);
} // namespace orv::RemoteStyle
