#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <variant>
#include <vector>
#include <windows.h>

namespace brenvik {

// The handles a child may inherit. Without this list it would inherit every inheritable
// handle of this process, the pipe ends of runs started at the same moment among them,
// and those runs would then wait for this child too.
class InheritedHandles {
public:
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    ~InheritedHandles() {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }

    static std::variant<std::unique_ptr<InheritedHandles>, DWORD>
    make(std::vector<HANDLE> handles) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::unique_ptr<InheritedHandles> inherited(new InheritedHandles(std::move(handles), size));
        const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(inherited->storage_.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            return GetLastError();
        }
        inherited->list_ = list;
        if (!UpdateProcThreadAttribute(
                list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited->handles_.data(),
                sizeof(HANDLE) * inherited->handles_.size(), nullptr, nullptr)) {
            return GetLastError();
        }
        return inherited;
    }

    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    InheritedHandles(std::vector<HANDLE> handles, SIZE_T size)
        : handles_(std::move(handles)), storage_(std::make_unique<std::byte[]>(size)) {}

    std::vector<HANDLE> handles_; // the list points here until the child is created
    std::unique_ptr<std::byte[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

} // namespace brenvik
