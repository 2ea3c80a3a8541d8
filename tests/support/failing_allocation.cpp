/*
 * Replaces the program's global operator new and delete so that a test can make one chosen
 * allocation fail. A FailingAllocation object arms a counter for its own thread; each form of new
 * then passes through FailThisOne, which counts the call and reports whether it is the chosen one.
 * Count and Failed read that shared counter, so they must be called while the object lives, as its
 * destructor clears it.
 */
#include "support/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace drovik::test {
namespace {

// Holds plain values only, so using it inside operator new does not lead to another allocation.
struct Counter {
    bool armed = false;
    bool failed = false;
    std::size_t count = 0;
    std::size_t failAt = FailingAllocation::never;
};

// One per thread: allocations on other threads are neither counted nor failed. A second object on
// the same thread would restart the count.
thread_local Counter counter;

// True when this allocation is the one to fail.
bool FailThisOne()
{
    Counter& c = counter;
    if (!c.armed) {
        return false;
    }
    // Numbers start at 0, so failAt = 2 fails the third allocation. The count moves on even then,
    // so later ones succeed.
    const std::size_t number = c.count++;
    if (number == c.failAt) {
        c.failed = true;
        return true;
    }
    return false;
}

void* Allocate(std::size_t size)
{
    if (FailThisOne()) {
        return nullptr;
    }
    // malloc may return null for zero bytes, which the callers would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (FailThisOne()) {
        return nullptr;
    }
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc is given a multiple of the alignment: 20 bytes at 16 become 35 / 16 * 16 = 32.
    const std::size_t rounded = (size == 0 ? align : (size + align - 1) / align * align);
    return std::aligned_alloc(align, rounded);
}

} // namespace

FailingAllocation::FailingAllocation(std::size_t failAt)
{
    counter = Counter{true, false, 0, failAt};
}

FailingAllocation::~FailingAllocation()
{
    counter = Counter{};
}

std::size_t FailingAllocation::Count() const
{
    return counter.count;
}

bool FailingAllocation::Failed() const
{
    return counter.failed;
}

} // namespace drovik::test

using drovik::test::Allocate;
using drovik::test::AllocateAligned;

void* operator new(std::size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* operator new[](std::size_t size)
{
    // Forwards to the single form, so an array is counted once.
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    void* p = AllocateAligned(size, alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

// All forms can use free, since both malloc and aligned_alloc memory is released by it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
