// SPDX-License-Identifier: BSD-2-Clause
#include "load/Fingerprint.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DRAVIK_CARRYLESS_INSTRUCTION 1
#endif

namespace dravik {
namespace {

static_assert(std::endian::native == std::endian::little, "words are read little-endian");

constexpr char endOfFileMark = 0x1A;
constexpr std::uint64_t multiplier = 0x9FB21C651E98DF25ull;

std::uint64_t Mix(std::uint64_t state, std::uint64_t word) {
  state = (state ^ word) * multiplier;
  return state ^ (state >> 29);
}

// A word's coefficient: a bijection of its place, so that no two places
// share one (two words swapped change the hash). It is 0 only at place
// 2^63, far past any file. Made of an addition per place and a shift, so
// that the vector loop below steps it on in its own registers.
constexpr std::uint64_t coefficientStep = 0x9E3779B97F4A7C15ull;  // odd
constexpr std::uint64_t placeBias = std::uint64_t{1} << 63;

std::uint64_t Coefficient(std::uint64_t place) {
  const std::uint64_t value = (place + placeBias) * coefficientStep;
  return value ^ (value >> 32);
}

struct Sum {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

// The carry-less product of two words, added into sum; in software where
// the processor has no instruction for it.
void AddProductInSoftware(std::uint64_t left, std::uint64_t right, Sum& sum) {
  for (unsigned bit = 0; bit < 64; ++bit) {
    if (((right >> bit) & 1) == 0)
      continue;
    sum.low ^= left << bit;
    if (bit > 0)
      sum.high ^= left >> (64 - bit);
  }
}

// words[index] is the word of place first + index.
void AddWordsInSoftware(const unsigned char* bytes, std::size_t words, std::uint64_t first,
                        Sum& sum) {
  for (std::size_t index = 0; index < words; ++index) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + 8 * index, 8);
    AddProductInSoftware(Coefficient(first + index), word, sum);
  }
}

#ifdef DRAVIK_CARRYLESS_INSTRUCTION
#define DRAVIK_CARRYLESS __attribute__((target("pclmul,sse2")))

// The product of the word at bytes with its coefficient.
DRAVIK_CARRYLESS inline __m128i Product(const unsigned char* bytes, std::uint64_t place) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  const __m128i pair =
      _mm_set_epi64x(static_cast<long long>(Coefficient(place)), static_cast<long long>(word));
  return _mm_clmulepi64_si128(pair, pair, 0x01);
}

// Eight words a step, in four sums of two side by side so that the
// products overlap; each pair's coefficients are stepped on by addition in
// a register of their own, the words multiplied straight from memory.
DRAVIK_CARRYLESS void AddWordsWithInstruction(const unsigned char* bytes, std::size_t words,
                                              std::uint64_t first, Sum& sum) {
  __m128i sums[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                     _mm_setzero_si128()};
  std::size_t index = 0;
  if (words >= 8) {
    __m128i values[4];
    for (std::size_t pair = 0; pair < 4; ++pair) {
      const std::uint64_t place = first + 2 * pair + placeBias;
      values[pair] = _mm_set_epi64x(static_cast<long long>((place + 1) * coefficientStep),
                                    static_cast<long long>(place * coefficientStep));
    }
    const __m128i step = _mm_set1_epi64x(static_cast<long long>(8 * coefficientStep));
    for (; index + 8 <= words; index += 8) {
      for (std::size_t pair = 0; pair < 4; ++pair) {
        const __m128i coefficients = _mm_xor_si128(values[pair], _mm_srli_epi64(values[pair], 32));
        const __m128i twoWords =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 8 * (index + 2 * pair)));
        sums[pair] = _mm_xor_si128(
            sums[pair], _mm_xor_si128(_mm_clmulepi64_si128(coefficients, twoWords, 0x00),
                                      _mm_clmulepi64_si128(coefficients, twoWords, 0x11)));
        values[pair] = _mm_add_epi64(values[pair], step);
      }
    }
  }
  for (; index < words; ++index)
    sums[0] = _mm_xor_si128(sums[0], Product(bytes + 8 * index, first + index));
  const __m128i total =
      _mm_xor_si128(_mm_xor_si128(sums[0], sums[1]), _mm_xor_si128(sums[2], sums[3]));
  std::uint64_t halves[2] = {};
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), total);
  sum.low ^= halves[0];
  sum.high ^= halves[1];
}

