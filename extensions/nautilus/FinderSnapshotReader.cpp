#include "FinderSnapshotReader.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace orv::finder {

namespace {

constexpr std::array<std::string_view, 6> kRaw = {"conflicted", "staged", "modified", "untracked", "ignored", "clean"};

bool moreSevere(FileState a, FileState b)
{
    return std::uint8_t(a) < std::uint8_t(b);
}

void appendUtf8(std::string &out, std::uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// A strict reader of the one document layout; any fault fails the whole document.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<Snapshot> document()
    {
        Snapshot snapshot;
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
                snapshot.repos.clear();
                repos = repoList(snapshot.repos);
                return repos;
            }
            return skipValue(0);
        });
        skipSpace();
        if (!ok || m_pos != m_text.size() || !format || !generation || !published || !badges || !repos)
            return std::nullopt;
        if (snapshot.format != 1)
            return std::nullopt;
        return snapshot;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }

    bool consume(char c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool peek(char c)
    {
        skipSpace();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }

    template <typename OnMember>
    bool object(OnMember &&onMember)
    {
        if (!consume('{'))
            return false;
        if (consume('}'))
            return true;
        std::string key;
        do {
            if (!string(key) || !consume(':') || !onMember(std::string_view(key)))
                return false;
        } while (consume(','));
        return consume('}');
    }

    bool hex4(std::uint32_t &value)
    {
        if (m_pos + 4 > m_text.size())
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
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

    bool string(std::string &out)
    {
        out.clear();
        if (!consume('"'))
            return false;
        for (;;) {
            const std::size_t stop = m_text.find_first_of("\"\\", m_pos);
            if (stop == std::string_view::npos)
                return false;
            out.append(m_text.substr(m_pos, stop - m_pos));
            m_pos = stop + 1;
            if (m_text[stop] == '"')
                return true;
            if (m_pos >= m_text.size())
                return false;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (m_pos + 2 > m_text.size() || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u')
                        return false;
                    m_pos += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                appendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
    }

    std::string_view numberToken()
    {
        skipSpace();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && std::strchr("+-0123456789.eE", m_text[m_pos]) && m_text[m_pos] != '\0')
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    bool integer(std::int64_t &value)
    {
        const std::string_view token = numberToken();
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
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

    bool number(double &value)
    {
        const std::string_view token = numberToken();
        if (token.empty())
            return false;
        const std::string copy(token);
        char *end = nullptr;
        errno = 0;
        value = std::strtod(copy.c_str(), &end);
        return end == copy.c_str() + copy.size() && errno == 0;
    }

    bool literal(std::string_view word)
    {
        skipSpace();
        if (m_text.substr(m_pos, word.size()) != word)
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
                if (key == "root")
                    return root = string(repo.root);
                if (key == "branch")
                    return branch = string(repo.branch);
                if (key == "states") {
                    repo.states.clear();
                    return states = stateMap(repo.states);
                }
                return skipValue(0);
            });
            if (!ok || !root || !branch || !states)
                return false;
            repos.push_back(std::move(repo));
        } while (consume(','));
        return consume(']');
    }

    bool stateMap(std::unordered_map<std::string, FileState> &states)
    {
        // The bulk of a large file: keys are moved into the map, values read in place.
        if (!consume('{'))
            return false;
        if (consume('}'))
            return true;
        std::string value;
        do {
            std::string key;
            if (!string(key) || !consume(':') || !string(value))
                return false;
            const std::optional<FileState> state = fileStateFromRaw(value);
            if (!state)
                return false; // one unknown state discards the file
            states.insert_or_assign(std::move(key), *state);
        } while (consume(','));
        return consume('}');
    }

    bool skipValue(int depth)
    {
        if (depth > 64)
            return false;
        skipSpace();
        if (m_pos >= m_text.size())
            return false;
        const char c = m_text[m_pos];
        if (c == '"') {
            std::string ignored;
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
        return number(ignored);
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::unordered_map<std::string, FileState> takeFlattened(Snapshot &snapshot)
{
    std::unordered_map<std::string, FileState> all;
    for (RepoStatus &repo : snapshot.repos) {
        // merge() moves the nodes of paths not seen yet; what stays behind is a path
        // that another repository listed too.
        all.merge(repo.states);
        for (const auto &[path, state] : repo.states) {
            FileState &held = all.at(path);
            if (moreSevere(state, held))
                held = state;
        }
        repo.states.clear();
    }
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

std::unordered_map<std::string, FileState> Snapshot::flattenedStates() const
{
    Snapshot copy = *this;
    return takeFlattened(copy);
}

std::optional<Snapshot> parseSnapshot(std::string_view json)
{
    return Parser(json).document();
}

std::optional<Snapshot> readSnapshot(const std::string &path)
{
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return std::nullopt;
    std::string bytes(std::size_t(size), '\0');
    in.seekg(0);
    // One read of the whole file: a character iterator costs more than the parse.
    if (!in.read(bytes.data(), size))
        return std::nullopt;
    return parseSnapshot(bytes);
}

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
    m_onChange = std::move(onChange);
}

bool SnapshotReader::reload()
{
    // Read and decoded outside the lock; the lock only guards the swap.
    std::optional<Snapshot> candidate = readSnapshot(m_file);
    if (!candidate)
        return false;
    std::function<void(const Snapshot &)> onChange;
    Snapshot adopted;
    {
        const std::lock_guard lock(m_mutex);
        if (m_snapshot.generation != 0 && candidate->generation <= m_snapshot.generation)
            return false;
        m_states = takeFlattened(*candidate);
        m_snapshot = std::move(*candidate);
        adopted = m_snapshot; // light: its states now live in m_states
        onChange = m_onChange;
    }
    if (onChange)
        onChange(adopted);
    return true;
}

std::optional<FileState> SnapshotReader::stateFor(std::string_view path) const
{
    const std::string key = standardizedPath(path);
    const std::lock_guard lock(m_mutex);
    const auto found = m_states.find(key);
    if (found == m_states.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> SnapshotReader::branchForRootOf(std::string_view path) const
{
    const std::string key = standardizedPath(path);
    const std::lock_guard lock(m_mutex);
    const RepoStatus *best = nullptr;
    for (const RepoStatus &repo : m_snapshot.repos) {
        const bool inside = key == repo.root || (key.size() > repo.root.size() && key.starts_with(repo.root) &&
                                                 (repo.root == "/" || key[repo.root.size()] == '/'));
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
