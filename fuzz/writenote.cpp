// Any bytes as the note of an unfinished write.

#include "writenote.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WriteNote::parse(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
