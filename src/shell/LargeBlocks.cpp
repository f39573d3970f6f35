#include "LargeBlocks.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // Called first thing in main, before any other thread exists.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024); // NOLINT(concurrency-mt-unsafe)
#endif
}
