// Test seams of the file-name converter.
#pragma once

namespace Common::detail {

// The ICU converter name used when the converter is first opened; null (the default) opens
// ICU's default converter. Must be called before the first conversion.
void SetFileNameConverterName(const char* name);

// True once the converter has been opened.
bool IsFileNameConverterOpen();

}  // namespace Common::detail
