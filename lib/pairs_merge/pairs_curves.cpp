#include "lib/pairs_merge/pairs_curves.h"

#include <algorithm>
#include <bit>
#include <iterator>

uint64_t reverse_bits(uint64_t w) {
  w = (w >> 1 & 0x5555555555555555ull) | (w & 0x5555555555555555ull) << 1;
  w = (w >> 2 & 0x3333333333333333ull) | (w & 0x3333333333333333ull) << 2;
  w = (w >> 4 & 0x0F0F0F0F0F0F0F0Full) | (w & 0x0F0F0F0F0F0F0F0Full) << 4;
  return __builtin_bswap64(w);
}

int curve_last_bits(Curve curve, int sample_bits) {
  switch (curve) {
    case Curve::h2_top: break;
    case Curve::h2_low: return kCurveLastBits - 1;  // all 64 bits are h2's top 64
    case Curve::h1_low: return kCurveLastBits - sample_bits;
  }
  return kCurveLastBits;
}

int curve_point_count(int sample_bits) {
  int points = 0;
  for (Curve c : kCurves) points += curve_last_bits(c, sample_bits) - kCurveFirstBits + 1;
  return points;
}

namespace {

constexpr const char* kTitles[kCurveCount] = {"h2's top bits", "h2's low bits", "h1's low bits"};
constexpr const char* kNames[kCurveCount] = {"h2-top", "h2-low", "h1-low"};

}  // namespace

const char* curve_title(Curve curve) { return kTitles[curve_index(curve)]; }

const char* curve_name(Curve curve) { return kNames[curve_index(curve)]; }

// Per key: one xor and a count of leading zeros, then a pass over the 41 run
// lengths. The runs of b bits beyond the common prefix start over; those
// within it grow, and each new member pairs with every earlier one.
void tally_key(CurveTally& t, uint64_t key) {
  if (t.keys == 0) {
    std::fill(std::begin(t.run), std::end(t.run), 1);
    t.previous = key;
    t.keys = 1;
    return;
  }
  const int common = std::countl_zero(key ^ t.previous);  // 64 when equal
  const int within = std::clamp(common - kCurveFirstBits + 1, 0, kCurvePoints);  // the points b <= common
  for (int i = 0; i < within; ++i) {
    t.agree[i] = add_counts(t.agree[i], t.run[i]);
    ++t.run[i];
  }
  for (int i = within; i < kCurvePoints; ++i) t.run[i] = 1;
  t.previous = key;
  ++t.keys;
}

void add_curve(CurveTally& into, const CurveTally& from) {
  into.keys += from.keys;
  for (int i = 0; i < kCurvePoints; ++i) into.agree[i] = add_counts(into.agree[i], from.agree[i]);
}
