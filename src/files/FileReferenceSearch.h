#pragma once
// The files the input bar offers after "@": with no text, the first entries of the
// folder; with text, a breadth-first search at most five levels below it for names
// that hold the text (case ignored), names that begin with it and shallow ones first.
// Hidden entries and build, dependency and version-control folders are never listed
// or entered; neither are links to folders nor other file systems. Stateless and
// safe on any thread.
#include <QString>
#include <QStringList>

namespace orv::FileReferenceSearch {

inline constexpr int kMaxDepth = 5;

QStringList search(const QString &query, const QString &folder, int limit);

bool isIgnoredName(const QString &name);

} // namespace orv::FileReferenceSearch
