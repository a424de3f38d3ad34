/*
 * Turns a fresh random QUuid, lower-case by default, into braced upper-case text.
 */
#include "NewGuid.h"

#include <QUuid>

namespace sys {

QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

} // namespace sys
