/*
 * Plays the robot's side of the command link: bytes from a device or an array all pass through the
 * one-byte consume, which keeps pose, log and counters in step.
 */
#include "simulatedrobot.h"

#include "states.h"
#include "walk.h"

#include <QIODevice>

namespace veltrane {

bool SimulatedRobot::consume(char byte)
{
    // Logged before decoding, so rejected bytes appear in received() too.
    log.append(byte);
    switch (byte) {
    case command::Stop:
        stopped = true;
        ++stops;
        return true;
    case command::Left:
        current.heading = turnLeft(current.heading);
        break;
    case command::Right:
        current.heading = turnRight(current.heading);
        break;
    case command::Forward:
        current.row += rowStep(current.heading);
        current.column += columnStep(current.heading);
        break;
    default:
        // Returning here leaves stopped alone: an unknown byte after a stop still reads as
        // stopped.
        ++rejected;
        return false;
    }
    stopped = false;
    return true;
}

int SimulatedRobot::consume(const QByteArray &bytes)
{
    int bad = 0;
    for (char b : bytes)
        bad += consume(b) ? 0 : 1;
    return bad;
}

int SimulatedRobot::consumeAvailable(QIODevice &device)
{
    return consume(device.readAll());
}

} // namespace veltrane
