/*
 * Names the kinds of file and the levels of detail for an analysis, and gives each value a fixed
 * text through a RawEnum specialisation.
 */
#pragma once
#include "platform/RawEnum.h"

namespace orv {

// The kinds of file that can be analysed.
enum class FileAnalysisCategory { image, pdf, word, presentation, spreadsheet, otherDocument };

// Nothing here ties the table's length to the enum, so a new enumerator above needs its own row as
// well.
template <>
struct RawEnum<FileAnalysisCategory> {
    using C = FileAnalysisCategory;
    static constexpr std::pair<C, std::string_view> table[] = {{C::image, "image"},
                                                               {C::pdf, "pdf"},
                                                               {C::word, "word"},
                                                               {C::presentation, "presentation"},
                                                               {C::spreadsheet, "spreadsheet"},
                                                               {C::otherDocument, "otherDocument"}};
};

// The detail level of an analysis.
enum class FileAnalysisDetail { concise, detailed, deep };

// The text is spelled out apart from the enumerator, so renaming one leaves the other unchanged.
template <>
struct RawEnum<FileAnalysisDetail> {
    static constexpr std::pair<FileAnalysisDetail, std::string_view> table[] = {
        {FileAnalysisDetail::concise, "concise"},
        {FileAnalysisDetail::detailed, "detailed"},
        {FileAnalysisDetail::deep, "deep"}};
};

} // namespace orv
