#pragma once

// Hints for the memory system, in one place so that the model's code names no compiler
// builtin. A hint asks for the cache line holding address to be fetched while other work
// goes on; it changes nothing else, and an address that is never read costs only the fetch.

// The line will soon be read.
inline void Prefetch(const void* address)
{
    __builtin_prefetch(address);
}

// The line will soon be written.
inline void PrefetchForWrite(const void* address)
{
    __builtin_prefetch(address, 1);
}

// The line will be written once and is not worth keeping in the caches afterwards.
inline void PrefetchForWriteOnce(const void* address)
{
    __builtin_prefetch(address, 1, 0);
}
