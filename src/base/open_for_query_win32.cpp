#include "base/open_for_query_win32.h"

#include "base/wide_text.h"

#include <windows.h>

namespace brenvik {

UniqueHandle open_for_query(const std::string& path) {
    const std::optional<std::wstring> wide = wide_from_wtf8(path);
    if (!wide || wide->empty()) {
        return UniqueHandle();
    }
    return UniqueHandle(CreateFileW(wide->c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

} // namespace brenvik
