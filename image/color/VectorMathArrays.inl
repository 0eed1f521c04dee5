// Array forms of the vector functions; included inside an instruction-set
// namespace after VectorMath.inl.

namespace vmath {
// Four lanes from up to four floats; missing lanes read as 1.
inline __m128 loadPart(const float* p, std::size_t n) {
    float lanes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < n && i < 4; ++i) lanes[i] = p[i];
    return _mm_loadu_ps(lanes);
}
inline void storePart(float* p, __m128 v, std::size_t n) {
    float lanes[4];
    _mm_storeu_ps(lanes, v);
    for (std::size_t i = 0; i < n && i < 4; ++i) p[i] = lanes[i];
}
}  // namespace vmath

void vectorLogArray(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        const std::size_t k = n - i;
        vmath::storePart(out + i, vectorLog(vmath::loadPart(x + i, k)), k);
    }
}
void vectorExpArray(const float* t, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        const std::size_t k = n - i;
        vmath::storePart(out + i, vectorExp(vmath::loadPart(t + i, k)), k);
    }
}
void vectorPowArray(const float* x, const float* e, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        const std::size_t k = n - i;
        vmath::storePart(out + i, vectorPow(vmath::loadPart(x + i, k), vmath::loadPart(e + i, k)), k);
    }
}
