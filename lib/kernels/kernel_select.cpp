#include "lib/kernels/kernel_select.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/cli/exit_status.h"
#include "lib/kernels/cpu_cap_levels.h"

namespace {

constexpr CpuFeatureSet kEveryFeature = ~CpuFeatureSet{0};

CpuFeatureSet read_allowed_features() {
  const char* value = std::getenv(kCpuCapVariable);
  CpuFeatureSet allows = 0;
  if (!cpu_cap_allows(value, &allows)) {
    std::fprintf(stderr, "%s is '%s', which names no instruction-set level: use one of %s, or leave it unset\n",
                 kCpuCapVariable, value, cpu_cap_level_names());
    std::exit(kExitFailure);
  }
  return cpu_features() & allows;
}

// Read as the program starts, before its main function: a wrong value then
// stops it before it allocates anything, whichever path it takes.
[[maybe_unused]] const CpuFeatureSet g_allowed_at_start = allowed_cpu_features();

}  // namespace

bool cpu_cap_allows(const char* value, CpuFeatureSet* allows) {
  if (value == nullptr || *value == '\0') {
    *allows = kEveryFeature;
    return true;
  }
  for (const CpuCapLevel& level : kCpuCapLevels) {
    if (std::strcmp(value, level.name) == 0) {
      *allows = level.allows;
      return true;
    }
  }
  return false;
}

const char* cpu_cap_level_names() {
  static const std::string names = [] {
    std::string text;
    for (const CpuCapLevel& level : kCpuCapLevels) text += (text.empty() ? "" : ", ") + std::string(level.name);
    return text;
  }();
  return names.c_str();
}

CpuFeatureSet allowed_cpu_features() {
  // A function-local static, so that a caller in another file's static
  // initialisation finds it read too; concurrent first calls wait for it.
  static const CpuFeatureSet allowed = read_allowed_features();
  return allowed;
}
