#include "process/process_start_win32.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace brenvik {

namespace {

// The attribute list that names the handles a child may inherit.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    ~InheritedHandles() {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }

    // The list, or the system's error code.
    std::variant<LPPROC_THREAD_ATTRIBUTE_LIST, DWORD> make() {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<std::byte[]>(size);
        const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            return GetLastError();
        }
        list_ = list;
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       sizeof(HANDLE) * handles_.size(), nullptr, nullptr)) {
            return GetLastError();
        }
        return list;
    }

private:
    std::vector<HANDLE> handles_; // the list points here until the child is created
    std::unique_ptr<std::byte[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

} // namespace

std::variant<UniqueHandle, DWORD> start_process(const std::wstring& program, std::wstring& line,
                                                const StandardHandles& standard,
                                                std::vector<HANDLE> inherited, HANDLE job) {
    for (const HANDLE handle : {standard.error, standard.output, standard.input}) {
        if (handle != nullptr) {
            inherited.insert(inherited.begin(), handle);
        }
    }
    InheritedHandles handles(std::move(inherited));
    const std::variant<LPPROC_THREAD_ATTRIBUTE_LIST, DWORD> list = handles.make();
    if (const DWORD* error = std::get_if<DWORD>(&list)) {
        return *error;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard.input;
    startup.StartupInfo.hStdOutput = standard.output;
    startup.StartupInfo.hStdError = standard.error;
    startup.lpAttributeList = std::get<LPPROC_THREAD_ATTRIBUTE_LIST>(list);
    PROCESS_INFORMATION started{};
    const DWORD suspended = job != nullptr ? CREATE_SUSPENDED : 0;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | suspended, nullptr,
                        nullptr, &startup.StartupInfo, &started)) {
        return GetLastError();
    }
    const UniqueHandle thread(started.hThread);
    UniqueHandle process(started.hProcess);
    if (job != nullptr) {
        // Where the job cannot take it (inside a job that forbids nesting, before Windows 8)
        // the process runs outside it: ending the job then ends nothing, and the process
        // itself is still ended on its own.
        AssignProcessToJobObject(job, process.get());
        if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
            const DWORD error = GetLastError();
            TerminateProcess(process.get(), error);
            return error;
        }
    }
    return process;
}

} // namespace brenvik
