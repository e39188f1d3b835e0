// Finding the first of a few given bytes in a run of text, 16 or 32 bytes at a time where the
// processor allows: how the writers pass over what needs no escaping.
// Thread: any thread; pure functions.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PW_BYTE_SCAN_AVX2 1
#endif

namespace core {

/// Returns the number of bytes at the start of [p, p + n) that are none of `Bytes`, one byte at a time.
template <char... Bytes>
std::size_t prefix_without_bytewise(const char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && ((p[i] != Bytes) && ...)) ++i;
  return i;
}

/// prefix_without, 16 bytes at a time where SSE2 is there (every x86-64 processor).
template <char... Bytes>
std::size_t prefix_without_sse2(const char* p, std::size_t n, const char* readable) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i < n && p + i + 16 <= readable; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Bytes)))), ...);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(mask)));
  }
  if (i >= n) return n;
#endif
  (void)readable;
  return i + prefix_without_bytewise<Bytes...>(p + i, n - i);
}

#if defined(PW_BYTE_SCAN_AVX2)
/// Returns true if the processor has AVX2 (asked once).
inline bool has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

/// The two tables that tell the bytes of a set of ASCII bytes from all others, 16 bytes at a time with a
/// byte shuffle: a byte is in the set exactly when LOW[its low four bits] and HIGH[its high four bits] share
/// a bit. HIGH gives each of the eight high halves an ASCII byte can have a bit of its own (the other eight
/// none), LOW the bits of the high halves that the set's bytes with that low half have.
template <char... Bytes>
struct ByteSetTables {
  static_assert(((static_cast<unsigned char>(Bytes) < 0x80) && ...), "only ASCII bytes");
  static constexpr std::array<char, 16> low() {
    std::array<char, 16> table{};
    ((table[static_cast<unsigned char>(Bytes) & 0x0F] =
          static_cast<char>(table[static_cast<unsigned char>(Bytes) & 0x0F] | (1 << (static_cast<unsigned char>(Bytes) >> 4)))),
     ...);
    return table;
  }
  static constexpr std::array<char, 16> high() {
    std::array<char, 16> table{};
    for (int half = 0; half < 8; ++half) table[static_cast<std::size_t>(half)] = static_cast<char>(1 << half);
    return table;
  }
  static constexpr std::array<char, 16> LOW = low();
  static constexpr std::array<char, 16> HIGH = high();
};

/// prefix_without, 32 bytes at a time; only where has_avx2(). However many the bytes, a step costs the same:
/// two table lookups (ByteSetTables).
template <char... Bytes>
__attribute__((target("avx2"))) std::size_t prefix_without_avx2(const char* p, std::size_t n, const char* readable) {
  using Tables = ByteSetTables<Bytes...>;
  const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Tables::LOW.data())));
  const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Tables::HIGH.data())));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i < n && p + i + 32 <= readable; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i low_bits = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble));
    const __m256i high_bits = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(low_bits, high_bits), _mm256_setzero_si256());
    const unsigned mask = ~static_cast<unsigned>(_mm256_movemask_epi8(none));
    if (mask != 0) return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(mask)));
  }
  if (i >= n) return n;
  return i + prefix_without_sse2<Bytes...>(p + i, n - i, readable);
}
#endif

/// Returns the number of bytes at the start of [p, p + n) that are none of `Bytes`. The bytes up to
/// `readable` may be read (to look at many at a time); those past p + n play no part in the answer.
template <char... Bytes>
std::size_t prefix_without(const char* p, std::size_t n, const char* readable) {
#if defined(PW_BYTE_SCAN_AVX2)
  if (has_avx2()) return prefix_without_avx2<Bytes...>(p, n, readable);
#endif
  return prefix_without_sse2<Bytes...>(p, n, readable);
}

}  // namespace core
