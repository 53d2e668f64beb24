// The mark that a postponed run is pending: an exclusive flock of the file "<name><number>" in
// the "postpone_runs" folder of "waitdata" (the scheduler uses "pending" and a product number).
// Its holder keeps it while the run waits; any other process then finds it busy. Copies share
// one lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class flockhelper;

class PostponeRunLock {
public:
    PostponeRunLock(const std::string& name, uint32_t number);

    // Takes the lock, waiting for another holder to let go; a failure leaves it untaken.
    void Lock();
    // Whether another process holds the lock (a lock taken for the test is released at once;
    // this object's own lock stays).
    bool IsBusy();

private:
    std::shared_ptr<flockhelper> lock_;
};
