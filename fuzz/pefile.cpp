// Any bytes as an orv_api.dll, or a library it imports, beside the program.

#include "pefile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const PeFile file(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (file.isImage()) {
        file.isLibrary();
        file.machine();
        file.imports();
    }
    return 0;
}
