#pragma once
// The git badges of the file manager: one emblem per badged state, drawn as a 16×16 SVG
// (a filled circle with a white ring and a white glyph) and installed into the user's
// icon theme under "orvaneterm-<state>". Ignored and clean files get no badge.
#include "FinderSnapshotReader.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace orv::finder {

struct BadgeDescriptor {
    FileState state;
    std::string label;
    std::string emblem; // icon name
};

struct Point {
    double x;
    double y; // grows upwards, origin at the bottom left
};

namespace Badges {
// conflicted, staged, modified, untracked, in that order.
std::vector<BadgeDescriptor> all();
std::optional<std::string> emblemFor(FileState state);
std::string color(FileState state); // #rrggbb
// The glyph's strokes (each an open polyline) inside the 16×16 image.
std::vector<std::vector<Point>> glyph(FileState state);
// None for states without a badge.
std::optional<std::string> svg(FileState state);
} // namespace Badges

} // namespace orv::finder
