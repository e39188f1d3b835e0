// Finding the first of a few given bytes in a run of text, 16 bytes at a time where the
// processor allows: how the writers pass over what needs no escaping.
// Thread: any thread; pure functions.
#pragma once

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core {

/// Returns the number of bytes at the start of [p, p + n) that are none of `Bytes`. The bytes up to
/// `readable` may be read (to look at 16 at a time); those past p + n play no part in the answer.
template <char... Bytes>
std::size_t prefix_without(const char* p, std::size_t n, const char* readable) {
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
  while (i < n && ((p[i] != Bytes) && ...)) ++i;
  return i;
}

}  // namespace core
