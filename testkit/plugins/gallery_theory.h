// The gallery of planted weaknesses and what the theory says of each
// (docs/gallery.md derives every formula): the chance that a run's verdict
// is FAIL once it has hashed N keys, by collide_report (the table) and by
// collide_pairs at D, and the keys at which that chance reaches a half or
// 99 %. Counts are Poisson; a verdict is FAIL when its count has a chance
// below the programs' threshold (1e-6, shared among collide_pairs' tests).
#pragma once

#include <cstdint>

enum class Weakness { table_bits_40, table_bits_48, table_bits_56, h2_top_40, h2_top_48, far_pairs, constant };

struct GalleryEntry {
  Weakness weakness;
  const char* name;    // the plug-in's hash name
  const char* plugin;  // its library's file name without the suffix
  const char* what;    // the weakness in a few words
};

inline constexpr GalleryEntry kGallery[] = {
    {Weakness::table_bits_40, "table_bits_40", "gallery_table_bits_40_plugin", "the table's 76 bits carry 40 random bits"},
    {Weakness::table_bits_48, "table_bits_48", "gallery_table_bits_48_plugin", "the table's 76 bits carry 48 random bits"},
    {Weakness::table_bits_56, "table_bits_56", "gallery_table_bits_56_plugin", "the table's 76 bits carry 56 random bits"},
    {Weakness::h2_top_40, "h2_top_40", "gallery_h2_top_40_plugin", "h2 carries only its top 40 bits"},
    {Weakness::h2_top_48, "h2_top_48", "gallery_h2_top_48_plugin", "h2 carries only its top 48 bits"},
    {Weakness::far_pairs, "far_pairs", "far_pairs_plugin", "keys far apart collide in all 128 bits (two bits alias)"},
    {Weakness::constant, "constant", "constant_plugin", "one hash for every key"},
};

// The chance that collide_report's verdict on the log of a run that has
// hashed `keys` keys is FAIL.
double table_fail_chance(Weakness weakness, uint64_t keys);
// The same for collide_pairs' verdict on the run's records at D = sample_bits.
double pairs_fail_chance(Weakness weakness, uint64_t keys, int sample_bits);

// The fewest keys, to within 2^(1/16) (4.4 %), at which the chance reaches
// `chance`; 0 when it does not within the whole enumeration. `sample_bits`
// 0 for the table.
uint64_t keys_to_fail(Weakness weakness, int sample_bits, double chance);
