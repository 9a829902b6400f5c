// The batch kernels of the SpookyHash and AES-round searchers, chosen by the
// selector from the table.
#include "lib/kernels/batch.h"
#include "lib/kernels/kernel_table.h"

SpookyBatchKernel select_spooky_batch() { return select_kernel(kSpookyBatchKernels); }

AesBatchKernel select_aes_batch() { return select_kernel(kAesBatchKernels); }
