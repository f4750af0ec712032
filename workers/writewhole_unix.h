#ifndef WRITEWHOLE_UNIX_H
#define WRITEWHOLE_UNIX_H

#include <QByteArray>

// Writes all of bytes to fd, however the system splits the write. Returns
// 0 when done, otherwise the system's error number.
int writeWhole(int fd, const QByteArray &bytes);

#endif // WRITEWHOLE_UNIX_H
