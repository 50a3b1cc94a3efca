#pragma once
// The slot of the breadcrumb below the volume card. The tab's layout calls
// makeDiskBreadcrumb once and keeps the widget; it shows tab.breadcrumb() (hidden while
// that is empty), follows focusChanged, rootNodeChanged and refreshTickChanged, and a
// pick runs tab.navigate(node).
class QWidget;

namespace orv {

class DiskAnalyzerView;

QWidget *makeDiskBreadcrumb(DiskAnalyzerView &tab, QWidget *parent);

} // namespace orv
