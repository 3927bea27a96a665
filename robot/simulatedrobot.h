#pragma once

#include <QByteArray>

class QIODevice;

namespace veltrane {

// A stand-in for the mobile robot: it carries out the one-byte commands on a grid of
// cells as the real robot does, "0" stop, "1" quarter turn left, "2" quarter turn right,
// "3" one cell ahead, and keeps its pose. It knows nothing of the lattice.
class SimulatedRobot
{
public:
    struct Pose
    {
        int row = 0;
        int column = 0;
        int heading = 1;
        bool operator==(const Pose &o) const { return row == o.row && column == o.column && heading == o.heading; }
        bool operator!=(const Pose &o) const { return !(*this == o); }
    };

    SimulatedRobot() = default;
    explicit SimulatedRobot(Pose start) : current(start) {}

    // Puts the robot down at pose; counters are kept.
    void place(Pose pose) { current = pose; }

    // Carries out one byte; a byte that is no command changes nothing and returns false.
    bool consume(char byte);
    // Carries out every byte in order; returns how many were no command.
    int consume(const QByteArray &bytes);
    // Reads everything device has ready and carries it out; returns how many bytes were no command.
    int consumeAvailable(QIODevice &device);

    Pose pose() const { return current; }
    // Whether the last command was the stop command.
    bool isStopped() const { return stopped; }
    int stopCount() const { return stops; }
    int rejectedCount() const { return rejected; }
    // Every byte consumed so far, commands or not.
    const QByteArray &received() const { return log; }

private:
    Pose current;
    bool stopped = false;
    int stops = 0;
    int rejected = 0;
    QByteArray log;
};

} // namespace veltrane
