#pragma once
// The HTML page of the editor's preview pane, and the addresses of local images that
// the preview's own scheme serves.
#include "editor/PreviewKind.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace orv {

namespace EditorPreviewRenderer {
struct Output {
    QString html;
    std::optional<QUrl> baseURL;
    friend bool operator==(const Output &, const Output &) = default;
};
Output render(const QString &text, PreviewKind kind, const std::optional<QUrl> &fileURL, bool isDark, qsizetype maxChars);
} // namespace EditorPreviewRenderer

namespace MarkdownPreviewImageURL {
inline constexpr const char *kScheme = "orv-preview-image";
std::optional<QUrl> make(const QUrl &fileURL);
std::optional<QUrl> fileURL(const QUrl &imageURL);
} // namespace MarkdownPreviewImageURL

namespace MarkdownPreviewImageResolver {
const QSet<QString> &supportedExtensions();
QString resolve(const QString &html, const std::optional<QUrl> &baseFolder);
} // namespace MarkdownPreviewImageResolver

} // namespace orv
