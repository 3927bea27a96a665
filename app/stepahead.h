#pragma once

#include <QEvent>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrane {
class Automaton;
}

// Runs the automaton's next step on another thread while the window handles the events between
// two steps of a timer that is always due (slider at 0), so that drawing and stepping overlap.
// Every event that can run a handler of the application (input, timers other than those passed to
// pass(), queued calls, socket notices, deferred deletes, closes) first finishes the step: it is
// waited for and shown, as if the timer had fired just before that event. Painting and the frame
// clock read only the lattice's current states, which a step leaves alone until it is shown.
class StepAhead : public QObject
{
public:
    // show presents a finished step (commit, view, status line, plot); called on this thread.
    StepAhead(veltrane::Automaton &automaton, std::function<void()> show, QObject *parent = nullptr);
    // Waits for a running step (it is not shown) and ends the stepping thread.
    ~StepAhead() override;

    // Starts automaton.step(behaviourFlag) on the stepping thread; nothing when one was started already.
    void launch(int behaviourFlag);
    // Waits for a step started by launch, if any; true when there was one (the caller shows it).
    bool take();
    // A step started by launch is waited for and shown; nothing happens when there is none.
    void finish();
    // Timer events of receiver pass while a step runs (their handlers read nothing it writes).
    void pass(const QObject *receiver) { passing.push_back(receiver); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether an event of this type to receiver can run code that reads or changes the automaton.
    bool mayAct(const QObject *receiver, QEvent::Type type) const;

    void stepOnRequest();
    // Whether the stepping thread has a request or must end.
    bool called() const;

    veltrane::Automaton &automaton;
    std::function<void()> show;
    bool launched = false;
    std::vector<const QObject *> passing;

    // The stepping thread waits for a request, steps, and reports it done. It polls for a while
    // after each step, with the step's threads held (steppedOn of them), since steps at slider 0
    // follow each other within a fraction of a millisecond and waking sleeping threads costs
    // tens to hundreds of microseconds; then it sleeps.
    enum : int { kIdle, kRequested, kDone, kQuit };
    std::atomic<int> phase{kIdle};
    int requestedFlag = 0;
    int steppedOn = 1; // threads of the last step, read on the stepping thread only
    std::mutex sleepLock;
    std::condition_variable wake;
    std::thread stepper;
};
