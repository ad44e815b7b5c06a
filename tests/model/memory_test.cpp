#include "model/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qf {
namespace {

// Only the whole pages inside the zeroed range go back: the bytes around
// it keep their values, the range reads as zeros and its pages are gone
// until written.
TEST(ReleaseZeroPages, WholePagesInsideTheRangeOnly) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<char> buf(8 * page, 7);
  const auto base = reinterpret_cast<std::uintptr_t>(buf.data());
  const std::size_t first = (page - base % page) % page + page;  // a whole page in
  char* from = buf.data() + first - 100;
  const std::size_t bytes = 3 * page + 300;
  std::fill(from, from + bytes, 0);
  release_zero_pages(from, bytes);
  unsigned char resident[3] = {1, 1, 1};
  ASSERT_EQ(mincore(buf.data() + first, 3 * page, resident), 0);
  EXPECT_EQ(resident[0] | resident[1] | resident[2], 0);
  for (std::size_t i = 0; i < buf.size(); ++i) {
    const bool zeroed = buf.data() + i >= from && buf.data() + i < from + bytes;
    ASSERT_EQ(buf[i], zeroed ? 0 : 7) << "byte " << i;
  }
}

// A field sized by assign_zeros reads as zeros and holds no page until
// written, also when it held values before; a page written is of the normal
// size (the rest of the field stays unheld).
TEST(ReleaseZeroPages, AssignZerosHoldsNoPageUntilWritten) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t n = (8u << 20) / sizeof(float);  // 8 MB: whole huge pages inside
  std::vector<float> v(16, 3.0f);
  assign_zeros(v, n);
  ASSERT_EQ(v.size(), n);
  auto held = [&] {
    const auto base = reinterpret_cast<std::uintptr_t>(v.data());
    const std::size_t first = (page - base % page) % page;
    const std::size_t pages = (n * sizeof(float) - first) / page;
    std::vector<unsigned char> in(pages);
    EXPECT_EQ(mincore(reinterpret_cast<char*>(v.data()) + first, pages * page, in.data()), 0);
    return std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; });
  };
  EXPECT_EQ(held(), 0);
  v[n / 2] = 1.0f;
  EXPECT_EQ(held(), 1);
  EXPECT_EQ(std::count(v.begin(), v.end(), 0.0f), static_cast<long>(n) - 1);
}

}  // namespace
}  // namespace qf
