// A numbered service that the scheduler's tasks provide: every process that runs a task
// registering server n holds a shared flock of the server's file for the run, so clients see
// the server as running while at least one such process does. Starting wakes the clients that
// wait for it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/common/noncopyable.h"

class flockhelper;

class crontab_server : private Common::NonCopyable {
public:
    explicit crontab_server(int32_t number);
    // Stops.
    virtual ~crontab_server();

    // Takes the server's shared lock, waiting for a client's short check to end, then tells the
    // waiting clients: false when the lock cannot be taken.
    virtual bool Start();
    // Releases the lock: true.
    virtual bool Stop();
    virtual int32_t GetNo();
    // Writes "Started\n" into the pipe of every waiting client, never waiting for one: a client
    // that has not opened its pipe yet, or does not read it, is passed over. Entries of clients
    // that have ended, and entries that are no FIFO, are removed. False when the server's
    // folder cannot be read.
    virtual bool NotifyClients();

private:
    int32_t number_;
    std::unique_ptr<flockhelper> lock_;
};
