#ifndef SYSTEMREASON_H
#define SYSTEMREASON_H

#include <QString>

// The system's text for an error number (errno, or Windows' error code),
// without the full stop Windows ends it with: the line has one of its own.
QString systemReason(int error);

#endif // SYSTEMREASON_H
