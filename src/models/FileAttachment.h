#pragma once
// A file attached to a request, read once when it was attached
// (FileAttachmentExtractor): its text, or for an image its path alone.
#include "platform/RawEnum.h"

#include <QString>

namespace orv {

struct FileAttachment {
    enum class AttachmentType { pdf, text, markdown, json, yaml, code, image, unknown };

    QString fileName; // last path component
    AttachmentType fileType = AttachmentType::unknown;
    QString textContent; // empty for an image
    QString originalPath;
    qint64 fileSize = 0; // bytes

    // The text that goes into a prompt: for an image a note naming the file; otherwise
    // the text, cut to its first 15,000 characters with a note giving the full count.
    QString truncatedContent() const;

    bool operator==(const FileAttachment &) const = default;
};

template <>
struct RawEnum<FileAttachment::AttachmentType> {
    using T = FileAttachment::AttachmentType;
    static constexpr std::pair<T, std::string_view> table[] = {
        {T::pdf, "pdf"},   {T::text, "text"},   {T::markdown, "markdown"}, {T::json, "json"},
        {T::yaml, "yaml"}, {T::code, "code"},   {T::image, "image"},       {T::unknown, "unknown"}};
};

} // namespace orv
