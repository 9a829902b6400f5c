// The one place that decides which form of the AES-round hash runs.
#include "lib/hashes/aes_hash.h"

#include "lib/kernels/cpu_features.h"

namespace {

using AesHashFn = void (*)(const void*, uint64_t, uint64_t*, uint64_t*);

AesHashFn choose_form() { return aes_hash_vector_supported() ? aes_hash128_vector : aes_hash128_portable; }

}  // namespace

bool aes_hash_vector_supported() {
  const CpuFeatures f = cpu_features();
  return f.aes && f.avx2;
}

void aes_hash128(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2) {
  // Chosen on the first call, before that call hashes anything. A function-
  // local static rather than a global initialiser, so that a caller running
  // during static initialisation of another file cannot see it unset; the
  // language makes concurrent first calls wait for the one choice, and later
  // calls pay one predictable guard test.
  static const AesHashFn form = choose_form();
  form(data, length, out_h1, out_h2);
}
