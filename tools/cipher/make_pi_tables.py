#!/usr/bin/env python3
# Writes src/facilities/cipher/blowfish_tables.h: usage make_pi_tables.py OUTPUT
# Hexadecimal digits of pi by Machin's formula in fixed point.
def arctan_inv(x, one):
    total = term = one // x
    x2 = x * x
    n = 1
    sign = -1
    while term:
        term //= x2
        total += sign * (term // (2 * n + 1))
        sign = -sign
        n += 1
    return total

def pi_fraction_hex(digits):
    guard = 16
    one = 1 << (4 * (digits + guard))
    pi = 16 * arctan_inv(5, one) - 4 * arctan_inv(239, one)
    frac = pi - 3 * one
    frac >>= 4 * guard
    return "%0*x" % (digits, frac)

words = 18 + 4 * 256
h = pi_fraction_hex(words * 8)
w = [h[i*8:(i+1)*8].upper() for i in range(words)]
assert w[0] == "243F6A88" and w[1] == "85A308D3", w[:2]
assert w[18] == "D1310BA6" and w[19] == "98DFB5AC", w[18:20]
print(w[-1])
import sys
out = open(sys.argv[1], "w")
out.write("""// The initial words of the cipher context: the fraction of pi in hexadecimal, 18 words for
// the P-array followed by 4 x 256 words for the S-boxes (the reference tables of the Blowfish
// kind). Generated from pi, not typed.
#pragma once

#include <array>
#include <cstdint>

namespace marvis::cipher {

// clang-format off
inline constexpr std::array<uint32_t, 18> kInitialP = {
""")
def emit(ws):
    s = ""
    for i in range(0, len(ws), 6):
        s += "    " + ", ".join("0x" + x for x in ws[i:i+6]) + ",\n"
    return s
out.write(emit(w[:18]))
out.write("};\n\ninline constexpr std::array<std::array<uint32_t, 256>, 4> kInitialS = {{\n")
for b in range(4):
    out.write("  {{\n" + emit(w[18+256*b:18+256*(b+1)]) + "  }},\n")
out.write("}};\n// clang-format on\n\n}  // namespace marvis::cipher\n")
