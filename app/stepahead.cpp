/*
 * Runs one automaton step on a second thread while the window draws the previous one. The phase
 * passes from idle to requested in launch, to done on the stepping thread, and back to idle in
 * take; the destructor sets quit. Between launch and take the automaton belongs to the stepping
 * thread. An application-wide event filter therefore finishes and shows the pending step before an
 * event that might touch the lattice is delivered.
 */
#include "stepahead.h"

#include "automaton.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace {

// How long the stepping thread polls for the next request before it sleeps: longer than the
// window takes to draw a frame at n = 660 (3-4 ms with a replot of the plot), or the step's
// threads go to sleep at every frame and the steps after it wait for them to wake.
constexpr auto kPollTime = std::chrono::milliseconds(5);

} // namespace

StepAhead::StepAhead(veltrane::Automaton &stepped, std::function<void()> present, QObject *parent)
    : QObject(parent)
    , automaton(stepped)
    , show(std::move(present))
    , stepper([this] { stepOnRequest(); })
{
    QCoreApplication::instance()->installEventFilter(this);
}

// The filter goes first, so no event can present a step during teardown. take() then waits out a
// running step without showing it. Were quit stored while a step still ran, the thread would
// overwrite it with done, go to sleep, and join() would never return.
StepAhead::~StepAhead()
{
    QCoreApplication::instance()->removeEventFilter(this);
    take();
    {
        const std::lock_guard<std::mutex> hold(sleepLock);
        phase.store(kQuit);
    }
    wake.notify_one();
    stepper.join();
}

bool StepAhead::called() const
{
    const int p = phase.load(std::memory_order_acquire);
    return p == kRequested || p == kQuit;
}

void StepAhead::stepOnRequest()
{
    for (;;) {
        const auto pollEnd = std::chrono::steady_clock::now() + kPollTime;
        veltrane::Automaton::holdThreads(steppedOn, [this] { return called(); }, pollEnd);
        int now = phase.load(std::memory_order_acquire);
        // Still no request after the polling time, so the thread sleeps until called() holds.
        if (now == kIdle || now == kDone) {
            std::unique_lock<std::mutex> hold(sleepLock);
            wake.wait(hold, [this] { return called(); });
            now = phase.load(std::memory_order_acquire);
        }
        if (now == kQuit)
            return;
        automaton.step(requestedFlag);
        steppedOn = automaton.threads();
        // The release store pairs with the acquire load in take(), making the stepped lattice
        // visible to the thread that takes it.
        phase.store(kDone, std::memory_order_release);
    }
}

void StepAhead::launch(int behaviourFlag)
{
    if (launched)
        return;
    requestedFlag = behaviourFlag;
    {
        // Storing under the lock keeps the wake-up from falling between the sleeper's check and
        // its wait, where it would be lost.
        const std::lock_guard<std::mutex> hold(sleepLock);
        phase.store(kRequested, std::memory_order_release);
    }
    wake.notify_one();
    launched = true;
}

bool StepAhead::take()
{
    if (!launched)
        return false;
    launched = false;
    while (phase.load(std::memory_order_acquire) != kDone)
        std::this_thread::yield();
    // Relaxed is enough: the stepping thread treats idle and done alike, and no data travels with
    // this store.
    phase.store(kIdle, std::memory_order_relaxed);
    return true;
}

void StepAhead::finish()
{
    // take() has already cleared launched, so an event handled during show() does not present the
    // step twice.
    if (take())
        show();
}

bool StepAhead::eventFilter(QObject *watched, QEvent *event)
{
    if (launched && mayAct(watched, event->type()))
        finish();
    return false;
}

bool StepAhead::mayAct(const QObject *receiver, QEvent::Type type) const
{
    switch (type) {
    case QEvent::Timer:
        // Timers listed in passing may fire while the step runs; the others wait for it.
        return std::find(passing.begin(), passing.end(), receiver) == passing.end();
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Close:
    case QEvent::Quit:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::LayoutRequest:
    case QEvent::MetaCall:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::DeferredDelete:
        return true;
    default:
        // Custom events count as able to act, while the remaining built-in ones, such as Paint,
        // pass, which lets the window draw during the step.
        return type >= QEvent::User;
    }
}
