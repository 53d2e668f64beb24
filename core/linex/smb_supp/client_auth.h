// Client authentication: a provider makes handlers, and a handler hands its packed credentials
// out once.
#pragma once

#include <cstdint>
#include <memory>

class ClientAuthHandler {
public:
    virtual uint32_t GetCredentialsLength() const = 0;
    // Copies the credentials to `destination` and sets `*capacity` to their length: 0. Kinds 32
    // and 64 carry none and answer 0 with nothing written. No credentials (none made, or handed
    // out before) or a capacity below their length: 2, nothing written, the credentials kept.
    // The two leading arguments are not used.
    virtual int32_t TakeCredentials(const void* reserved, const void* reserved_too,
                                    void* destination, uint32_t* capacity) = 0;
    // Clears the credentials before it frees them.
    virtual ~ClientAuthHandler() = default;
};

class ClientAuthProvider {
public:
    virtual ~ClientAuthProvider() = default;
    // A value that the callers read; the default provider answers 64.
    virtual uint32_t Query() const = 0;
    // A handler of authentication kind `kind`. Kind 0 packs the user name and the password, each
    // with its terminating zero, as UTF-16 code units (null counts as empty); other kinds carry
    // no credentials. The second argument is not used.
    virtual std::unique_ptr<ClientAuthHandler> CreateHandler(int32_t kind, const void* reserved,
                                                             const char16_t* user,
                                                             const char16_t* password) = 0;
};

// The process-wide default provider, which exists from start-up to exit.
ClientAuthProvider& GetDefaultClientAuthProvider();
