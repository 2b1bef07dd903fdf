#pragma once

// How the C library's malloc spreads the program's memory over arenas.
namespace MallocArenas {

// Makes every thread allocate from one shared arena. By default each thread
// that allocates gets an arena of its own and keeps what it freed there:
// picture decoding and encoding on pool threads left about a hundred MiB
// resident for good. Call first thing in main, before any thread starts.
void shareOne();

} // namespace MallocArenas
