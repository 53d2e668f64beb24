/*
 * Copies one file out of the resource archive into the installation directory and keeps the result
 * only when all of it was read and written.
 */
#include "linux_install/engine/custom_file_resource.h"

#include "core/common/resource/resource_file.h"
#include "core/file/utils.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/custom_file_detail.h"
#include "linux_install/engine/package.h"

namespace {

constexpr uint64_t kCopyChunk = 4096;

}  // namespace

// The base class holds the archive's name, and this override gives the name on disk. Install
// therefore asks CustomFile::GetName() for the source, while the inherited Remove and ToXml see
// the copy's name.
std::u16string CustomFileResource::GetName() const {
    return installed_name_.empty() ? CustomFile::GetName() : installed_name_;
}

void CustomFileResource::Install() {
    CustomFile::Install();
    const std::u16string resource = CustomFile::GetName();
    const std::unique_ptr<si_file> source(
        Common::OpenResourceFile(ConvertToConsole(FromUtf16(resource)).get()));
    if (!source) ThrowCustomFileError("Data file %s not found", resource);
    const std::unique_ptr<rio_dir> dir = OpenCustomFileDir(GetDir());
    if (!dir) ThrowCustomFileError("Cannot open dir: %s", GetDir());
    const std::u16string name = GetName();
    std::unique_ptr<rio_file> copy(dir->Create(name.c_str(), true, nullptr));
    if (!copy) ThrowCustomFileError("Cannot create output file: %s", resource);

    // A resource that fails to read would otherwise leave a cut copy that passes for whole.
    bool whole = !SimpleCopyFile(source.get(), copy.get(), kCopyChunk).Failed();
    // Flushing before the error check lets a write that fails only now count as a failed copy.
    if (whole) copy->Flush();
    whole = whole && !copy->error.Failed();
    // The file object is destroyed before its name is removed from the directory.
    copy.reset();
    if (!whole) {
        dir->Remove(name.c_str());
        ThrowCustomFileError("Cannot write output file: %s", resource);
    }
}