bool CarrylessInstruction() {
  static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") != 0);
  return supported;
}
#endif

void AddWords(const unsigned char* bytes, std::size_t words, std::uint64_t first, Sum& sum) {
#ifdef DRAVIK_CARRYLESS_INSTRUCTION
  if (CarrylessInstruction()) {
    AddWordsWithInstruction(bytes, words, first, sum);
    return;
  }
#endif
  AddWordsInSoftware(bytes, words, first, sum);
}

// The sum reduced by x^64 + x^4 + x^3 + x + 1.
std::uint64_t Reduced(const Sum& sum) {
  const auto fold = [](std::uint64_t high) {
    return high ^ (high << 1) ^ (high << 3) ^ (high << 4);
  };
  const std::uint64_t overflow = (sum.high >> 63) ^ (sum.high >> 61) ^ (sum.high >> 60);
  return sum.low ^ fold(sum.high) ^ fold(overflow);
}

}  // namespace

void FingerprintBuilder::Add(std::span<const char> bytes) {
  // Only a trailing run of end-of-file marks is harmless: any other byte
  // after the first mark makes it an inner one.
  if (!innerEndOfFileMark_) {
    std::span<const char> afterMark;
    if (lastWasEndOfFileMark_) {
      afterMark = bytes;
    } else if (const void* mark = std::memchr(bytes.data(), endOfFileMark, bytes.size())) {
      lastWasEndOfFileMark_ = true;
      afterMark = bytes.subspan(
          static_cast<std::size_t>(static_cast<const char*>(mark) - bytes.data()) + 1);
    }
    innerEndOfFileMark_ = std::any_of(afterMark.begin(), afterMark.end(),
                                      [](char byte) { return byte != endOfFileMark; });
  }
  AddAt(next_, bytes);
  next_ += static_cast<std::int64_t>(bytes.size());
}

// A part word at each end goes in as a whole word with the bytes of the
// other pieces zero: the products of its parts add up to its own.
void FingerprintBuilder::AddAt(std::int64_t offset, std::span<const char> bytes) {
  size_ += static_cast<std::int64_t>(bytes.size());
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  auto place = static_cast<std::uint64_t>(offset) / 8;
  Sum sum{low_, high_};
  const auto partWord = [&](std::size_t skip) {
    unsigned char word[8] = {};
    const std::size_t taken = std::min(8 - skip, left);
    std::memcpy(word + skip, data, taken);
    AddWords(word, 1, place++, sum);
    data += taken;
    left -= taken;
  };
  if (const auto skip = static_cast<std::size_t>(offset % 8); skip != 0 && left > 0)
    partWord(skip);
  AddWords(data, left / 8, place, sum);
  place += left / 8;
  data += left / 8 * 8;
  left %= 8;
  if (left > 0)
    partWord(0);
  low_ = sum.low;
  high_ = sum.high;
}

void FingerprintBuilder::Include(const FingerprintBuilder& other) {
  size_ += other.size_;
  low_ ^= other.low_;
  high_ ^= other.high_;
}

FileFingerprint FingerprintBuilder::Finish() const {
  const std::uint64_t hash = Mix(Reduced(Sum{low_, high_}), static_cast<std::uint64_t>(size_));
  return FileFingerprint{size_, hash, innerEndOfFileMark_};
}

void RunningFingerprint::Saw(std::int64_t offset, std::span<const char> bytes) {
  if (broken_)
    return;
  if (offset > hashedEnd_) {
    broken_ = true;
    return;
  }
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  if (end <= hashedEnd_)
    return;
  builder_.Add(bytes.subspan(static_cast<std::size_t>(hashedEnd_ - offset)));
  hashedEnd_ = end;
}

void RunningFingerprint::PrepareToResume() {
  if (!broken_)
    return;
  *this = RunningFingerprint();
}

}  // namespace dravik
