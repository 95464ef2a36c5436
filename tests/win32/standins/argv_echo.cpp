// Writes each element of its argument vector, as the C runtime split it, to standard
// output in UTF-8, each followed by a NUL byte.
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    std::string echoed;
    for (int i = 0; i < argc; ++i) {
        // With a length of -1 the conversion includes the terminating NUL.
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        const std::size_t offset = echoed.size();
        echoed.resize(offset + static_cast<std::size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, echoed.data() + offset, length, nullptr,
                            nullptr);
    }
    DWORD written = 0;
    const bool ok = WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), echoed.data(),
                              static_cast<DWORD>(echoed.size()), &written, nullptr);
    return ok && written == echoed.size() ? 0 : 1;
}
