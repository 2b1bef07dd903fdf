#include "MallocArenas.h"

#include <malloc.h>

namespace MallocArenas {

void shareOne()
{
    // Measured no slower at capturing (bench_clipboardstore): each thread's
    // own cache still takes most small blocks without the arena's lock.
    ::mallopt(M_ARENA_MAX, 1);
}

} // namespace MallocArenas
