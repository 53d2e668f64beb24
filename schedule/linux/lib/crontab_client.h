// A client of a numbered scheduler server (crontab_server.h): it tells whether the server runs,
// and can wait until it does, listening on a FIFO of its own in the server's folder.
#pragma once

#include <cstdint>
#include <string>

#include "core/common/noncopyable.h"

class crontab_client : private Common::NonCopyable {
public:
    explicit crontab_client(int32_t number);
    virtual ~crontab_client();

    // True once the server runs. Without `wait` it only looks; with it, it waits on its FIFO
    // until a start of the server wakes it, without a time limit, and removes the FIFO at the
    // end. False when the server does not run and `wait` is not set, or the FIFO cannot be made
    // or opened.
    virtual bool Start(bool wait);
    // Does nothing: true.
    virtual bool Stop();
    // Whether some process holds the server's shared lock; a lock file that cannot be used
    // counts as no server.
    virtual bool CheckServer();
    virtual int32_t GetNo();

    // Makes this process's FIFO for the server (mode 0660 less the umask) unless one is there,
    // replacing whatever else holds its name: 0 or -1.
    int CreateClientFifo(std::string& path);

private:
    int32_t number_;
};
