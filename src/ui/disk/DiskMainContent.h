#pragma once
// The slot of the disk tab's main content (treemap beside the detail tabs). The tab's
// layout calls makeDiskMainContent once, when it first has a node to show, and keeps
// the widget: the content follows the tab itself (DiskAnalyzerView's signals
// focusChanged, rootNodeChanged, refreshTickChanged, selectedDetailTabChanged) and acts
// through its operations (focus, navigateUp, handleMutation, refreshVolumeInfo,
// showStatus, selectDetailTab).
class QWidget;

namespace orv {

class DiskAnalyzerView;

QWidget *makeDiskMainContent(DiskAnalyzerView &tab, QWidget *parent);

} // namespace orv
