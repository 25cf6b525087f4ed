#include "support/counting_new.h"

#include <cstdlib>
#include <new>

namespace test_support {

bool counting_allocations = false;
long allocation_count = 0;

}  // namespace test_support

void* operator new(std::size_t size) {
  if (test_support::counting_allocations) ++test_support::allocation_count;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Kept out of line, so that the compiler does not see free() meet a
// pointer from operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
