// Number formats shared by the text report and the plot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 1234567 -> "1,234,567".
std::string group_digits(uint64_t value);

// A count and its noun: "1 key", "2,048 keys".
std::string count_of(uint64_t count, std::string_view singular, std::string_view plural);

// A probability given by its natural log: "1", "0.0803", "2.43e-12", and far
// below the double range still "3.1e-975006"; "0" for a log of -infinity.
std::string format_probability(double log_p);

// A positive count as a power of two with two decimals: "2^35.42".
std::string format_power_of_two(uint64_t value);

// A duration rounded to what a person needs: "45 s", "12 min", "3 h 05 min", "2 d 4 h".
std::string format_duration(double seconds);

// A general number with `digits` significant digits ("%.*g").
std::string format_number(double value, int digits);
