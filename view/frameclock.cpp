#include "frameclock.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

FrameClock::FrameClock(int interval, QObject *parent)
    : QObject(parent)
    , frameInterval(qMax(1, interval))
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] {
        sinceTick.start();
        emit tick();
    });
}

void FrameClock::request()
{
    if (timer.isActive())
        return;
    const qint64 wait = sinceTick.isValid() ? frameInterval - sinceTick.elapsed() : 0;
    timer.start(int(qBound<qint64>(0, wait, frameInterval)));
}

int FrameClock::intervalForRate(double hertz)
{
    if (!(hertz >= 1 && hertz <= 1000))
        hertz = 60;
    return int(std::floor(1000.0 / std::min(hertz, kMostFramesPerSecond)));
}

FrameLabel::FrameLabel(QLabel *l, FrameClock *c)
    : QObject(l)
    , label(l)
    , clock(c)
{
    label->installEventFilter(this);
    connect(clock, &FrameClock::tick, this, [this] {
        if (!pending)
            return;
        pending = false;
        label->update();
    });
}

void FrameLabel::setText(const QString &text)
{
    if (label->text() == text)
        return;
    // The label asks for its own repaint on every new text; held back here, the repaint comes
    // with the next tick, so a text set a thousand times a second is drawn at most once a frame.
    const bool held = label->testAttribute(Qt::WA_UpdatesDisabled);
    label->setAttribute(Qt::WA_UpdatesDisabled, true);
    label->setText(text);
    label->setAttribute(Qt::WA_UpdatesDisabled, held);
    if (held)
        return;
    pending = true;
    clock->request();
}

bool FrameLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != label || event->type() != QEvent::Paint || label->testAttribute(Qt::WA_UpdatesDisabled))
        return false;
    // A label lays a new text out when it draws it, and asks for one more repaint as it does:
    // with a new text at every step, each of those repaints would draw the next step's text in
    // turn. The paint being drawn already shows the text laid out, so that request is dropped.
    label->setAttribute(Qt::WA_UpdatesDisabled, true);
    const bool done = static_cast<QObject *>(label)->event(event);
    label->setAttribute(Qt::WA_UpdatesDisabled, false);
    return done;
}
