/*
 * Loads a JSON snapshot of repositories and their file states, and answers questions about paths
 * from it. readSnapshot fills a buffer, parseSnapshot has Parser decode it in place, and
 * SnapshotReader::reload flattens the states into a StateTable before swapping both in under a
 * mutex. Paths are views into the one buffer, so snapshot and table share its ownership and
 * neither can outlive the bytes. A file that fails to read or parse, or is not newer, leaves the
 * held data as it was. Queries by path standardize it first, then look it up under the same mutex.
 */
#include "FinderSnapshotReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::finder {

namespace {

// The order carries meaning: rawName indexes by the state's numeric value, fileStateFromRaw turns
// a position back into a state, and moreSevere ranks by that same value. Reordering the names or
// the enum alone would mix up states.
constexpr std::array<std::string_view, 6> kRaw = {"conflicted", "staged", "modified", "untracked", "ignored", "clean"};

// The lower value wins, so "conflicted" outranks all others and "clean" none.
bool moreSevere(FileState a, FileState b)
{
    return std::uint8_t(a) < std::uint8_t(b);
}

// Writes `code` as UTF-8 at `out`; returns the number of bytes written.
std::size_t encodeUtf8(char *out, std::uint32_t code)
{
    if (code < 0x80) {
        out[0] = char(code);
        return 1;
    }
    // Two bytes carry 5 + 6 bits: 0xE9 gives 0xC3 0xA9. The branches below add six bits for each
    // further byte. The caller must already have ruled out surrogates, which are not checked here.
    if (code < 0x800) {
        out[0] = char(0xC0 | (code >> 6));
        out[1] = char(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = char(0xE0 | (code >> 12));
        out[1] = char(0x80 | ((code >> 6) & 0x3F));
        out[2] = char(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (code >> 18));
    out[1] = char(0x80 | ((code >> 12) & 0x3F));
    out[2] = char(0x80 | ((code >> 6) & 0x3F));
    out[3] = char(0x80 | (code & 0x3F));
    return 4;
}

// A strict reader of the one document layout; any fault fails the whole document.
// Strings are decoded in place (an escape never decodes longer than it is written), so
// every path is a view into the one buffer and a file of many paths allocates little.
class Parser {
public:
    // Keeps a raw pointer into `bytes` and rewrites its contents, so the string must not be moved,
    // resized or freed while the parser or any view it handed out is in use.
    explicit Parser(std::string &bytes) : m_data(bytes.data()), m_size(bytes.size()) {}

    std::optional<Snapshot> document()
    {
        Snapshot snapshot;
        // Each flag is set once its key has been read well; a required key that never appears
        // leaves its flag false and fails the document.
        bool format = false, generation = false, published = false, badges = false, repos = false;
        const bool ok = object([&](std::string_view key) {
            if (key == "format") {
                format = integer(snapshot.format);
                return format;
            }
            if (key == "generation") {
                generation = unsignedInteger(snapshot.generation);
                return generation;
            }
            if (key == "publishedAt") {
                published = number(snapshot.publishedAt);
                return published;
            }
            if (key == "badgesEnabled") {
                badges = boolean(snapshot.badgesEnabled);
                return badges;
            }
            if (key == "repos") {
                // A repeated "repos" key replaces the earlier list instead of adding to it.
                snapshot.repos.clear();
                repos = repoList(snapshot.repos);
                return repos;
            }
            // Unknown keys are checked for form and dropped, so extra members do not invalidate
            // the document.
            return skipValue(0);
        });
        skipSpace();
        // Only white space may follow the closing brace; any other byte leaves m_pos short of
        // m_size.
        if (!ok || m_pos != m_size || !format || !generation || !published || !badges || !repos)
            return std::nullopt;
        if (snapshot.format != 1)
            return std::nullopt;
        return snapshot;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }

    // White space is skipped even when the character does not match, so a caller can go on to test
    // for another one at the same place.
    bool consume(char c)
    {
        skipSpace();
        if (m_pos < m_size && m_data[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // The callback must consume exactly the member's value and return false to stop the parse. A
    // trailing comma fails, because a key has to follow it.
    template <typename OnMember>
    bool object(OnMember &&onMember)
    {
        if (!consume('{'))
            return false;
        if (consume('}'))
            return true;
        std::string_view key;
        do {
            if (!string(key) || !consume(':') || !onMember(key))
                return false;
        } while (consume(','));
        return consume('}');
    }

    bool hex4(std::uint32_t &value)
    {
        if (m_pos + 4 > m_size)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_data[m_pos++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= std::uint32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // The next quote or backslash at or after `from`, or m_size.
    std::size_t stopAfter(std::size_t from) const
    {
        // The backslash search stops at the quote just found, so an unescaped string is never
        // scanned past its end. With no quote left, it covers the rest of the buffer.
        const auto *quote = static_cast<const char *>(std::memchr(m_data + from, '"', m_size - from));
        const std::size_t end = quote ? std::size_t(quote - m_data) : m_size;
        const auto *escape = static_cast<const char *>(std::memchr(m_data + from, '\\', end - from));
        return escape ? std::size_t(escape - m_data) : end;
    }

    // Two cursors move over the same bytes: m_pos reads and `write` stores the decoded text.
    // `write` never passes m_pos, so unread input is not overwritten. The result is a view of the
    // decoded part; a backslash followed by n takes two bytes when read and one when stored.
    bool string(std::string_view &out)
    {
        if (!consume('"'))
            return false;
        const std::size_t start = m_pos;
        std::size_t write = start;
        for (;;) {
            const std::size_t stop = stopAfter(m_pos);
            if (stop >= m_size)
                return false;
            // Until the first escape both cursors are equal and nothing is copied. After it the
            // text slides left over itself, so the ranges may overlap and memcpy would not do.
            if (write != m_pos)
                std::memmove(m_data + write, m_data + m_pos, stop - m_pos);
            write += stop - m_pos;
            m_pos = stop + 1;
            if (m_data[stop] == '"') {
                out = std::string_view(m_data + start, write - start);
                return true;
            }
            if (m_pos >= m_size)
                return false;
            const char e = m_data[m_pos++];
            char decoded = 0;
            switch (e) {
            case '"': decoded = '"'; break;
            case '\\': decoded = '\\'; break;
            case '/': decoded = '/'; break;
            case 'b': decoded = '\b'; break;
            case 'f': decoded = '\f'; break;
            case 'n': decoded = '\n'; break;
            case 'r': decoded = '\r'; break;
            case 't': decoded = '\t'; break;
            case 'u': {
                std::uint32_t code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (m_pos + 2 > m_size || m_data[m_pos] != '\\' || m_data[m_pos + 1] != 'u')
                        return false;
                    m_pos += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    // A low half with no high half before it names no character.
                    return false;
                }
                // Six escaped bytes give at most three, a pair of twelve at most four.
                write += encodeUtf8(m_data + write, code);
                // The bytes are already stored, so this goes straight to the next stretch of text
                // and skips the single-byte store after the switch.
                continue;
            }
            default:
                return false;
            }
            m_data[write++] = decoded;
        }
    }

    std::string_view numberToken()
    {
        skipSpace();
        const std::size_t start = m_pos;
        // strchr also finds the terminating zero of its own list, so a zero byte in the input has
        // to be excluded separately. Only the characters are checked here; their arrangement is
        // left to from_chars.
        while (m_pos < m_size && std::strchr("+-0123456789.eE", m_data[m_pos]) && m_data[m_pos] != '\0')
            ++m_pos;
        return std::string_view(m_data + start, m_pos - start);
    }

    bool integer(std::int64_t &value)
    {
        const std::string_view token = numberToken();
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        // The whole token must be used: "1.5" stops at the point and fails, and so does a value
        // too large for 64 bits.
        return !token.empty() && error == std::errc() && end == token.data() + token.size();
    }

    bool unsignedInteger(std::uint64_t &value)
    {
        const std::string_view token = numberToken();
        if (token.empty() || token.front() == '-' || token.front() == '+')
            return false; // a negative generation is no snapshot
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        return error == std::errc() && end == token.data() + token.size();
    }

    // from_chars, not strtod: the file manager runs in the user's locale, where the
    // decimal separator may be a comma.
    bool number(double &value)
    {
        const std::string_view token = numberToken();
        if (token.empty() || token.front() == '+')
            return false;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        return error == std::errc() && end == token.data() + token.size();
    }

    // What follows the word is not examined here; "truex" matches, then fails when the caller
    // finds neither a comma nor a closing bracket.
    bool literal(std::string_view word)
    {
        skipSpace();
        if (std::string_view(m_data + m_pos, m_size - m_pos).substr(0, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    bool boolean(bool &value)
    {
        if (literal("true"))
            value = true;
        else if (literal("false"))
            value = false;
        else
            return false;
        return true;
    }

    bool repoList(std::vector<RepoStatus> &repos)
    {
        if (!consume('['))
            return false;
        if (consume(']'))
            return true;
        do {
            RepoStatus repo;
            bool root = false, branch = false, states = false;
            const bool ok = object([&](std::string_view key) {
                std::string_view text;
                if (key == "root") {
                    root = string(text);
                    repo.root = text;
                    return root;
                }
                if (key == "branch") {
                    branch = string(text);
                    repo.branch = text;
                    return branch;
                }
                if (key == "states") {
                    // As with "repos", a repeated key replaces what was read before.
                    repo.states.clear();
                    return states = stateMap(repo.states);
                }
                return skipValue(0);
            });
            // All three keys are required, though root and branch may be empty strings. One
            // incomplete repository rejects the whole document.
            if (!ok || !root || !branch || !states)
                return false;
            repos.push_back(std::move(repo));
        } while (consume(','));
        return consume(']');
    }

    bool stateMap(std::vector<PathState> &states)
    {
        if (!consume('{'))
            return false;
        if (consume('}'))
            return true;
        std::string_view path;
        std::string_view value;
        do {
            if (!string(path) || !consume(':') || !string(value))
                return false;
            const std::optional<FileState> state = fileStateFromRaw(value);
            if (!state)
                return false; // one unknown state discards the file
            // Repeated paths are kept as separate entries here; StateTable merges them later.
            states.push_back({path, *state});
        } while (consume(','));
        return consume('}');
    }

    bool skipValue(int depth)
    {
        // Bounds the recursion, so deeply nested unknown values cannot exhaust the stack: the
        // skipped value itself is depth 0, and depth 65 fails the document.
        if (depth > 64)
            return false;
        skipSpace();
        if (m_pos >= m_size)
            return false;
        const char c = m_data[m_pos];
        if (c == '"') {
            std::string_view ignored;
            return string(ignored);
        }
        if (c == '{')
            return object([&](std::string_view) { return skipValue(depth + 1); });
        if (c == '[') {
            ++m_pos;
            if (consume(']'))
                return true;
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (consume(','));
            return consume(']');
        }
        if (literal("true") || literal("false") || literal("null"))
            return true;
        double ignored = 0;
        // Anything left must be a number; other text yields an empty token and fails.
        return number(ignored);
    }

    // Bytes before m_pos may already have been rewritten by string(), so the parser cannot go back
    // and read them again.
    char *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

std::vector<PathState> allStates(const std::vector<RepoStatus> &repos)
{
    // Counting first lets the copy below run with a single allocation.
    std::size_t count = 0;
    for (const RepoStatus &repo : repos)
        count += repo.states.size();
    std::vector<PathState> all;
    all.reserve(count);
    for (const RepoStatus &repo : repos)
        all.insert(all.end(), repo.states.begin(), repo.states.end());
    return all;
}

} // namespace

std::string_view rawName(FileState state)
{
    return kRaw[std::size_t(state)];
}

std::optional<FileState> fileStateFromRaw(std::string_view raw)
{
    for (std::size_t i = 0; i < kRaw.size(); ++i) {
        if (raw == kRaw[i])
            return FileState(i);
    }
    return std::nullopt;
}

std::vector<std::string> Snapshot::rootPaths() const
{
    std::vector<std::string> roots;
    roots.reserve(repos.size());
    for (const RepoStatus &repo : repos)
        roots.push_back(repo.root);
    return roots;
}

StateTable Snapshot::flattenedStates() const
{
    return StateTable(bytes, allStates(repos));
}

StateTable Snapshot::takeFlattenedStates()
{
    // The table is built before the lists are emptied, since allStates copies from them. Roots and
    // branches stay in the snapshot for later queries, and the shared buffer keeps the table's
    // paths alive.
    StateTable table(bytes, allStates(repos));
    for (RepoStatus &repo : repos)
        repo.states = {};
    return table;
}

StateTable::StateTable(std::shared_ptr<const std::string> bytes, std::vector<PathState> entries)
    : m_bytes(std::move(bytes)), m_entries(std::move(entries))
{
    // A power of two lets a mask replace the modulo, and twice the entry count leaves at least
    // half the slots free, which is what ends each probe. 100 entries get 256 slots.
    std::size_t capacity = 16;
    while (capacity < m_entries.size() * 2)
        capacity *= 2;
    m_slots.assign(capacity, Slot{});
    const std::size_t mask = capacity - 1;
    // Compacted in place: an entry whose path is already held only raises that state.
    // The slots are touched in random order, so each batch's are fetched ahead first.
    constexpr std::size_t kBatch = 16;
    std::size_t hashes[kBatch];
    std::size_t kept = 0;
    for (std::size_t first = 0; first < m_entries.size(); first += kBatch) {
        const std::size_t count = std::min(kBatch, m_entries.size() - first);
        for (std::size_t i = 0; i < count; ++i) {
            hashes[i] = std::hash<std::string_view>{}(m_entries[first + i].path);
            __builtin_prefetch(&m_slots[hashes[i] & mask]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Taken by value because the store below can reach this same element. `kept` never
            // exceeds first + i, so entries still to be read are not overwritten.
            const PathState entry = m_entries[first + i];
            // The low bits choose the slot; the high half is stored as a cheap filter, so most
            // different paths are told apart without comparing text.
            const auto high = std::uint32_t(hashes[i] >> 32);
            for (std::size_t at = hashes[i] & mask;; at = (at + 1) & mask) {
                Slot &slot = m_slots[at];
                if (slot.index == 0) {
                    m_entries[kept] = entry;
                    // Positions are stored plus one, because index 0 marks a free slot.
                    slot = Slot{std::uint32_t(++kept), high};
                    break;
                }
                PathState &held = m_entries[slot.index - 1];
                if (slot.hash == high && held.path == entry.path) {
                    // The order of duplicates does not matter: "untracked" and "modified" for one
                    // path give "modified" either way.
                    if (moreSevere(entry.state, held.state))
                        held.state = entry.state;
                    break;
                }
            }
        }
    }
    // Drops the leftover tail; the indexes in the slots all point below `kept`.
    m_entries.resize(kept);
}

const StateTable::Slot *StateTable::slotFor(std::string_view path, std::size_t hash) const
{
    // Without slots, the mask would wrap round to the largest value and the probe would read
    // outside the vector.
    if (m_slots.empty())
        return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    const auto high = std::uint32_t(hash >> 32);
    // Must follow the constructor's probe order exactly. A free slot proves the path absent,
    // because an insertion would have used it.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot &slot = m_slots[at];
        if (slot.index == 0)
            return nullptr;
        if (slot.hash == high && m_entries[slot.index - 1].path == path)
            return &slot;
    }
}

std::optional<FileState> StateTable::find(std::string_view path) const
{
    // The hash function has to be the one the constructor used. The text must match byte for byte;
    // no path clean-up happens here.
    const Slot *slot = slotFor(path, std::hash<std::string_view>{}(path));
    if (!slot)
        return std::nullopt;
    return m_entries[slot->index - 1].state;
}

std::optional<Snapshot> parseSnapshot(std::string json)
{
    // The text moves to its final home before parsing. Moving the string afterwards could relocate
    // its characters and leave the views dangling.
    auto bytes = std::make_shared<std::string>(std::move(json));
    std::optional<Snapshot> snapshot = Parser(*bytes).document();
    // From here the snapshot owns the buffer its views point into; after a failed parse the buffer
    // is simply freed.
    if (snapshot)
        snapshot->bytes = std::move(bytes);
    return snapshot;
}

std::optional<Snapshot> readSnapshot(const std::string &path)
{
    if (path.empty())
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // One read of the whole file into the buffer the parse decodes in place.
    std::string bytes;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok) {
        bytes.resize(std::size_t(info.st_size));
        std::size_t done = 0;
        // Only a read of 0 proves the end, so a full buffer is enlarged even when the size was
        // right: a 100-byte file reads 100, grows to 4196, reads 0 and is cut back to 100.
        for (;;) {
            if (done == bytes.size())
                bytes.resize(bytes.size() + 4096); // the file grew since fstat
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            // A signal interrupted the call before any data arrived, so the same read is repeated.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // A negative result is a real error, and what was read so far is discarded rather
                // than parsed as a shorter file.
                ok = got == 0;
                break;
            }
            done += std::size_t(got);
        }
        // Unused zero bytes at the end would count as content after the document and make the
        // parse fail.
        bytes.resize(done);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return parseSnapshot(std::move(bytes));
}

// Works on the text alone: the disk is not consulted and symbolic links are not resolved.
// "/a/./b//c/../d/" becomes "/a/b/d", a ".." at the root is ignored, and a relative or empty path
// is treated as starting at "/".
std::string standardizedPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view part = path.substr(pos, slash - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = slash + 1;
    }
    std::string out;
    out.reserve(path.size());
    for (const std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? std::string("/") : out;
}

SnapshotReader::SnapshotReader(std::string file) : m_file(std::move(file)) {}

void SnapshotReader::setOnChange(std::function<void(const Snapshot &)> onChange)
{
    const std::lock_guard lock(m_mutex);
    // A reload that has already copied the previous callback still calls that one.
    m_onChange = std::move(onChange);
}

bool SnapshotReader::reload()
{
    // Read, decoded and flattened outside the lock; the lock only guards the swap.
    std::optional<Snapshot> candidate = readSnapshot(m_file);
    if (!candidate)
        return false;
    // Reads m_snapshot, so m_mutex must be held when it is called. With generation 7 held, another
    // 7 is refused and 8 accepted; a held generation of 0 gives way to any candidate.
    const auto isNewer = [this, &candidate] {
        return m_snapshot.generation == 0 || candidate->generation > m_snapshot.generation;
    };
    {
        const std::lock_guard lock(m_mutex);
        // Turns away a stale file before the costly table is built.
        if (!isNewer())
            return false;
    }
    StateTable states = candidate->takeFlattenedStates();
    std::function<void(const Snapshot &)> onChange;
    // Copied before the swap, which replaces *candidate with the previous snapshot. The callback
    // can then use it without the lock.
    Snapshot adopted = *candidate; // light: its states now live in the table
    {
        const std::lock_guard lock(m_mutex);
        // Asked again because another thread may have adopted a newer snapshot while the table was
        // being built.
        if (!isNewer())
            return false;
        // Both change under one lock, so no query sees the new table with the old snapshot.
        std::swap(m_states, states);
        std::swap(m_snapshot, *candidate);
        // Copied here and called after the lock is released, so a callback can query this reader
        // without blocking on m_mutex.
        onChange = m_onChange;
    }
    // The previous table and snapshot are freed here, outside the lock.
    if (onChange)
        onChange(adopted);
    return true;
}

std::optional<FileState> SnapshotReader::stateFor(std::string_view path) const
{
    // Done before locking to keep the lock short. Stored paths are not normalized by the parser,
    // so an entry is found only if it was written in this form.
    const std::string key = standardizedPath(path);
    const std::lock_guard lock(m_mutex);
    return m_states.find(key);
}

std::optional<std::string> SnapshotReader::branchForRootOf(std::string_view path) const
{
    const std::string key = standardizedPath(path);
    const std::lock_guard lock(m_mutex);
    const RepoStatus *best = nullptr;
    for (const RepoStatus &repo : m_snapshot.repos) {
        // The character after the root must be a slash, so "/p2/a" is not inside "/p". The root
        // "/" is exempt, as its own slash is already the separator.
        const bool inside = key == repo.root || (key.size() > repo.root.size() && key.starts_with(repo.root) &&
                                                 (repo.root == "/" || key[repo.root.size()] == '/'));
        // With nested repositories the longest root wins: "/p/lib/a" belongs to "/p/lib" rather
        // than "/p".
        if (inside && (!best || repo.root.size() > best->root.size()))
            best = &repo;
    }
    if (!best)
        return std::nullopt;
    return best->branch;
}

std::vector<std::string> SnapshotReader::watchedRoots() const
{
    const std::lock_guard lock(m_mutex);
    // Returns copies, which stay valid when a later reload replaces the snapshot.
    return m_snapshot.rootPaths();
}

bool SnapshotReader::badgesEnabled() const
{
    const std::lock_guard lock(m_mutex);
    return m_snapshot.badgesEnabled;
}

std::uint64_t SnapshotReader::generation() const
{
    const std::lock_guard lock(m_mutex);
    return m_snapshot.generation;
}

} // namespace orv::finder
