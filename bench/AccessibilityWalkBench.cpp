// What a screen reader costs the GUI thread on the explorer: one walk of the pane's
// accessibility tree as a reader does it over AT-SPI (for each object its role, name,
// state, place, index in its parent and children), over a folder of N files, and a
// reader's jump to the last row. In process, without the bus; scripts/atspi-walk
// measures the same walk through AT-SPI. A plain program:
//
//   orv_bench_accessibility [--files N]
//
// The folder (N empty files, default 20 000) is made in a temporary folder and removed.
#include "BenchHome.h"
#include "app/ApplicationRoot.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/SharedDefaults.h"
#include "platform/AppPaths.h"
#include "ui/explorer/ExplorerListView.h"
#include "ui/explorer/ExplorerTabKind.h"
#include "ui/explorer/FileExplorerLogic.h"
#include "ui/explorer/FileExplorerView.h"
#include "ui/explorer/ThumbnailCache.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

struct WalkCount {
    qint64 objects = 0;
    qint64 named = 0;
};

// Reads what AT-SPI reads of every object (GetRole, GetName, GetState, GetExtents,
// GetIndexInParent, GetChildAtIndex), depth first.
void walkAccessible(QAccessibleInterface *node, WalkCount &count, int depth)
{
    if (!node || !node->isValid() || depth > 64)
        return;
    ++count.objects;
    (void)node->role();
    count.named += node->text(QAccessible::Name).isEmpty() ? 0 : 1;
    (void)node->state();
    (void)node->rect();
    if (QAccessibleInterface *parent = node->parent())
        (void)parent->indexOfChild(node);
    const int children = node->childCount();
    for (int i = 0; i < children; ++i)
        walkAccessible(node->child(i), count, depth + 1);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::BenchHome home;
    QApplication app(argc, argv);

    int files = 20'000;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--files" && i + 1 < args.size())
            files = args.at(++i).toInt();
    }
    const QString folder = home.path() + u"/big"_s;
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        QFile file(folder + u"/arquivo-%1.txt"_s.arg(i, 5, 10, QLatin1Char('0')));
        (void)file.open(QIODevice::WriteOnly);
    }

    // The application's own services, over the temporary home.
    ApplicationRoot application;
    AppState state(application.stateServices({}));
    ThumbnailCache thumbnails;
    FileExplorerView view(explorerServices(state), thumbnails, folder);
    view.resize(1200, 800);
    view.show();
    while (view.logic().provider().isLoading() || view.listView()->rows().size() < files)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();

    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&view);
    QElapsedTimer clock;
    clock.start();
    WalkCount count;
    walkAccessible(root, count, 0);
    const double walkSeconds = double(clock.nsecsElapsed()) / 1e9;

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.listView());
    clock.restart();
    QAccessibleInterface *last = list->child(list->childCount() - 1);
    const QString lastName = last ? last->text(QAccessible::Name) : QString();
    const double jumpMs = double(clock.nsecsElapsed()) / 1e6;

    std::printf("explorer of %d files: one walk of the pane's accessibility tree read %lld objects (%lld named) in "
                "%.3f s (%.1f us an object); the last child (\"%s\") in %.3f ms\n",
                files, static_cast<long long>(count.objects), static_cast<long long>(count.named), walkSeconds,
                walkSeconds * 1e6 / double(std::max<qint64>(1, count.objects)), qPrintable(lastName), jumpMs);
    return 0;
}
