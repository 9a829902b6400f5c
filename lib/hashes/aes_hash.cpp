#include "lib/hashes/aes_hash.h"

#include "lib/kernels/kernel_table.h"

const char* aes_hash128_form() { return select_kernel(kAesSingleKernels).name; }

void aes_hash128(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2) {
  // Chosen on the first call, before that call hashes anything. A function-
  // local static rather than a global initialiser, so that a caller running
  // during static initialisation of another file cannot see it unset; the
  // language makes concurrent first calls wait for the one choice, and later
  // calls pay one predictable guard test.
  static const AesHashFn form = select_kernel(kAesSingleKernels).fn;
  form(data, length, out_h1, out_h2);
}
