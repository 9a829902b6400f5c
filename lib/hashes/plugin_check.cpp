#include "lib/hashes/plugin_check.h"

#include <cstdio>

#include "lib/cli/exit_status.h"
#include "lib/hashes/forms_check.h"
#include "lib/hashes/plugin_hash.h"
#include "lib/platform/platform.h"

namespace {

// The library's two forms under the names of its interface.
const HashForms kPluginForms = {plugin_hash_key, plugin_hash_key_batch, "collide128_hash", "collide128_hash_children"};

}  // namespace

bool batch_agrees_with_single_keys(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                                   const Hash128* batch, std::string* error) {
  return batch_agrees_with_single_key_form(kPluginForms, parent, length, flip_bits, count, batch, error);
}

bool check_plugin_forms(int key_bits, bool has_batch_form, std::string* error) {
  HashForms forms = kPluginForms;
  if (!has_batch_form) forms.batch = nullptr;
  return check_hash_forms(forms, key_bits, error);
}

void sampled_plugin_hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                                   Hash128* out) {
  plugin_hash_key_batch(parent, length, flip_bits, count, out);
  thread_local uint64_t t_batches = 0;
  constexpr uint64_t kSampleMask = (uint64_t{1} << kSampledBatchShift) - 1;
  if ((t_batches++ & kSampleMask) != 0 || !plugin_hash().has_children) return;
  std::string error;
  if (batch_agrees_with_single_keys(parent, length, flip_bits, count, out, &error)) return;
  output_lock_enter();  // never left: the process ends here
  std::fprintf(stderr, "the plug-in library %s (hash %s) failed its check during the search: %s; search stopped\n",
               plugin_hash().path.c_str(), plugin_hash().name.c_str(), error.c_str());
  exit_process_now(kExitPluginMismatch);
}
