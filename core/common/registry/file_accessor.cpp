#include "core/common/registry/file_accessor.h"

#include "core/include/file/dir.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/file_accessor";
constexpr uint64_t kLockOffset = 0;
constexpr uint64_t kLockLength = 1;

class CommonFileAccessor : public FileAccessor {
public:
    CommonFileAccessor(std::unique_ptr<rio_dir> dir, std::u16string file_name)
        : dir_(std::move(dir)), file_name_(std::move(file_name)) {}

    Error OpenForRead(std::unique_ptr<ri_file>& file) override {
        std::unique_ptr<ri_file> opened(dir_->OpenI(file_name_.c_str(), true));
        if (opened == nullptr || dir_->error.Failed()) {
            Error error = dir_->TakeError();
            return error.Failed() ? error
                                  : MakeFileError(kFileErrorOpen,
                                                  COMMON_ERROR_SITE(kSource, "OpenForRead", 23));
        }
        opened->LockShared(kLockOffset, kLockLength, true);
        Error error = opened->TakeError();
        if (error.Failed() && error.GetCode() != kFileErrorNotSupported) return error;
        file = std::move(opened);
        return Error();
    }

private:
    std::unique_ptr<rio_dir> dir_;
    std::u16string file_name_;
};

}  // namespace

std::unique_ptr<FileAccessor> MakeFileAccessor(std::unique_ptr<rio_dir> dir,
                                               std::u16string file_name) {
    return std::make_unique<CommonFileAccessor>(std::move(dir), std::move(file_name));
}

}  // namespace Common::Registry
