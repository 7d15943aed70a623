// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DRAVIK_SSE2 1
#endif

// The few byte searches the hot paths make, sixteen bytes at a time where
// the processor allows: a .wxf line is short, so a call per byte or a pass
// per kind of byte is what a load or a save would otherwise spend its time
// on. Defined here so that they inline into the per-line loops.

namespace dravik {
namespace byte_scan {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char endOfFileMark = 0x1A;

#ifdef DRAVIK_SSE2
inline __m128i Load(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline __m128i Equal(__m128i chunk, char byte) {
  return _mm_cmpeq_epi8(chunk, _mm_set1_epi8(byte));
}

// One bit per byte of the chunk.
inline unsigned Bits(__m128i matches) {
  return static_cast<unsigned>(_mm_movemask_epi8(matches));
}
#endif

}  // namespace byte_scan

// The first LF or CR in [begin, end), or a 0x1A when lookForMark; end when
// there is none.
inline const char* FindLineEndOrMark(const char* begin, const char* end, bool lookForMark) {
  using namespace byte_scan;
  const char* next = begin;
#ifdef DRAVIK_SSE2
  // All three kinds in one pass: separate scans would read a short line
  // twice or three times.
  for (; end - next >= 16; next += 16) {
    const __m128i chunk = Load(next);
    __m128i found = _mm_or_si128(Equal(chunk, lineFeed), Equal(chunk, carriageReturn));
    if (lookForMark)
      found = _mm_or_si128(found, Equal(chunk, endOfFileMark));
    if (const unsigned bits = Bits(found))
      return next + std::countr_zero(bits);
  }
#endif
  for (; next < end; ++next) {
    if (*next == lineFeed || *next == carriageReturn || (lookForMark && *next == endOfFileMark))
      return next;
  }
  return end;
}

// What 64 bytes from at on hold, one bit per byte (bit 0 at at[0]): the
// LFs, the CRs not directly before an LF (they keep a line from copying as
// it stands), and the bytes equal to a watched byte. A block is indexed in
// these steps, so that finding a line's end costs no branch per line.
struct LineEndMasks {
  std::uint64_t lineFeeds = 0;
  std::uint64_t loneCarriageReturns = 0;
  std::uint64_t watched = 0;
};

class LineEndScanner {
 public:
  // watched: a byte as unsigned char, or -1 for none.
  explicit LineEndScanner(int watched) : watched_(watched) {
#ifdef DRAVIK_SSE2
    using namespace byte_scan;
    lineFeeds_ = _mm_set1_epi8(lineFeed);
    carriageReturns_ = _mm_set1_epi8(carriageReturn);
    watchedBytes_ = _mm_set1_epi8(static_cast<char>(watched));
#endif
  }

  // Reads at[64] too, to see the byte after a CR in the last place.
  LineEndMasks Scan(const char* at) const {
    using namespace byte_scan;
    std::uint64_t lineFeeds = 0;
    std::uint64_t carriageReturns = 0;
    std::uint64_t watched = 0;
#ifdef DRAVIK_SSE2
    for (unsigned part = 0; part < 4; ++part) {
      const __m128i chunk = Load(at + 16 * part);
      lineFeeds |= std::uint64_t{Bits(_mm_cmpeq_epi8(chunk, lineFeeds_))} << (16 * part);
      carriageReturns |= std::uint64_t{Bits(_mm_cmpeq_epi8(chunk, carriageReturns_))}
                         << (16 * part);
      if (watched_ >= 0)
        watched |= std::uint64_t{Bits(_mm_cmpeq_epi8(chunk, watchedBytes_))} << (16 * part);
    }
#else
    for (unsigned index = 0; index < 64; ++index) {
      const std::uint64_t bit = std::uint64_t{1} << index;
      lineFeeds |= at[index] == lineFeed ? bit : 0;
      carriageReturns |= at[index] == carriageReturn ? bit : 0;
      watched |= static_cast<unsigned char>(at[index]) == watched_ ? bit : 0;
    }
#endif
    // A CR is in order where an LF stands one place after it.
    const std::uint64_t nextIsLineFeed =
        lineFeeds >> 1 | (at[64] == lineFeed ? std::uint64_t{1} << 63 : 0);
    return LineEndMasks{lineFeeds, carriageReturns & ~nextIsLineFeed, watched};
  }

 private:
  int watched_;
#ifdef DRAVIK_SSE2
  __m128i lineFeeds_, carriageReturns_, watchedBytes_;
#endif
};

// From index on, the first byte of text that is neither a blank nor a tab,
// or the size.
inline std::size_t SkipBlanksAndTabs(std::string_view text, std::size_t index) {
  using namespace byte_scan;
#ifdef DRAVIK_SSE2
  // Indentation comes in runs of every length: one step for most of them
  // spares a mispredicted loop exit per line.
  while (text.size() - index >= 16) {
    const __m128i chunk = Load(text.data() + index);
    const unsigned blank = Bits(_mm_or_si128(Equal(chunk, ' '), Equal(chunk, '\t')));
    if (blank != 0xFFFF)
      return index + static_cast<std::size_t>(std::countr_one(blank));
    index += 16;
  }
#endif
  while (index < text.size() && (text[index] == ' ' || text[index] == '\t'))
    ++index;
  return index;
}

}  // namespace dravik
