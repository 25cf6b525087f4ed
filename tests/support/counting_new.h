// Counting the heap: a test binary that links the counting_new object
// library has its global operator new replaced by one that counts the
// allocations made while allocations_during runs. Only the binaries that
// ask for it get the replacement; the others keep the library's own.
#pragma once

namespace test_support {

extern bool counting_allocations;
extern long allocation_count;

// Allocations made while fn runs.
template <typename Fn>
long allocations_during(Fn fn) {
  allocation_count = 0;
  counting_allocations = true;
  fn();
  counting_allocations = false;
  return allocation_count;
}

}  // namespace test_support
