#include "process/process_start_win32.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace brenvik {

namespace {

// The attribute list of one start: the handles the child may inherit and, where there is
// one, the job it starts in.
class StartAttributes {
public:
    StartAttributes(std::vector<HANDLE> handles, HANDLE job)
        : handles_(std::move(handles)), job_(job) {}
    StartAttributes(const StartAttributes&) = delete;
    StartAttributes& operator=(const StartAttributes&) = delete;
    ~StartAttributes() {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }

    // The list, or the system's error code.
    std::variant<LPPROC_THREAD_ATTRIBUTE_LIST, DWORD> make() {
        const DWORD count = job_ != nullptr ? 2 : 1;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        storage_ = std::make_unique<std::byte[]>(size);
        const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!InitializeProcThreadAttributeList(list, count, 0, &size)) {
            return GetLastError();
        }
        list_ = list;
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       sizeof(HANDLE) * handles_.size(), nullptr, nullptr)) {
            return GetLastError();
        }
        if (job_ != nullptr &&
            !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_,
                                       sizeof(HANDLE), nullptr, nullptr)) {
            return GetLastError();
        }
        return list;
    }

private:
    // The list points at these until the child is created.
    std::vector<HANDLE> handles_;
    HANDLE job_;
    std::unique_ptr<std::byte[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::variant<UniqueHandle, DWORD> create_process(const std::wstring& program, std::wstring& line,
                                                 const StandardHandles& standard,
                                                 const std::vector<HANDLE>& inherited, HANDLE job) {
    StartAttributes attributes(inherited, job);
    const std::variant<LPPROC_THREAD_ATTRIBUTE_LIST, DWORD> list = attributes.make();
    if (const DWORD* error = std::get_if<DWORD>(&list)) {
        return *error;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    // The output reader is a program of the GUI subsystem that shows no window, for which
    // Windows would otherwise show the busy cursor for a few seconds after each start.
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK;
    startup.StartupInfo.hStdInput = standard.input;
    startup.StartupInfo.hStdOutput = standard.output;
    startup.StartupInfo.hStdError = standard.error;
    startup.lpAttributeList = std::get<LPPROC_THREAD_ATTRIBUTE_LIST>(list);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
        return GetLastError();
    }
    CloseHandle(started.hThread);
    return UniqueHandle(started.hProcess);
}

} // namespace

std::variant<StartedProcess, DWORD> start_process(const std::wstring& program, std::wstring& line,
                                                  const StandardHandles& standard,
                                                  std::vector<HANDLE> inherited, HANDLE job) {
    for (const HANDLE handle : {standard.error, standard.output, standard.input}) {
        if (handle != nullptr) {
            inherited.insert(inherited.begin(), handle);
        }
    }
    // The job is joined as the process is made, before it runs, rather than by starting it
    // suspended and joining it afterwards: a program ended between the two would leave the
    // tool suspended for good.
    if (job != nullptr) {
        // Windows may change the line in place, and a second start needs it as it was.
        std::wstring first_line = line;
        std::variant<UniqueHandle, DWORD> in_job =
            create_process(program, first_line, standard, inherited, job);
        if (auto* process = std::get_if<UniqueHandle>(&in_job)) {
            return StartedProcess{std::move(*process), true};
        }
    }
    // A job that refuses the process (where this program runs inside a job that it cannot
    // nest in) fails CreateProcessW with a code that the program's own file may cause as well
    // (access denied), so any failed start in a job is tried once more outside it; a program
    // that cannot start at all then fails with its own code.
    std::variant<UniqueHandle, DWORD> outside =
        create_process(program, line, standard, inherited, nullptr);
    if (const DWORD* error = std::get_if<DWORD>(&outside)) {
        return *error;
    }
    return StartedProcess{std::get<UniqueHandle>(std::move(outside)), false};
}

} // namespace brenvik
