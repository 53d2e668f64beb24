#include "core/common/registry/file_item.h"

#include "core/common/safe_assert.h"
#include "core/include/file/file.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/file_item";

}  // namespace

FileItem::FileItem(const std::u16string& name, std::unique_ptr<FileAccessor> accessor,
                   XmlDocument loaded)
    : name_(name),
      accessor_(std::move(accessor)),
      documents_(std::move(loaded), name),
      root_(&documents_.Current(), &documents_) {
    if (documents_.Current().GetAttribute(kRegistryNameAttribute, std::u16string()) != name_)
        SafeAssert("CurrentXmlData->getString(ATTR_NAME, String()) == name", kSource, 27);
}

Error FileItem::Load(const std::u16string& name, std::unique_ptr<FileAccessor> accessor,
                     std::unique_ptr<Item>& out) {
    XmlDocument loaded;
    {
        // Closing the file releases its shared lock: no lock is held between load and save.
        std::unique_ptr<ri_file> file;
        Error error = accessor->OpenForRead(file);
        if (!error.Failed()) error = ReadRegistryDocument(*file, loaded);
        if (error.Failed() && error.GetCode() != kFileErrorNotFound) return error;
    }
    out.reset(new FileItem(name, std::move(accessor), std::move(loaded)));
    return Error();
}

}  // namespace Common::Registry
