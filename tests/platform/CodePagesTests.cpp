#include "platform/CodePages.h"
#include "platform/Prefault.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kCodePagesBlockPages = 32;
// Read-only file-backed data of this test program: non-zero, so it is stored in the file.
alignas(4096) const unsigned char kCodePagesConstantBlock[kCodePagesBlockPages * 4096] = {7, 1, 2, 3};
// A second block, written after loading the way a debugger's breakpoint or a text
// relocation writes into a read-only segment.
alignas(4096) const unsigned char kCodePagesPatchedBlock[3 * 4096] = {9};

std::size_t codePageSize()
{
    return std::size_t(::sysconf(_SC_PAGESIZE));
}

bool pageIsResident(const void *address)
{
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    if (!pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    quint64 entry = 0;
    pagemap.seek(qint64(reinterpret_cast<std::uintptr_t>(address) / codePageSize()) * 8);
    pagemap.read(reinterpret_cast<char *>(&entry), sizeof entry);
    return entry >> 63;
}

unsigned sumOfBlock(const unsigned char *block, std::size_t size)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; i += 512)
        sum += static_cast<const volatile unsigned char *>(block)[i];
    return sum;
}

struct CodePagesShape
{
    virtual ~CodePagesShape() = default;
    virtual int corners() const = 0;
};
struct CodePagesSquare final : CodePagesShape
{
    int corners() const override { return 4; }
};

} // namespace

TEST(CodePages, ReleasedConstantsLeaveMemoryAndReadBackUnchanged)
{
    const unsigned before = sumOfBlock(kCodePagesConstantBlock, sizeof kCodePagesConstantBlock);
    ASSERT_TRUE(pageIsResident(kCodePagesConstantBlock + 16 * 4096));

    EXPECT_GE(orv::CodePages::release(), qint64(sizeof kCodePagesConstantBlock));

    EXPECT_FALSE(pageIsResident(kCodePagesConstantBlock + 16 * 4096));
    EXPECT_EQ(sumOfBlock(kCodePagesConstantBlock, sizeof kCodePagesConstantBlock), before);
    EXPECT_EQ(kCodePagesConstantBlock[0], 7);
}

TEST(CodePages, PagesWrittenSinceLoadingAndRelocatedTablesSurvive)
{
    // A page of a read-only segment written after loading holds a private copy;
    // dropping it would bring the file's bytes back.
    auto *patched = const_cast<unsigned char *>(kCodePagesPatchedBlock + 4096);
    ASSERT_EQ(::mprotect(patched, 4096, PROT_READ | PROT_WRITE), 0);
    patched[5] = 42;
    ASSERT_EQ(::mprotect(patched, 4096, PROT_READ), 0);

    orv::CodePages::release();

    // Read through volatile: an optimising compiler may take a const array's bytes from
    // its initialiser instead of from memory.
    const volatile unsigned char *block = kCodePagesPatchedBlock;
    const unsigned char written = block[4096 + 5];
    const unsigned char first = block[0];
    EXPECT_EQ(written, 42);
    EXPECT_EQ(first, 9);
    // Vtables and function tables were relocated at load: calls through them still land.
    const std::unique_ptr<CodePagesShape> shape = std::make_unique<CodePagesSquare>();
    EXPECT_EQ(shape->corners(), 4);
    const std::function<int(int)> twice = [](int n) { return 2 * n; };
    EXPECT_EQ(twice(21), 42);
    // The libraries' code and tables come back on use.
    EXPECT_EQ(QString::fromUtf8("ação").toUpper(), QStringLiteral("AÇÃO"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^a+b$")).match(QStringLiteral("aaab")).hasMatch());
}

// The pages wholly inside the region are mapped, from another thread, and keep what they
// hold; a page the region only shares is left alone.
TEST(Prefault, MapsTheWholePagesOfTheRegionAndKeepsTheirContents)
{
    const std::size_t page = codePageSize();
    // Several of the steps it fills in, the last one short.
    constexpr std::size_t kPages = 150;
    auto *base = static_cast<unsigned char *>(
        ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    const std::unique_ptr<unsigned char, std::function<void(unsigned char *)>> unmap(
        base, [&](unsigned char *p) { ::munmap(p, kPages * page); });
    ::madvise(base, kPages * page, MADV_NOHUGEPAGE); // one page a fault, whatever the system's setting
    base[5 * page + 17] = 0x5a;
    ASSERT_FALSE(pageIsResident(base + 3 * page));

    orv::prefaultInBackground(base + 100, kPages * page - 100 - 50);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (std::size_t i = 1; i < kPages - 1; ++i) {
                if (!pageIsResident(base + i * page))
                    return false;
            }
            return true;
        },
        2000));
    EXPECT_FALSE(pageIsResident(base)) << "the first page is only partly in the region";
    EXPECT_FALSE(pageIsResident(base + (kPages - 1) * page)) << "the last page is only partly in the region";
    EXPECT_EQ(base[5 * page + 17], 0x5a);
    EXPECT_EQ(base[7 * page], 0);
    EXPECT_EQ(base[(kPages - 2) * page], 0);
}
