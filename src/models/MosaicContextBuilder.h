#pragma once
// The prompt block that describes a mosaic tab to the model: every split with its
// proportions, every pane with its kind and short id, the focused pane, and where
// commands and folder references go. Pure text.
#include "models/MosaicNode.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace orv::MosaicContextBuilder {

// Lines joined by "\n", none at the end. Without a layout the block is three lines.
QString formatForPrompt(const std::optional<MosaicNode> &layout, const std::optional<QUuid> &focusedPaneId,
                        const QString &directory);

} // namespace orv::MosaicContextBuilder
