#pragma once

namespace vorlith::freedMemory {

// The C library's allocator keeps the pages of freed blocks for later allocations, in one
// arena per thread that allocated. A capture (editors, composites, encoder bands on the pool's
// threads) frees tens of megabytes that the idle program would otherwise go on holding.
// Gives the free pages of every arena back to the system; a few milliseconds, for idle times.
void giveBack();

} // namespace vorlith::freedMemory
