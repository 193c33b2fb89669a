#pragma once
// Allocation from the memory library's default pool, the program's most
// called allocation pair. Exhaustion is the memory library's business
// (it throws std::bad_alloc); these never return null.
#include <cstddef>

void* MemPoolAllocDefault(size_t size);
// Null is accepted and ignored.
void MemPoolFreeDefault(void* block);
