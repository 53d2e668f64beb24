/*
 * Packs a user name and password into one heap buffer and hands it out a single time. The provider
 * makes a handler, whose constructor fills the buffer; TakeCredentials copies it to the caller and
 * wipes it, and the destructor wipes what was not taken.
 */
#include "core/linex/smb_supp/client_auth.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t kPackedCredentials = 0;
constexpr int32_t kNoCredentialsKinds[] = {32, 64};
constexpr int32_t kTaken = 0;
constexpr int32_t kNoCredentials = 2;

class DefClientAuthHandler : public ClientAuthHandler {
public:
    DefClientAuthHandler(int32_t kind, const char16_t* user, const char16_t* password)
        : kind_(kind) {
        // The buffer stays null and the length 0, which TakeCredentials and Discard rely on.
        if (kind != kPackedCredentials) return;
        // Copied straight into the buffer: no other copy of the secret is left behind.
        const size_t user_units = UnitsWithZero(user), password_units = UnitsWithZero(password);
        // The trailing () zeroes the buffer, so a null text leaves just its terminator. User "ab"
        // with a null password takes 3 + 1 units, a length of 8 bytes.
        buffer_ = new char16_t[user_units + password_units]();
        if (user) std::memcpy(buffer_, user, user_units * sizeof(char16_t));
        if (password)
            std::memcpy(buffer_ + user_units, password, password_units * sizeof(char16_t));
        length_ = static_cast<uint32_t>((user_units + password_units) * sizeof(char16_t));
    }
    ~DefClientAuthHandler() override { Discard(); }
    DefClientAuthHandler(const DefClientAuthHandler&) = delete;
    DefClientAuthHandler& operator=(const DefClientAuthHandler&) = delete;

    uint32_t GetCredentialsLength() const override { return length_; }

    int32_t TakeCredentials(const void*, const void*, void* destination,
                            uint32_t* capacity) override {
        // Tested before the buffer, which is null for these kinds as well; another kind without
        // credentials falls through to kNoCredentials.
        for (const int32_t kind : kNoCredentialsKinds) {
            if (kind_ == kind) return kTaken;
        }
        if (buffer_ == nullptr || *capacity < length_) return kNoCredentials;
        std::memcpy(destination, buffer_, length_);
        *capacity = length_;
        // From here a second call finds no buffer and answers kNoCredentials, while length_ keeps
        // its value.
        Discard();
        return kTaken;
    }

private:
    static size_t UnitsWithZero(const char16_t* text) {
        return (text ? std::char_traits<char16_t>::length(text) : 0) + 1;
    }

    // Cleared in a way that the compiler cannot leave out.
    void Discard() {
        // Lets the destructor run after the credentials were taken, when there is nothing left to
        // wipe.
        if (buffer_ == nullptr) return;
        explicit_bzero(buffer_, length_);
        delete[] buffer_;
        buffer_ = nullptr;
    }

    char16_t* buffer_ = nullptr;
    uint32_t length_ = 0;
    int32_t kind_;
};

class DefClientAuthProvider : public ClientAuthProvider {
public:
    uint32_t Query() const override { return 64; }
    std::unique_ptr<ClientAuthHandler> CreateHandler(int32_t kind, const void*,
                                                     const char16_t* user,
                                                     const char16_t* password) override {
        return std::make_unique<DefClientAuthHandler>(kind, user, password);
    }
};

DefClientAuthProvider g_default_provider;

}  // namespace

ClientAuthProvider& GetDefaultClientAuthProvider() { return g_default_provider; }
