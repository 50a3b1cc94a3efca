/*
 * Turns a file state into badge artwork: an icon name, a colour, the glyph's strokes and the
 * complete SVG text. hasBadge decides which states are drawn, and both emblemFor and svg ask it
 * first, so they return nothing for the same states. svg builds the image from color and glyph,
 * with all geometry derived from kSize and kInset. Nothing is kept between calls, so the functions
 * can be used in any order.
 */
#include "FinderBadges.h"

#include <cstdio>

namespace orv::finder::Badges {

namespace {

constexpr double kSize = 16;
// Margin on each side of the circle: the radius is (16 - 5) / 2 = 5.5, and half of the 1.5 ring
// brings the edge to 6.25, still inside the 8 available.
constexpr double kInset = 2.5;

bool hasBadge(FileState state)
{
    return state != FileState::ignored && state != FileState::clean;
}

std::string number(double value)
{
    char buffer[32];
    // Three significant digits keep the text short: 10.42 becomes "10.4" and 5.58 stays as it is.
    std::snprintf(buffer, sizeof buffer, "%.3g", value);
    return buffer;
}

} // namespace

std::vector<BadgeDescriptor> all()
{
    static constexpr std::array<std::pair<FileState, const char *>, 4> labels = {
        {{FileState::conflicted, "Conflito"},
         {FileState::staged, "No stage"},
         {FileState::modified, "Modificado"},
         {FileState::untracked, "Não rastreado"}}};
    std::vector<BadgeDescriptor> badges;
    // emblemFor is dereferenced unchecked, so the table may hold only states that hasBadge
    // accepts.
    for (const auto &[state, label] : labels)
        badges.push_back({state, label, *emblemFor(state)});
    return badges;
}

std::optional<std::string> emblemFor(FileState state)
{
    if (!hasBadge(state))
        return std::nullopt;
    return "orvaneterm-" + std::string(rawName(state));
}

std::string color(FileState state)
{
    // The desktop's usual red, green, orange, blue and grey.
    switch (state) {
    case FileState::conflicted: return "#e01b24";
    case FileState::staged: return "#2ec27e";
    case FileState::modified: return "#ff7800";
    case FileState::untracked: return "#3584e4";
    case FileState::ignored:
    case FileState::clean: return "#9a9996";
    }
    return "#9a9996";
}

std::vector<std::vector<Point>> glyph(FileState state)
{
    const double side = kSize - 2 * kInset;
    const double cx = kSize / 2;
    const double cy = kSize / 2;
    // Half the glyph's width: 0.22 * 11 = 2.42, so strokes run from 5.58 to 10.42 and stay within
    // the circle.
    const double d = 0.22 * side;
    switch (state) {
    case FileState::conflicted:
        return {{{cx - d, cy - d}, {cx + d, cy + d}}, {{cx - d, cy + d}, {cx + d, cy - d}}};
    case FileState::staged:
        // A tick, with y growing upwards: from (5.58, 8) down to (7.52, 6.06), then up to (10.42,
        // 9.69).
        return {{{cx - d, cy}, {cx - 0.2 * d, cy - 0.8 * d}, {cx + d, cy + 0.7 * d}}};
    case FileState::modified:
        return {{{cx - d, cy}, {cx + d, cy}}};
    case FileState::untracked:
        return {{{cx - d, cy}, {cx + d, cy}}, {{cx, cy - d}, {cx, cy + d}}};
    case FileState::ignored:
    case FileState::clean:
        break;
    }
    return {};
}

std::optional<std::string> svg(FileState state)
{
    if (!hasBadge(state))
        return std::nullopt;
    const double radius = (kSize - 2 * kInset) / 2;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">";
    out += "<circle cx=\"8\" cy=\"8\" r=\"" + number(radius) + "\" fill=\"" + color(state) +
           "\" stroke=\"#ffffff\" stroke-opacity=\"0.9\" stroke-width=\"1.5\"/>";
    for (const std::vector<Point> &stroke : glyph(state)) {
        out += "<polyline fill=\"none\" stroke=\"#ffffff\" stroke-width=\"1.6\" stroke-linecap=\"round\" "
               "stroke-linejoin=\"round\" points=\"";
        for (std::size_t i = 0; i < stroke.size(); ++i) {
            if (i)
                out += ' ';
            // SVG's y grows downwards.
            out += number(stroke[i].x) + ',' + number(kSize - stroke[i].y);
        }
        out += "\"/>";
    }
    out += "</svg>\n";
    return out;
}

} // namespace orv::finder::Badges
