// Memory allocation for the game's own code: thin layers over the system
// allocator with optional tracking. With QZ_CHECK_ALLOC above 0 every live
// block is recorded, frees of unrecorded pointers are caught, freed blocks
// are wiped and the live blocks are listed at exit. Main thread only.
#pragma once

#include <cstddef>

// ---------------------------------------------------------------- blocks

// A new block of size bytes, or null when memory runs out.
void *mem_alloc(size_t size);
// A zero-filled block of count x size bytes, or null (also when the product
// does not fit a size_t).
void *mem_calloc(size_t count, size_t size);
// The block resized to size bytes (a new block for null), or null with the
// old block still live and owned by the caller.
void *mem_realloc(void *block, size_t size);
// Frees the block; null does nothing. While tracking, a pointer that was
// never recorded is reported ("Allocation not found for %p!") and kept.
void mem_free(void *block);
// A new block; never null: running out ends the program through
// fatal_out_of_memory.
void *mem_alloc_or_die(size_t size);
// Closes audio and the game window, shows "Out of virtual memory" and ends
// the process with status 1.
[[noreturn]] void fatal_out_of_memory();
// The orderly way out of a fault the game cannot go on from: closes audio
// and the game window, shows text in an "Error" box (also on standard
// error) and ends the process with status 1.
[[noreturn]] void fatal_exit(const char *text);

// ---------------------------------------------------------------- sizes

// 1 with *out = a x b, or 0 when the product does not fit a size_t. Every
// size computed from counts goes through this before it sizes a block.
int mem_size_mul(size_t a, size_t b, size_t *out);
// 1 with *out = a + b, or 0 on overflow.
int mem_size_add(size_t a, size_t b, size_t *out);

// ---------------------------------------------------------------- tracking

// Prints every recorded block, oldest first, as "%p:%d\n" (pointer, serial
// number) on standard error. Called once at shutdown.
void mem_report_leaks();
// 1 while blocks are being recorded (decides the switch on first use).
int mem_tracking();
// Number of blocks recorded now.
int mem_tracked_count();
