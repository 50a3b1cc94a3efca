// Linked only into optimised builds, whose relative relocations are packed (DT_RELR,
// src/CMakeLists.txt). glibc refuses to load such a program unless it names glibc's
// GLIBC_ABI_DT_RELR version; newer linkers add that themselves, lld 14 does not. A
// reference to the version's own symbol makes the link record it.
__asm__(".symver orv_glibc_dt_relr, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
extern "C" char orv_glibc_dt_relr[];
extern "C" __attribute__((used)) void *const orvGlibcDtRelrNeed = orv_glibc_dt_relr;
