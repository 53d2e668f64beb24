/*
 * Pairs a UTF-16 text with its conversion to the file-name encoding.
 */
#include "enterprise/common/child_process/string_pair.h"

#include "core/file/unix/file_name.h"

namespace ChildProcess {

StringPair MakeStringPair(const std::u16string& text) {
    return {text, Common::FileNameToSystem(text.c_str())};
}

}  // namespace ChildProcess
