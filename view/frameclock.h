#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QLabel;

// Paces what is drawn to the screen: however often request() is called, tick() is emitted
// at most once per frame interval, and always once after the last request.
class FrameClock : public QObject
{
    Q_OBJECT

public:
    // interval: milliseconds between two ticks (at least 1).
    explicit FrameClock(int interval, QObject *parent = nullptr);

    // A tick at once if none came during the last interval, otherwise when the interval ends.
    void request();
    int interval() const { return frameInterval; }
    // The object whose timer events bring the ticks.
    const QObject *ticker() const { return &timer; }

    // The frame interval of a display of the given refresh rate (60 Hz when it is not known), and
    // never shorter than a frame at kMostFramesPerSecond.
    static int intervalForRate(double hertz);
    // A frame at n = 660 takes the window's thread 2-4 ms while the step that runs ahead waits to
    // be shown, so frames beyond this many a second cost more steps than they show.
    static constexpr double kMostFramesPerSecond = 40;

signals:
    void tick();

private:
    int frameInterval;
    QTimer timer;
    QElapsedTimer sinceTick;
};

// A label whose text is set at once but repainted only on the clock's ticks: a line of rich text
// takes about half a millisecond to lay out and draw.
class FrameLabel : public QObject
{
    Q_OBJECT

public:
    FrameLabel(QLabel *label, FrameClock *clock);

    // label->text() is text from now on; the screen shows it with the next tick.
    void setText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *label;
    FrameClock *clock;
    bool pending = false;
};
