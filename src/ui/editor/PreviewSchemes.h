#pragma once
// The two address schemes of the editor's preview pages: "orv-preview-image" serves the
// local pictures a Markdown page shows (only the addresses issued for the page that is
// shown), "orv-preview-page" serves the page itself (no size limit, unlike an inline
// page). Both must be registered before the application object is made.
#include <QByteArray>

namespace orv::PreviewSchemes {

inline constexpr const char kImageScheme[] = "orv-preview-image";
inline constexpr const char kPageScheme[] = "orv-preview-page";

// Call once in main(), before QApplication (also sets what the web views need then).
void registerSchemes();

} // namespace orv::PreviewSchemes
