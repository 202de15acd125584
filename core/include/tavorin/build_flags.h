// How this build was compiled, for the code that must allow for it: the
// converter's sandbox and the tests that run the converter.
#pragma once

namespace tavorin {

// Built with AddressSanitizer, whose runtime reserves terabytes of address
// space and makes the code four to five times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace tavorin
