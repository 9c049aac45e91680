#pragma once

// Marks a hot loop for an AVX2 clone that the loader picks when the processor has it (ELF ifunc);
// where there is no such loader support the loop stays at the baseline instruction set.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define DCA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DCA_VECTOR_CLONES
#endif
