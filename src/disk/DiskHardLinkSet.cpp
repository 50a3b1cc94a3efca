/*
 * Keeps, for files with several names, the first name claimed under each device and inode pair.
 * claim() hashes the pair, picks one stripe from the hash, then looks up and inserts under that
 * stripe's lock, so two threads claiming one file cannot both win.
 */
#include "disk/DiskHardLinkSet.h"

#include "disk/DiskNode.h"

#include <QFile>
#include <QHash>

#include <cstdint>
#include <mutex>

namespace orv {

namespace {

constexpr std::size_t kLinkStripes = 64;

struct LinkedFile {
    dev_t device;
    ino_t inode;
    bool operator==(const LinkedFile &) const = default;
};

std::size_t linkHash(const LinkedFile &file)
{
    // Inode numbers come in runs: spread them before a stripe or a bucket is chosen.
    std::uint64_t h = std::uint64_t(file.inode) ^ (std::uint64_t(file.device) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return std::size_t(h);
}

size_t qHash(const LinkedFile &file, size_t seed = 0) noexcept
{
    return linkHash(file) ^ seed;
}

} // namespace

// Own cache line each: walkers locking neighbouring stripes do not slow one another.
struct alignas(64) DiskHardLinkSet::Stripe {
    std::mutex lock;
    QHash<LinkedFile, Name> firsts;
};

QString DiskHardLinkSet::Name::path() const
{
    // The node wins when set. Otherwise folder "/a" and name "b" give "/a/b", and folder "/" gives
    // "/b".
    if (node)
        return node->path();
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + QFile::decodeName(name);
}

DiskHardLinkSet::DiskHardLinkSet() : m_stripes(std::make_unique<Stripe[]>(kLinkStripes)) {}

DiskHardLinkSet::~DiskHardLinkSet() = default;

bool DiskHardLinkSet::claim(dev_t device, ino_t inode, const Name &name, Name *first)
{
    const LinkedFile file{device, inode};
    // With a 64-bit size_t the shift leaves the top six bits, 0 to 63, one value for each stripe.
    Stripe &stripe = m_stripes[(linkHash(file) >> 58) % kLinkStripes];
    std::lock_guard guard(stripe.lock);
    const auto known = stripe.firsts.constFind(file);
    if (known == stripe.firsts.cend()) {
        stripe.firsts.insert(file, name);
        return true;
    }
    if (first)
        *first = known.value();
    return false;
}

qsizetype DiskHardLinkSet::size() const
{
    // Stripes are locked in turn, so a claim made meanwhile may or may not be counted.
    qsizetype total = 0;
    for (std::size_t i = 0; i < kLinkStripes; ++i) {
        std::lock_guard guard(m_stripes[i].lock);
        total += m_stripes[i].firsts.size();
    }
    return total;
}

} // namespace orv
