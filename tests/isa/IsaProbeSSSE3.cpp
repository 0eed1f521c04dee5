// Uses one SSSE3 instruction (pshufb); must die of SIGILL on a processor
// without SSSE3 and print a number on one with it.
#include <tmmintrin.h>

#include <cstdio>

__attribute__((noinline)) static int shuffle(int seed) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(seed));
    return _mm_cvtsi128_si32(_mm_shuffle_epi8(v, v));
}

int main(int argc, char**) {
    std::printf("%d\n", shuffle(argc));
    return 0;
}
