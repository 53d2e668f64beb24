#include "core/common/intern_string.h"

#include <set>
#include <string>

#include "core/common/unix/mutex.h"
#include "core/common/unix/scoped_lock.h"

namespace Common {

namespace {

struct InternedTexts {
    Mutex mutex;
    std::set<std::string> texts;  // nodes never move, so c_str() stays valid
};

// Function-local: a static initialiser anywhere may deserialize an error.
InternedTexts& GetInternedTexts() {
    static InternedTexts interned;
    return interned;
}

}  // namespace

const char* InternString(const char* text) {
    InternedTexts& interned = GetInternedTexts();
    ScopedLock<Mutex> lock(interned.mutex);
    return interned.texts.insert(text).first->c_str();
}

}  // namespace Common
