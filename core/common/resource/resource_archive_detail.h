// Test-only seam of the resource archive: an archive the test made in place of the program's.
#pragma once

#include "core/include/file/dir.h"

namespace Common::detail {

// Makes `archive` (owned from now on; null: the program's own again) the process-wide archive
// and closes the one before. Texts already read from the previous archive (a loaded catalog,
// "resource.xml") stay.
void SetResourceDirForTesting(si_dir* archive);

}  // namespace Common::detail
