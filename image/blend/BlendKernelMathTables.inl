// The tables of one build's mode arithmetic: one out-of-line function per
// mode, which the row drivers of every pixel type call. No include guard, no
// namespace: included inside a build's namespace after BlendKernelMath.inl by
// that build's own unit (BlendKernelMath<build>.cpp).

extern const QuadMathFn kQuadMath[41];
extern const QuadMathFn kQuadMathLumaGreyClip[4];
extern const QuadMathFn kQuadMathZeroBelowLumaAboveClip[4];
extern const QuadMathFn kQuadMathLumaGreyClipZeroSat[2];

const QuadMathFn kQuadMath[41] = {
#define OV_M(i) &quadMathOf<i>
    OV_M(0),  OV_M(1),  OV_M(2),  OV_M(3),  OV_M(4),  OV_M(5),  OV_M(6),  OV_M(7),  OV_M(8),  OV_M(9),  OV_M(10),
    OV_M(11), OV_M(12), OV_M(13), OV_M(14), OV_M(15), OV_M(16), OV_M(17), OV_M(18), OV_M(19), OV_M(20), OV_M(21),
    OV_M(22), OV_M(23), OV_M(24), OV_M(25), OV_M(26), OV_M(27), OV_M(28), OV_M(29), OV_M(30), OV_M(31), OV_M(32),
    OV_M(33), OV_M(34), OV_M(35), OV_M(36), OV_M(37), OV_M(38), OV_M(39), OV_M(40),
#undef OV_M
};
const QuadMathFn kQuadMathLumaGreyClip[4] = {
    &quadMathOf<26, ClipGuard::LumaGrey>, &quadMathOf<27, ClipGuard::LumaGrey>,
    &quadMathOf<28, ClipGuard::LumaGrey>, &quadMathOf<29, ClipGuard::LumaGrey>,
};
const QuadMathFn kQuadMathZeroBelowLumaAboveClip[4] = {
    &quadMathOf<26, ClipGuard::ZeroBelowLumaAbove>, &quadMathOf<27, ClipGuard::ZeroBelowLumaAbove>,
    &quadMathOf<28, ClipGuard::ZeroBelowLumaAbove>, &quadMathOf<29, ClipGuard::ZeroBelowLumaAbove>,
};
const QuadMathFn kQuadMathLumaGreyClipZeroSat[2] = {
    &quadMathOf<26, ClipGuard::LumaGrey, GreySat::Zero>,
    &quadMathOf<27, ClipGuard::LumaGrey, GreySat::Zero>,
};
