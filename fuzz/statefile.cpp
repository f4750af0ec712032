// Any bytes as the simulated device's state file; what is read is written
// back and read again, as the next process to open the file would.

#include "statefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    orvsim::Shared shared;
    bool ours = false;
    if (!orvsim::fromStateFile(QByteArray(reinterpret_cast<const char *>(data), int(size)), &shared, &ours).isEmpty())
        return 0;
    orvsim::Shared again;
    if (!orvsim::fromStateFile(orvsim::toStateFile(shared), &again, &ours).isEmpty()
        || orvsim::toStateFile(again) != orvsim::toStateFile(shared))
        std::abort();
    return 0;
}
