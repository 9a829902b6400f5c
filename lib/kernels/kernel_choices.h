// The choices of lib/kernels/kernels.txt, for the table generated from it
// (generated/lib/kernels/kernel_table.h): for each choice CHOICE, the record
// type of its kernels, named after it (aes_single: AesSingleKernel), and the
// declarations of their functions.
#pragma once

#include "lib/hashes/aes_hash.h"
#include "lib/kernels/batch.h"
#include "lib/kernels/batch_kernels.h"
#include "lib/kernels/kernel_select.h"
#include "lib/kernels/xxh3_from_parent.h"
#include "lib/kernels/xxh3_single.h"
#include "lib/search/search.h"

// spooky_batch, aes_batch and xxh3_children: lib/kernels/batch.h.
using AesSingleKernel = Kernel<AesHashFn>;
using Xxh3SingleKernel = Kernel<HashKeyFn>;
