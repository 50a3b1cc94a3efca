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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::finder {

// Severity order: earlier is more severe.
enum class FileState : std::uint8_t { conflicted, staged, modified, untracked, ignored, clean };

std::string_view rawName(FileState state);
std::optional<FileState> fileStateFromRaw(std::string_view raw);

// One listed path and its state. The path points into the bytes of the snapshot it came
// from, which every holder of the view keeps alive.
struct PathState {
    std::string_view path;
    FileState state;
};

struct RepoStatus {
    std::string root;
    std::string branch;
    std::vector<PathState> states; // in the file's order
};

// The states of every repository in one open-addressing table over the snapshot's own
// bytes: built once per adopted snapshot, no allocation per path, a lookup is one hash
// and usually one comparison.
class StateTable {
public:
    StateTable() = default;
    // A path listed more than once keeps its most severe state.
    StateTable(std::shared_ptr<const std::string> bytes, std::vector<PathState> entries);

    std::optional<FileState> find(std::string_view path) const;
    std::size_t size() const { return m_entries.size(); }
    // Each path once, in the order it was first listed.
    const std::vector<PathState> &entries() const { return m_entries; }

private:
    struct Slot {
        std::uint32_t index = 0; // into m_entries, plus one; 0 is a free slot
        std::uint32_t hash = 0;  // the high half of the path's hash, to skip most comparisons
    };
    const Slot *slotFor(std::string_view path, std::size_t hash) const;

    std::shared_ptr<const std::string> m_bytes;
    std::vector<PathState> m_entries;
    std::vector<Slot> m_slots; // a power of two, at most half full
};

struct Snapshot {
    std::int64_t format = 1;
    std::uint64_t generation = 0;
    double publishedAt = 0; // seconds since 1970
    bool badgesEnabled = false;
    std::vector<RepoStatus> repos;
    // The document the paths of `repos` point into, decoded in place.
    std::shared_ptr<const std::string> bytes;

    std::vector<std::string> rootPaths() const;
    StateTable flattenedStates() const;
    // The same, moving the paths out of `repos`, which keep their roots and branches.
    StateTable takeFlattenedStates();
};

// None for anything but a complete document of format 1 (every member present and of its
// type, every state one of the six names, the generation a whole number in 64 bits).
std::optional<Snapshot> parseSnapshot(std::string json);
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
    StateTable m_states; // always m_snapshot flattened
    std::function<void(const Snapshot &)> m_onChange;
};

} // namespace orv::finder
