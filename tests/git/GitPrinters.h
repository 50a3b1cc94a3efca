/*
 * Turns git records and errors into short text for gtest, which finds the PrintTo overloads in
 * namespace orv by argument-dependent lookup. The header names ::testing without including gtest,
 * so gtest/gtest.h must be included before it.
 */
#pragma once
// Printers for the git records, so failures read as text.
#include "git/GitError.h"
#include "git/GitRecords.h"
#include "models/UnifiedDiff.h"

#include <ostream>

namespace orv {

inline void PrintTo(const GitFileStatus &f, std::ostream *os)
{
    *os << "{\"" << f.path.toStdString() << "\" " << toRaw(f.status).toStdString();
    if (f.oldPath)
        *os << " from \"" << f.oldPath->toStdString() << '"';
    *os << '}';
}

inline void PrintTo(const DiffLine &l, std::ostream *os)
{
    // Indexed by the numeric value of l.kind, so the order must match that enum. A missing line
    // number prints as -999.
    const char *kinds[] = {"ctx", "add", "del"};
    *os << '{' << kinds[int(l.kind)] << " \"" << l.text.toStdString() << "\" " << (l.oldNumber ? *l.oldNumber : -999)
        << '/' << (l.newNumber ? *l.newNumber : -999) << '}';
}

inline void PrintTo(const GitError &e, std::ostream *os)
{
    *os << e.description().toStdString();
}

} // namespace orv

template <typename T>
void PrintTo(const std::expected<T, orv::GitError> &r, std::ostream *os)
{
    if (r)
        ::testing::internal::UniversalPrinter<T>::Print(*r, os);
    else
        *os << "error: " << r.error().description().toStdString();
}
