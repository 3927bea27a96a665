/*
 * Sends command bytes one at a time to a writable device, in string order.
 */
#include "commandlink.h"

#include <QIODevice>

namespace veltrane {

void sendCommands(QIODevice *device, const char *commands)
{
    if (!device || !device->isWritable())
        return;
    for (const char *c = commands; *c; ++c)
        device->write(c, 1);
}

} // namespace veltrane
