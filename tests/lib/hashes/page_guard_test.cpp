// Each hash must read only the bytes it is given: messages placed flush
// against an inaccessible page crash on any read past their end.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <random>

#include <string>
#include <vector>

#include "lib/hashes/aes_hash.h"
#include "lib/hashes/spooky.h"
#include "lib/kernels/kernel_table.h"
#include "tests/lib/hashes/messages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t kMaxLength = 420;  // past SpookyHash's long-path limit and several AES blocks

// One readable page followed by one that faults on any access.
struct GuardedPage {
  // Null means the mapping failed; the test asserts on this before it uses the page.
  uint8_t* readable = nullptr;
  size_t page_bytes = 0;
};

// Maps two adjacent pages in one call and then takes all access away from the second, so no other
// mapping can lie between the readable bytes and the faulting ones.
GuardedPage map_guarded_page() {
  GuardedPage g;
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  g.page_bytes = info.dwPageSize;
  void* base = VirtualAlloc(nullptr, 2 * g.page_bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (base == nullptr) return {};
  DWORD old_protect = 0;
  if (!VirtualProtect(static_cast<uint8_t*>(base) + g.page_bytes, g.page_bytes, PAGE_NOACCESS, &old_protect)) return {};
#else
  g.page_bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* base = mmap(nullptr, 2 * g.page_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return {};
  if (mprotect(static_cast<uint8_t*>(base) + g.page_bytes, g.page_bytes, PROT_NONE) != 0) return {};
#endif
  g.readable = static_cast<uint8_t*>(base);
  return g;
}

void unmap_guarded_page(const GuardedPage& g) {
#ifdef _WIN32
  // MEM_RELEASE requires a size of 0 and frees the whole reservation, while munmap must be told
  // the length of both pages.
  VirtualFree(g.readable, 0, MEM_RELEASE);
#else
  munmap(g.readable, 2 * g.page_bytes);
#endif
}

using HashFn = void (*)(const void*, uint64_t, uint64_t*, uint64_t*);

// Fits spooky_hash128 to HashFn. That function reads its seeds from the result slots, so the fixed
// seeds here replace whatever the caller left in them.
void spooky_seeded(const void* data, uint64_t length, uint64_t* h1, uint64_t* h2) {
  *h1 = 0x0123456789abcdef;
  *h2 = 0xfedcba9876543210;
  spooky_hash128(data, length, h1, h2);
}

void xxh3(const void* data, uint64_t length, uint64_t* h1, uint64_t* h2) {
  const XXH128_hash_t d = XXH3_128bits(data, static_cast<size_t>(length));
  *h1 = d.low64;
  *h2 = d.high64;
}

TEST(PageGuard, NoHashReadsPastTheEnd) {
  struct Hash {
    std::string name;
    HashFn fn;
  };
  std::vector<Hash> hashes = {{"spooky_hash128", spooky_seeded}, {"aes_hash128", aes_hash128}, {"XXH3_128bits", xxh3}};
  // Runs each permitted AES form directly too, in addition to whichever one aes_hash128 uses.
  for (const AesSingleKernel& form : allowed_kernels(kAesSingleKernels))
    hashes.push_back({std::string("aes_hash128, ") + form.name + " form", form.fn});
  const GuardedPage page = map_guarded_page();
  ASSERT_NE(page.readable, nullptr);
  // With a smaller page, end - length would point before the mapping for the longest messages.
  ASSERT_GE(page.page_bytes, kMaxLength);
  uint8_t* const end = page.readable + page.page_bytes;

  std::mt19937 rng(77);
  for (size_t length = 0; length <= kMaxLength; ++length) {
    Bytes copy(length);
    for (uint8_t& b : copy) b = static_cast<uint8_t>(rng());
    // The last message byte is the last readable one: with a 4096-byte page, length 420 starts at
    // offset 3676. Length 0 points at the faulting page itself, so even a one-byte read crashes.
    uint8_t* const guarded = end - length;
    // An empty vector may return a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (length != 0) std::memcpy(guarded, copy.data(), length);
    for (const Hash& h : hashes) {
      uint64_t want1 = 0, want2 = 0, got1 = 0, got2 = 0;
      // The heap copy gives the reference result. A difference means the hash depends on the
      // address or on bytes outside the message.
      h.fn(copy.data(), length, &want1, &want2);
      h.fn(guarded, length, &got1, &got2);
      EXPECT_EQ(got1, want1) << h.name << ", length " << length;
      EXPECT_EQ(got2, want2) << h.name << ", length " << length;
    }
  }
  unmap_guarded_page(page);
}

}  // namespace
