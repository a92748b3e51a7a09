// The program's own allocation functions. The standard library's throw
// std::bad_alloc when memory runs out, which drags the whole exception
// runtime into the program (the unwinder, the terminate handler and its name
// demangler) for an exception that nothing catches: it would end the
// program. These end it the same way, with std::abort, and the forms that
// promise not to throw return null, as the library's do.

#include <cstdlib>
#include <new>

namespace {

void* Allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* AllocateOrAbort(std::size_t size) noexcept {
  void* memory = Allocate(size);
  if (!memory) std::abort();
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrAbort(size); }
void* operator new[](std::size_t size) { return AllocateOrAbort(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
