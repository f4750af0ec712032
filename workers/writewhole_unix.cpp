/*
 * Pushes a buffer through write() until every byte is taken, resuming after short writes.
 */
#include "writewhole_unix.h"

#include <cerrno>
#include <unistd.h>

int writeWhole(int fd, const QByteArray &bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is retried from done rather than reported.
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0)
            done += n;
    }
    return 0;
}
