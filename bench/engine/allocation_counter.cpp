// The replaced global allocation functions live in their own file so that the
// compiler does not pair them with the standard ones inside the benchmark.
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local bool t_excluded = false;
thread_local long t_count = 0;

void* allocate(std::size_t size) {
  if (t_counting && !t_excluded) ++t_count;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace allocation_counter {

void start() {
  t_count = 0;
  t_counting = true;
}

long stop() {
  t_counting = false;
  return t_count;
}

void exclude(bool on) { t_excluded = on; }

}  // namespace allocation_counter

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
