// The process-wide text obscurer with its thread-local key, made at start-up and kept until
// exit.
#include <memory>

#include "core/common/unix/tls.h"
#include "enterprise/serialize/blowfish_obscurer.h"
#include "enterprise/serialize/obscurer_instance_detail.h"

namespace Serialization {

namespace {

// Owns the obscurer, made with the default key and vector, and the thread-local key as one object,
// so that both appear and go together.
class ObscurerInstance {
public:
    ObscurerInstance()
        : obscurer_(CreateBlowfishObscurer()), key_(Common::Tls::CreateTlsKey(nullptr)) {}
    ~ObscurerInstance() {
        // Members are destroyed only after this body, so without the reset the key would be
        // deleted before the obscurer.
        obscurer_.reset();
        Common::Tls::DeleteTlsKey(key_);
    }
    ObscurerInstance(const ObscurerInstance&) = delete;
    ObscurerInstance& operator=(const ObscurerInstance&) = delete;

    const Obscurer* GetObscurer() const { return obscurer_.get(); }
    Common::Tls::Key GetKey() const { return key_; }

private:
    std::unique_ptr<Obscurer> obscurer_;
    Common::Tls::Key key_;
};

// Built during static initialisation; static initialisers of other files must not count on it
// being ready.
const ObscurerInstance g_instance;

}  // namespace

namespace detail {

const Obscurer* GetProcessObscurer() { return g_instance.GetObscurer(); }
Common::Tls::Key GetProcessObscurerKey() { return g_instance.GetKey(); }

}  // namespace detail

}  // namespace Serialization
