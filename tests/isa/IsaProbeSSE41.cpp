// Uses one SSE4.1 instruction (pmulld); must die of SIGILL on a processor
// without SSE4.1 and print a number on one with it.
#include <smmintrin.h>

#include <cstdio>

__attribute__((noinline)) static int multiply(int seed) {
    const __m128i v = _mm_set1_epi32(seed);
    return _mm_cvtsi128_si32(_mm_mullo_epi32(v, v));
}

int main(int argc, char**) {
    std::printf("%d\n", multiply(argc + 1));
    return 0;
}
