#pragma once

// What the program was built for. Code that only differs in a value asks these; code that
// needs the platform's own calls lives in the *_posix.cpp and *_win32.cpp twins instead.
namespace brenvik {

#ifdef _WIN32
inline constexpr bool IS_WINDOWS = true;
#else
inline constexpr bool IS_WINDOWS = false;
#endif

#ifdef __APPLE__
inline constexpr bool IS_MACOS = true;
#else
inline constexpr bool IS_MACOS = false;
#endif

} // namespace brenvik
