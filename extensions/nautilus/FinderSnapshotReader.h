#pragma once
// The extension's copy of the status snapshot that the application publishes
// (finder-status.json in the application-group folder). Standard C++ only: the file
// manager loads this into its own process, which carries no Qt.
//
// reload() adopts a valid file whose generation is above the one held (or any valid
// file while generation 0 is held); lookups take a short lock and may come from any
// thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::finder {

// Severity order: earlier is more severe.
enum class FileState : std::uint8_t { conflicted, staged, modified, untracked, ignored, clean };

std::string_view rawName(FileState state);
std::optional<FileState> fileStateFromRaw(std::string_view raw);

struct RepoStatus {
    std::string root;
    std::string branch;
    std::unordered_map<std::string, FileState> states;
};

struct Snapshot {
    std::int64_t format = 1;
    std::uint64_t generation = 0;
    double publishedAt = 0; // seconds since 1970
    bool badgesEnabled = false;
    std::vector<RepoStatus> repos;

    std::vector<std::string> rootPaths() const;
    std::unordered_map<std::string, FileState> flattenedStates() const;
};

// None for anything but a complete document of format 1 (every member present and of its
// type, every state one of the six names, the generation a whole number in 64 bits).
std::optional<Snapshot> parseSnapshot(std::string_view json);
std::optional<Snapshot> readSnapshot(const std::string &path);

// "/a//b/./c/../" → "/a/b": the form every path of the snapshot has.
std::string standardizedPath(std::string_view path);

class SnapshotReader {
public:
    // `file` is the snapshot's path; empty when there is no group folder.
    explicit SnapshotReader(std::string file);

    // Called after every adopted snapshot, on the thread that ran reload().
    void setOnChange(std::function<void(const Snapshot &)> onChange);
    // True when a newer snapshot was adopted.
    bool reload();

    std::optional<FileState> stateFor(std::string_view path) const;
    // The branch of the innermost repository whose root holds the path.
    std::optional<std::string> branchForRootOf(std::string_view path) const;
    std::vector<std::string> watchedRoots() const;
    bool badgesEnabled() const;
    std::uint64_t generation() const;
    const std::string &file() const { return m_file; }

private:
    std::string m_file;
    mutable std::mutex m_mutex;
    Snapshot m_snapshot;
    std::unordered_map<std::string, FileState> m_states; // always m_snapshot flattened
    std::function<void(const Snapshot &)> m_onChange;
};

} // namespace orv::finder
