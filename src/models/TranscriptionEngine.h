/*
 * Lists the transcription engine choices and pairs each with the raw text RawEnum uses for it.
 */
#pragma once
#include "platform/RawEnum.h"

namespace orv {

enum class TranscriptionEngine { openai, local };

template <>
struct RawEnum<TranscriptionEngine> {
    static constexpr std::pair<TranscriptionEngine, std::string_view> table[] = {
        {TranscriptionEngine::openai, "openai"}, {TranscriptionEngine::local, "local"}};
};

} // namespace orv
