#include "core/common/registry/file_item.h"

#include <new>

#include "core/common/safe_assert.h"
#include "core/include/file/file.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/file_item";

}  // namespace

FileItem::FileItem(const std::u16string& name, std::unique_ptr<FileAccessor> accessor,
                   XmlDocument loaded, std::unique_ptr<LoadedFile> loaded_file,
                   std::shared_ptr<RegistrySaveStatus> saves)
    : name_(name),
      accessor_(std::move(accessor)),
      loaded_file_(std::move(loaded_file)),
      documents_(std::move(loaded), name, loaded_file_ == nullptr),
      root_(&documents_.Current(), &documents_),
      saves_(std::move(saves)) {
    if (documents_.Current().GetAttribute(kRegistryNameAttribute, std::u16string()) != name_)
        SafeAssert("CurrentXmlData->getString(ATTR_NAME, String()) == name", kSource, 27);
}

FileItem::~FileItem() {
    if (removed_ || !documents_.IsModified()) return;
    Error error;
    try {
        error = SaveRegistryFile(name_, *accessor_, documents_.Original(), documents_.Current(),
                                 loaded_file_.get());
    } catch (const std::bad_alloc&) {
        error = Error(GetOutOfMemoryErrorInfo());
    } catch (...) {
        error = MakeFileError(kFileErrorWrite, COMMON_ERROR_SITE(kSource, "~FileItem", 40));
    }
    if (error.Failed() && saves_ != nullptr) saves_->Report(error);
}

Error FileItem::Load(const std::u16string& name, std::unique_ptr<FileAccessor> accessor,
                     std::unique_ptr<Item>& out, std::shared_ptr<RegistrySaveStatus> saves) {
    // The document is read straight from the file under the shared lock: no copy of the file is
    // held beside the document being built. No lock is held between the load and the save; the
    // file itself is kept while it holds what was loaded.
    std::unique_ptr<ri_file> file;
    Error error = accessor->OpenForRead(file);
    if (error.GetCode() == kFileErrorNotFound) error = Error();
    if (error.Failed()) return error;
    XmlDocument loaded;
    std::unique_ptr<LoadedFile> loaded_file;
    if (file != nullptr) {
        error = ReadRegistryDocument(*file, loaded);
        if (error.Failed()) return error;
        if (loaded != nullptr) loaded_file = KeepLoadedFile(std::move(file));
    }
    out.reset(new FileItem(name, std::move(accessor), std::move(loaded), std::move(loaded_file),
                           std::move(saves)));
    return Error();
}

}  // namespace Common::Registry
