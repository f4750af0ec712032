/*
 * Gives the system's text for an error number, with trailing full stops dropped.
 */
#include "systemreason.h"

QString systemReason(int error)
{
    QString reason = qt_error_string(error);
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}
