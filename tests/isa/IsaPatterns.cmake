# Extended regular expressions over `objdump -d --no-show-raw-insn` lines that
# find instructions above SSE2, by the build allowed to hold them.
set(_isa_ssse3 "pabs[bwd]|palignr|ph(add|sub)(w|d|sw)|pmaddubsw|pmulhrsw|pshufb|psign[bwd]")
# pextrw and pinsrw are left out: their register forms are SSE2.
set(_isa_sse41 "blendv?p[sd]|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pblendvb|pblendw|pcmpeqq|pextr[bdq]|phminposuw|pinsr[bdq]|pmax(sb|sd|ud|uw)|pmin(sb|sd|ud|uw)|pmov[sz]x[bwd][wdq]|pmuldq|pmulld|ptest|round[ps][sd]")
# Never allowed: SSE4.2, SSE4a, BMI and every VEX/EVEX form (v...). tzcnt and
# lzcnt are left out: `rep bsf`, which baseline code uses, disassembles as tzcnt.
set(_isa_never "crc32[bwlq]?|pcmp[ei]str[im]|pcmpgtq|popcnt|extrq|insertq|movnts[sd]|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|v[a-z0-9]+")

set(_isa_line "^[[:space:]]*[0-9a-f]+:[[:space:]]+((rep[a-z]*|lock|data16|notrack|bnd|addr32|[c-gs]s)[[:space:]]+)*")
macro(_isa_pattern out alternatives)
  set(${out} "${_isa_line}(${alternatives})([[:space:]]|$)")
endmacro()
_isa_pattern(VEXEL_ISA_SSSE3_PATTERN "${_isa_ssse3}")
_isa_pattern(VEXEL_ISA_SSE41_PATTERN "${_isa_sse41}")
# Wide registers count as AVX whatever the mnemonic.
set(VEXEL_ISA_NEVER_PATTERN "${_isa_line}(${_isa_never})([[:space:]]|$)|^[[:space:]]*[0-9a-f]+:.*%[yz]mm[0-9]")
set(VEXEL_ISA_ABOVE_SSE2_PATTERN "${_isa_line}(${_isa_ssse3}|${_isa_sse41}|${_isa_never})([[:space:]]|$)|^[[:space:]]*[0-9a-f]+:.*%[yz]mm[0-9]")
