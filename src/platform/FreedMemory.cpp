/*
 * Hands the free pages of every allocator arena back to the system through glibc's malloc_trim.
 */
#include "platform/FreedMemory.h"

#include <malloc.h>

namespace vorlith::freedMemory {

void giveBack()
{
    malloc_trim(0);
}

} // namespace vorlith::freedMemory
