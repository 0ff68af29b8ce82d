// Differential test of the translator: small C functions built by mips-linux-gnu-gcc run under
// qemu-mips for the reference; the same machine code is translated to C++ through CxxGenerator,
// compiled with the project's warning flags into a shared object, and run on a host RDRAM image.
// Results registers (v0, v1, f0, f1) and a buffer in memory must agree for every input row.
#include <gtest/gtest.h>

#include "run_command.hpp"

#include <dlfcn.h>
#include <fmt/format.h>
#include <sys/mman.h>

#include <bit>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "n64zarn/cxx_generator.hpp"
#include "n64zarn/live_generator.hpp"
#include "n64zarn/mips_decoder.hpp"
#include "n64zarn/symbol_file.hpp"
#include "n64zarn/translator.hpp"
#include "zarn/abi.hpp"
#include "zarn_test/mips_mod_builder.hpp"

using namespace N64Zarn;

namespace {

// The functions under test. Division operands are kept non-zero and away from INT_MIN / -1, and
// conversions in range, where qemu's results are not the VR4300's.
constexpr const char* kModSource = R"(
typedef long long s64; typedef unsigned long long u64; typedef unsigned u32;
typedef short s16; typedef unsigned short u16; typedef signed char s8; typedef unsigned char u8;
#define NOINLINE __attribute__((noinline))

int arith(int a, int b, int c, int d) {
  return ((a + b) * c - d / (b | 1)) + a % (c | 1) + ((u32)a >> (b & 31)) + (a >> (c & 31)) + (d << (a & 31))
       + (a < b) + 2 * ((u32)c < (u32)d) + (a >> 5) + (a << 3) - (b ^ 0x5A5A) + (c & 0xF0F0) + (d | 0x101);
}
u32 uarith(u32 a, u32 b, u32 c, u32 d) {
  return ~(a | b) + a / (b | 1) + c % (d | 1) + (a >> 7) + (b << 9) + (c & 0xF0F0) + (d ^ 0x1234) + (a < 1000);
}
s64 wide(s64 x, s64 y) {
  return (x + y) ^ (x - y) ^ (x * y) ^ (x << 13) ^ (x >> 7) ^ ((u64)y >> 11) ^ (x < y) ^ (x >> (y & 63))
       ^ (x << (y & 63)) ^ ((u64)x >> (y & 31));
}
u64 umul(u32 a, u32 b) { return (u64)a * b; }
s64 smul(int a, int b) { return (s64)a * b + ((s64)a << 32); }
u32 divmod(u32 a, u32 b, int c, int d) { return (a / (b | 1)) * 7 + (a % (b | 1)) + (c / (d | 1)) + (c % (d | 2)); }

void mem(u8* p, int n) {
  s8 b = ((s8*)p)[n & 7]; u8 ub = p[(n + 1) & 7];
  s16 h = ((s16*)p)[((n >> 1) & 3) + 4]; u16 uh = ((u16*)p)[(n & 3) + 8];
  int w = ((int*)p)[4]; u64 dw = ((u64*)p)[3];
  ((int*)p)[8] = b + ub + h + uh + w;
  ((u64*)p)[5] = dw + (u32)n;
  p[49 + (n & 3)] = (u8)n;
  ((u16*)p)[28] = (u16)(n * 3);
  ((s16*)p)[29] = (s16)(b * 5);
}
struct __attribute__((packed)) Un { int v; s64 d; };
int unaligned(u8* p, int k, int v) {
  struct Un* u = (struct Un*)(p + 1 + (k & 7));
  int r = u->v + (int)u->d;
  u = (struct Un*)(p + 33 + ((k >> 3) & 3));
  u->v = v; u->d = (s64)v * 3;
  return r;
}
void copy_words(u32* dst, const u32* src, int n) { for (int i = 0; i < n; ++i) dst[i] = src[n - 1 - i] + i; }

int loop(int n, int m) {
  int s = 0;
  for (int i = 0; i < n; ++i) { if (i & m) s += i; else s ^= m; if (s > 1000) break; }
  while (m > 0) { s += m & 3; m >>= 2; }
  return s;
}
int pick(int x, int y) {
  switch (x) {
    case 0: return y + 1; case 1: return y * 3; case 2: return y - 7; case 3: return y ^ 0x55;
    case 4: return y << 2; case 5: return y | 9; case 7: return 100; default: return -1;
  }
}
int sparse(int x) {
  switch (x) { case 3: return 1; case 100: return 2; case 1000: return 3; case -5: return 4; default: return 5; }
}

float fops(float x, float y) {
  float m = x < y ? x : y;
  return x * y + x / (y == 0 ? 1.0f : y) - __builtin_sqrtf(__builtin_fabsf(x)) + m - (-x) + (x <= y) + (x == y);
}
double dops(double x, double y) {
  double m = x > y ? x : y;
  return x * y + x / (y == 0 ? 1.0 : y) - __builtin_sqrt(__builtin_fabs(y)) + m + (x >= y) * 2.0;
}
int f2i(float x, double y) { return (int)x * 3 + (int)y; }
double i2d(int a, int b) { return (double)a * 0.5 + (float)b; }
float d2f(double d) { return (float)d * 2.0f; }
double f2d(float f) { return (double)f / 3.0; }
int fcmp(double a, double b) {
  int r = 0;
  if (a < b) r |= 1; if (a <= b) r |= 2; if (a == b) r |= 4; if (a > b) r |= 8; if (a != b) r |= 16;
  return r;
}

/* Doubles and singles carried through loops, with words moved between the two files. */
double dloop(double x, double y) {
  double g = x < 0 ? -x : x;
  const double r = g;
  if (g > 0)
    for (int i = 0; i < 6; ++i) g = 0.5 * (g + r / g);
  double dot = 0;
  for (int i = 0; i < 5; ++i) dot += (i - 2) * (y + i);
  return g + dot;
}
float floop(float x, float y) {
  float s = 0;
  for (int i = 0; i < 7; ++i) s = s * 0.5f + x * (float)i - y;
  return s;
}

NOINLINE int callee(int a, int b) { return a * 3 - b; }
NOINLINE int tail(int a, int b) { return callee(b, a); }
int caller(int a, int b, int c, int d) { return callee(a, b) + callee(c, d) * 2 + tail(a, d); }
NOINLINE int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
/* Calls into a function that holds other registers than its callers (fib: closed, recursive),
 * with values live across them; a closed recursive function using HI and LO around its calls;
 * HI and LO in a loop, then across a call. */
int fib_mix(int a, int b, int c, int d) { return fib(a & 15) * b + fib(c & 15) - d * a + b; }
NOINLINE int rpoly(int n, int x) {
  if (n <= 0) return x;
  const int a = x * n;
  const int r = rpoly(n - 1, a % 1000 + 1);
  return r * 5 + a / 3 - (int)((unsigned)r % 7u);
}
int mcall(int n, int x) {
  int acc = x;
  for (int i = 0; i < n; ++i) acc = acc * 31 + i * x;
  const int m = acc % 97;
  return callee(acc, n) * n + m * x;
}
NOINLINE float fcallee(float x, float y) { return x - y; }
float fcaller(float x, float y) { return fcallee(y, x) * 2.0f + fcallee(x, 1.5f); }

/* cvt.w.s in the rounding mode a0 sets through ctc1, read back with cfc1; the mode is reset. */
__asm__(
    ".text\n.set noreorder\n.globl rounding\n.type rounding,@function\n.ent rounding\nrounding:\n"
    "cfc1 $t1, $31\n"
    "ctc1 $a0, $31\n"
    "cvt.w.s $f0, $f14\n"
    "cfc1 $t0, $31\n"
    "mfc1 $v0, $f0\n"
    "andi $v1, $t0, 3\n"
    "round.w.s $f2, $f14\n"
    "mfc1 $t2, $f2\n"
    "sll $t2, $t2, 8\n"
    "or $v1, $v1, $t2\n"
    "jr $ra\n"
    "ctc1 $t1, $31\n"
    ".end rounding\n.size rounding, .-rounding\n.set reorder\n");

/* round.w.d and cvt.w.d of the double in f12 in the rounding mode a0 sets; the mode is reset. */
__asm__(
    ".text\n.set noreorder\n.globl round_double\n.type round_double,@function\n.ent round_double\nround_double:\n"
    "cfc1 $t1, $31\n"
    "ctc1 $a0, $31\n"
    "round.w.d $f0, $f12\n"
    "cvt.w.d $f2, $f12\n"
    "mfc1 $v0, $f2\n"
    "jr $ra\n"
    "ctc1 $t1, $31\n"
    ".end round_double\n.size round_double, .-round_double\n.set reorder\n");

/* ctc1 in a loop over the four modes: the sum and quotient of the doubles in f12 and f14, of their
 * singles made in that mode, and conversions of the quotients, eight words a mode from a0; then
 * round.w.d and cvt.w.d of f12 in the last mode (downward), and the mode reset. */
__asm__(
    ".text\n.set noreorder\n.globl rmodes\n.type rmodes,@function\n.ent rmodes\nrmodes:\n"
    "cfc1 $t9, $31\n"
    "move $t0, $zero\n"
    "li $t1, 4\n"
    "1: ctc1 $t0, $31\n"
    "cvt.s.d $f0, $f12\n"
    "cvt.s.d $f2, $f14\n"
    "add.s $f4, $f0, $f2\n"
    "div.s $f6, $f0, $f2\n"
    "add.d $f8, $f12, $f14\n"
    "div.d $f10, $f12, $f14\n"
    "cvt.w.s $f16, $f6\n"
    "cvt.w.d $f18, $f10\n"
    "swc1 $f4, 0($a0)\n"
    "swc1 $f6, 4($a0)\n"
    "sdc1 $f8, 8($a0)\n"
    "sdc1 $f10, 16($a0)\n"
    "swc1 $f16, 24($a0)\n"
    "swc1 $f18, 28($a0)\n"
    "addiu $t0, $t0, 1\n"
    "bne $t0, $t1, 1b\n"
    "addiu $a0, $a0, 32\n"
    "round.w.d $f0, $f12\n"
    "mfc1 $v0, $f0\n"
    "cvt.w.d $f2, $f12\n"
    "mfc1 $v1, $f2\n"
    "jr $ra\n"
    "ctc1 $t9, $31\n"
    ".end rmodes\n.size rmodes, .-rmodes\n.set reorder\n");

/* The other operations that round, in the same loop: products, differences and roots of f12, f14
 * and their singles, and the single of the word in a0, eight words a mode from a1. */
__asm__(
    ".text\n.set noreorder\n.globl rmore\n.type rmore,@function\n.ent rmore\nrmore:\n"
    "cfc1 $t9, $31\n"
    "mtc1 $a0, $f20\n"
    "move $t0, $zero\n"
    "li $t1, 4\n"
    "1: ctc1 $t0, $31\n"
    "cvt.s.d $f0, $f12\n"
    "cvt.s.d $f2, $f14\n"
    "mul.s $f4, $f0, $f2\n"
    "sub.s $f6, $f0, $f2\n"
    "sub.d $f8, $f12, $f14\n"
    "abs.d $f10, $f12\n"
    "sqrt.d $f10, $f10\n"
    "abs.s $f16, $f0\n"
    "sqrt.s $f16, $f16\n"
    "cvt.s.w $f18, $f20\n"
    "swc1 $f4, 0($a1)\n"
    "swc1 $f6, 4($a1)\n"
    "sdc1 $f8, 8($a1)\n"
    "sdc1 $f10, 16($a1)\n"
    "swc1 $f16, 24($a1)\n"
    "swc1 $f18, 28($a1)\n"
    "addiu $t0, $t0, 1\n"
    "bne $t0, $t1, 1b\n"
    "addiu $a1, $a1, 32\n"
    "jr $ra\n"
    "ctc1 $t9, $31\n"
    ".end rmore\n.size rmore, .-rmore\n.set reorder\n");

/* One value used in two modes: the quotient of f12 and f14, the sum of their singles and the
 * conversion of f12 in the mode a0 sets (f0, v0, v1), then again in the mode a1 sets (at a2). */
__asm__(
    ".text\n.set noreorder\n.globl rtwice\n.type rtwice,@function\n.ent rtwice\nrtwice:\n"
    "cfc1 $t9, $31\n"
    "cvt.s.d $f4, $f12\n"
    "cvt.s.d $f6, $f14\n"
    "ctc1 $a0, $31\n"
    "div.d $f0, $f12, $f14\n"
    "add.s $f2, $f4, $f6\n"
    "mfc1 $v0, $f2\n"
    "cvt.w.d $f8, $f12\n"
    "mfc1 $v1, $f8\n"
    "ctc1 $a1, $31\n"
    "div.d $f10, $f12, $f14\n"
    "add.s $f16, $f4, $f6\n"
    "cvt.w.d $f18, $f12\n"
    "sdc1 $f10, 0($a2)\n"
    "swc1 $f16, 8($a2)\n"
    "swc1 $f18, 12($a2)\n"
    "jr $ra\n"
    "ctc1 $t9, $31\n"
    ".end rtwice\n.size rtwice, .-rtwice\n.set reorder\n");

/* Constants made after ctc1 sets the mode a0 names: 1.0f / 3.0f (f0), cvt.w.s of 2.5f (v0) and the
 * low word of 2.0 / 3.0 (v1), none of them known before the code runs. */
__asm__(
    ".text\n.set noreorder\n.globl rconst\n.type rconst,@function\n.ent rconst\nrconst:\n"
    "cfc1 $t9, $31\n"
    "ctc1 $a0, $31\n"
    "lui $t0, 0x3F80\n"
    "mtc1 $t0, $f2\n"
    "lui $t0, 0x4040\n"
    "mtc1 $t0, $f4\n"
    "div.s $f0, $f2, $f4\n"
    "lui $t0, 0x4020\n"
    "mtc1 $t0, $f6\n"
    "cvt.w.s $f6, $f6\n"
    "mfc1 $v0, $f6\n"
    "lui $t0, 0x4000\n"
    "mtc1 $t0, $f9\n"
    "mtc1 $zero, $f8\n"
    "lui $t0, 0x4008\n"
    "mtc1 $t0, $f11\n"
    "mtc1 $zero, $f10\n"
    "div.d $f8, $f8, $f10\n"
    "mfc1 $v1, $f8\n"
    "jr $ra\n"
    "ctc1 $t9, $31\n"
    ".end rconst\n.size rconst, .-rconst\n.set reorder\n");

/* A double made of two words of general registers, a0 the upper and a1 the lower: the whole
 * of both halves reaches the sum. */
__asm__(
    ".text\n.set noreorder\n.globl dpair\n.type dpair,@function\n.ent dpair\ndpair:\n"
    "mtc1 $a1, $f0\n"
    "mtc1 $a0, $f1\n"
    "add.d $f2, $f0, $f0\n"
    "mfc1 $v1, $f2\n"
    "mfc1 $v0, $f3\n"
    "jr $ra\n"
    "nop\n"
    ".end dpair\n.size dpair, .-dpair\n.set reorder\n");

/* HI and LO across a recursive call whose callee (a0 = 0) leaves them. */
__asm__(
    ".text\n.set noreorder\n.globl hilo_keep\n.type hilo_keep,@function\n.ent hilo_keep\nhilo_keep:\n"
    "addiu $sp, $sp, -24\n"
    "sw $ra, 20($sp)\n"
    "blez $a0, 1f\n"
    "move $v0, $zero\n"
    "multu $a1, $a1\n"
    "mflo $t0\n"
    "mfhi $t1\n"
    "addiu $a0, $a0, -1\n"
    "jal hilo_keep\n"
    "nop\n"
    "mflo $t2\n"
    "mfhi $t3\n"
    "xor $v0, $t2, $t3\n"
    "addu $v0, $v0, $t0\n"
    "xor $v0, $v0, $t1\n"
    "1: lw $ra, 20($sp)\n"
    "jr $ra\n"
    "addiu $sp, $sp, 24\n"
    ".end hilo_keep\n.size hilo_keep, .-hilo_keep\n.set reorder\n");

/* One buffer word in several widths, after a call (the context pointer is then the one the call
 * hands back): a word stored and read back as a half and a byte, a byte and a half stored and read
 * back as the word they share, that word stored and read as a half. */
__asm__(
    ".text\n.set noreorder\n.globl widths\n.type widths,@function\n.ent widths\nwidths:\n"
    "addiu $sp, $sp, -24\n"
    "sw $ra, 20($sp)\n"
    "jal likely_leaf\n"
    "move $v1, $zero\n"
    "sw $a1, 0($a0)\n"
    "lh $t0, 0($a0)\n"
    "lbu $t1, 3($a0)\n"
    "sb $a1, 4($a0)\n"
    "sh $a1, 6($a0)\n"
    "lw $t2, 4($a0)\n"
    "sll $t0, $t0, 8\n"
    "xor $v0, $t0, $t1\n"
    "xor $v0, $v0, $t2\n"
    "sw $v0, 8($a0)\n"
    "lhu $t3, 10($a0)\n"
    "lw $ra, 20($sp)\n"
    "addu $v0, $v0, $t3\n"
    "jr $ra\n"
    "addiu $sp, $sp, 24\n"
    ".end widths\n.size widths, .-widths\n.set reorder\n");

/* An early return ahead of a loop of calls, its test's register set just ahead of the branch and the
 * test's input changed in the delay slot: a0 >= 3 returns a0 + 7 at once; else 16 (the test's 1)
 * + a0 + 7 + callee(i, a1) for i from ((a0 + 7) & 3) + 1 down to 1. */
__asm__(
    ".text\n.set noreorder\n.globl early_out\n.type early_out,@function\n.ent early_out\nearly_out:\n"
    "slti $v0, $a0, 3\n"
    "beqz $v0, 2f\n"
    "addiu $a0, $a0, 7\n"
    "addiu $sp, $sp, -32\n"
    "sw $ra, 28($sp)\n"
    "sw $s0, 24($sp)\n"
    "sw $s1, 20($sp)\n"
    "sw $s2, 16($sp)\n"
    "andi $s0, $a0, 3\n"
    "addiu $s0, $s0, 1\n"
    "move $s1, $a1\n"
    "sll $s2, $v0, 4\n"
    "addu $s2, $s2, $a0\n"
    "1: move $a0, $s0\n"
    "jal callee\n"
    "move $a1, $s1\n"
    "addiu $s0, $s0, -1\n"
    "bnez $s0, 1b\n"
    "addu $s2, $s2, $v0\n"
    "move $v0, $s2\n"
    "lw $ra, 28($sp)\n"
    "lw $s0, 24($sp)\n"
    "lw $s1, 20($sp)\n"
    "lw $s2, 16($sp)\n"
    "jr $ra\n"
    "addiu $sp, $sp, 32\n"
    "2: jr $ra\n"
    "addu $v0, $v0, $a0\n"
    ".end early_out\n.size early_out, .-early_out\n.set reorder\n");

/* The stack pointer through calls that move it and do not put it back (sp_drop: 16 lower, a1
 * left at the new 0($sp)), twice, and through a callee that does not name it but calls one that
 * moves it (sp_pass): the caller reads it after each call and what was left there (v0: the three
 * drops and the three words), and its frame at the old place (v1), then puts it back. */
__asm__(
    ".text\n.set noreorder\n.globl sp_walk\n.type sp_walk,@function\n.ent sp_walk\nsp_walk:\n"
    "addiu $sp, $sp, -24\n"
    "sw $ra, 20($sp)\n"
    "sw $a0, 16($sp)\n"
    "move $t5, $sp\n"
    "jal sp_drop\n"
    "move $a1, $a0\n"
    "lw $t0, 0($sp)\n"
    "jal sp_drop\n"
    "addiu $a1, $a0, 1\n"
    "lw $t2, 0($sp)\n"
    "jal sp_pass\n"
    "addiu $a1, $a0, 2\n"
    "lw $t3, 0($sp)\n"
    "subu $v0, $t5, $sp\n"
    "sll $v0, $v0, 16\n"
    "addu $v0, $v0, $t0\n"
    "xor $v0, $v0, $t2\n"
    "addu $v0, $v0, $t3\n"
    "lw $v1, 16($t5)\n"
    "addiu $sp, $sp, 48\n"
    "lw $ra, 20($sp)\n"
    "jr $ra\n"
    "addiu $sp, $sp, 24\n"
    ".end sp_walk\n.size sp_walk, .-sp_walk\n"
    ".globl sp_drop\n.type sp_drop,@function\n.ent sp_drop\nsp_drop:\n"
    "addiu $sp, $sp, -16\n"
    "jr $ra\n"
    "sw $a1, 0($sp)\n"
    ".end sp_drop\n.size sp_drop, .-sp_drop\n"
    ".globl sp_pass\n.type sp_pass,@function\n.ent sp_pass\nsp_pass:\n"
    "move $t7, $ra\n"
    "jal sp_drop\n"
    "sll $a1, $a1, 4\n"
    "move $ra, $t7\n"
    "jr $ra\n"
    "nop\n"
    ".end sp_pass\n.size sp_pass, .-sp_pass\n.set reorder\n");

/* Branch-likely forms: beql, bnel, blezl, bgtzl, bltzl, bgezl and bgezall. */
__asm__(
    ".text\n.set noreorder\n.globl likely\n.type likely,@function\n.ent likely\nlikely:\n"
    "move $v0, $zero\n"
    "beql $a0, $a1, 1f\n"
    "addiu $v0, $v0, 1\n"
    "addiu $v0, $v0, 16\n"
    "1: bnel $a0, $a2, 2f\n"
    "addiu $v0, $v0, 2\n"
    "addiu $v0, $v0, 32\n"
    "2: blezl $a0, 3f\n"
    "addiu $v0, $v0, 4\n"
    "addiu $v0, $v0, 64\n"
    "3: bgtzl $a1, 4f\n"
    "addiu $v0, $v0, 8\n"
    "addiu $v0, $v0, 128\n"
    "4: bltzl $a2, 5f\n"
    "addiu $v0, $v0, 256\n"
    "addiu $v0, $v0, 512\n"
    "5: bgezl $a3, 6f\n"
    "addiu $v0, $v0, 1024\n"
    "addiu $v0, $v0, 2048\n"
    "6: move $t0, $ra\n"
    "bgezall $a3, likely_leaf\n"
    "addiu $v0, $v0, 4096\n"
    "move $ra, $t0\n"
    "bltzal $a3, likely_leaf\n"
    "nop\n"
    "move $ra, $t0\n"
    "jr $ra\n"
    "nop\n"
    ".end likely\n.size likely, .-likely\n"
    ".globl likely_leaf\n.type likely_leaf,@function\n.ent likely_leaf\nlikely_leaf:\n"
    "jr $ra\n"
    "addiu $v1, $v1, 7\n"
    ".end likely_leaf\n.size likely_leaf, .-likely_leaf\n.set reorder\n");

/* C's tests of NaN as the compiler writes them: quiet and signalling compares, with and without
 * the unordered bit, each bit one test. */
#define NAN_TESTS(a, b)                                                                                 \
  (__builtin_isnan(a) | __builtin_isnan(b) << 1 | !(a >= b) << 2 | !(a < b) << 3 | !(a <= b) << 4     \
   | !(a > b) << 5 | __builtin_islessgreater(a, b) << 6 | __builtin_isunordered(a, b) << 7             \
   | (a == b) << 8 | (a != b) << 9 | __builtin_isgreater(a, b) << 10 | __builtin_isless(a, b) << 11    \
   | __builtin_isgreaterequal(a, b) << 12 | __builtin_islessequal(a, b) << 13)
int nan_s(float a, float b) { return NAN_TESTS(a, b); }
int nan_d(double a, double b) { return NAN_TESTS(a, b); }

/* A tail call through a table of function pointers in .bss (the compiler's jump-table pattern),
 * filled as the code runs; an empty entry gives -1. */
typedef int (*fx_fn)(int, int);
fx_fn fx_table[4];
NOINLINE int fx_add(int v, int c) { return v + c; }
NOINLINE int fx_sub(int v, int c) { return v - c * 3; }
NOINLINE int fx_dispatch(int i, int v, int c) { fx_fn f = fx_table[i & 3]; return f ? f(v, c) : -1; }
int fx_run(int i, int v) {
  fx_table[0] = fx_add; fx_table[1] = fx_sub; fx_table[3] = callee;
  return fx_dispatch(i, v, 7) * 1000 + fx_dispatch(i + 1, v, 5);
}

/* jalr and jr through a register their delay slot writes: the jump goes where the register pointed
 * before the slot (slot_one), and the callee sees the slot's value (v1 = 0: t0 and t9 equal t1). */
__asm__(
    ".text\n.set noreorder\n.globl jalr_slot\n.type jalr_slot,@function\n.ent jalr_slot\njalr_slot:\n"
    "addiu $sp, $sp, -24\n"
    "sw $ra, 20($sp)\n"
    "lui $t0, %hi(slot_one)\n"
    "addiu $t0, $t0, %lo(slot_one)\n"
    "lui $t1, %hi(slot_two)\n"
    "addiu $t1, $t1, %lo(slot_two)\n"
    "move $t9, $t1\n"
    "jalr $t0\n"
    "move $t0, $t1\n"
    "lw $ra, 20($sp)\n"
    "addiu $v0, $v0, 1000\n"
    "jr $ra\n"
    "addiu $sp, $sp, 24\n"
    ".end jalr_slot\n.size jalr_slot, .-jalr_slot\n"
    ".globl jr_slot\n.type jr_slot,@function\n.ent jr_slot\njr_slot:\n"
    "lui $t9, %hi(slot_one)\n"
    "addiu $t9, $t9, %lo(slot_one)\n"
    "lui $t0, %hi(slot_two)\n"
    "addiu $t0, $t0, %lo(slot_two)\n"
    "move $t1, $t0\n"
    "jr $t9\n"
    "move $t9, $t0\n"
    ".end jr_slot\n.size jr_slot, .-jr_slot\n"
    ".globl slot_one\n.type slot_one,@function\n.ent slot_one\nslot_one:\n"
    "subu $v1, $t0, $t1\n"
    "subu $t2, $t9, $t1\n"
    "sll $t2, $t2, 8\n"
    "or $v1, $v1, $t2\n"
    "jr $ra\n"
    "addiu $v0, $a0, 100\n"
    ".end slot_one\n.size slot_one, .-slot_one\n"
    ".globl slot_two\n.type slot_two,@function\n.ent slot_two\nslot_two:\n"
    "li $v1, 0x7777\n"
    "jr $ra\n"
    "addiu $v0, $a0, 200\n"
    ".end slot_two\n.size slot_two, .-slot_two\n.set reorder\n");
)";

// The 16 compare conditions of one format on f12 and f14, condition k setting bit k of v0: the even
// ones set it past a bc1f, the odd ones set it first and clear it past a bc1t.
std::string compare_conditions(char format) {
    // The order is that of the four-bit condition field in c.cond.fmt, so index k is the encoding
    // itself: bit 0 makes the compare true for unordered operands, bit 1 for equal, bit 2 for
    // less, and bit 3 selects the signalling forms. For 1.0 and 2.0 the conditions with bit 2 hold
    // (4 to 7 and 12 to 15), so v0 comes back as 0xF0F0; with a NaN on either side the odd
    // conditions hold and v0 is 0xAAAA.
    static const char* const kConditions[] = {"f",  "un",   "eq",  "ueq", "olt", "ult", "ole", "ule",
                                              "sf", "ngle", "seq", "ngl", "lt",  "nge", "le",  "ngt"};
    const std::string name = fmt::format("fcond_{}", format);
    std::string s = fmt::format(".text\n.set noreorder\n.globl {0}\n.type {0},@function\n.ent {0}\n{0}:\n"
                                "move $v0, $zero\n",
                                name);
    // Both shapes leave bit k set exactly when the condition is true, so one result word covers a
    // branch on false and a branch on true. The immediates go through ori and xori, which
    // zero-extend: bit 15 (0x8000) does not spread into the upper half of v0.
    for (unsigned k = 0; k < 16; ++k) {
        // The nop after the compare keeps an instruction between c.cond and the branch that reads
        // its flag, which MIPS III code has to leave there, and the nop after the branch is its
        // delay slot. Under noreorder the assembler supplies neither. The label 1 is defined again
        // for each condition, and 1f picks the next one ahead.
        const std::string compare = fmt::format("c.{}.{} $f12, $f14\nnop\n", kConditions[k], format);
        if (k % 2 == 0)
            s += fmt::format("{}bc1f 1f\nnop\nori $v0, $v0, {}\n1:\n", compare, 1u << k);
        else
            s += fmt::format("ori $v0, $v0, {1}\n{0}bc1t 1f\nnop\nxori $v0, $v0, {1}\n1:\n", compare, 1u << k);
    }
    s += fmt::format("jr $ra\nnop\n.end {0}\n.size {0}, .-{0}\n.set reorder\n", name);
    // The text is to stand inside a C string literal in mod.c, so each newline becomes a backslash
    // and an n; a raw newline would break the literal. The statements in kModSource are written
    // with that escape already, as they sit in a raw string.
    std::string quoted;
    for (char c : s) quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
    return "__asm__(\"" + quoted + "\");\n";
}

std::string mod_source() { return kModSource + compare_conditions('s') + compare_conditions('d'); }

// qemu side: _start runs every row through call_record and writes the results to standard output.
constexpr const char* kDriverStart = R"(
__asm__(
    ".text\n.set noreorder\n.globl call_record\n.ent call_record\ncall_record:\n"
    "addiu $sp, $sp, -32\nsw $ra, 28($sp)\nsw $s0, 24($sp)\nmove $s0, $a2\nmove $t9, $a0\n"
    "lw $t0, 16($a1)\nmtc1 $t0, $f12\nlw $t0, 20($a1)\nmtc1 $t0, $f13\n"
    "lw $t0, 24($a1)\nmtc1 $t0, $f14\nlw $t0, 28($a1)\nmtc1 $t0, $f15\n"
    "lw $a0, 0($a1)\nlw $a2, 8($a1)\nlw $a3, 12($a1)\nlw $a1, 4($a1)\nmove $v0, $zero\nmove $v1, $zero\nmtc1 $zero, $f0\nmtc1 $zero, $f1\n"
    "jalr $t9\nnop\n"
    "sw $v0, 0($s0)\nsw $v1, 4($s0)\nmfc1 $t0, $f0\nsw $t0, 8($s0)\nmfc1 $t0, $f1\nsw $t0, 12($s0)\n"
    "lw $ra, 28($sp)\nlw $s0, 24($sp)\njr $ra\naddiu $sp, $sp, 32\n.end call_record\n"
    ".globl _start\n.ent _start\n_start:\njal drive\nnop\n"
    "move $a0, $zero\nli $v0, 4001\nsyscall\n.end _start\n.set reorder\n");
void call_record(void* fn, const unsigned* in, unsigned* out);
static void sys_write(const void* p, unsigned n) {
  register unsigned a0 __asm__("$4") = 1; register const void* a1 __asm__("$5") = p;
  register unsigned a2 __asm__("$6") = n; register unsigned v0 __asm__("$2") = 4004;
  __asm__ volatile("syscall" : "+r"(v0) : "r"(a0), "r"(a1), "r"(a2) : "$3", "$7", "memory");
}
unsigned char zbuf[128] __attribute__((aligned(16)));
)";

// The driver declares zbuf with a literal 128, which has to stay equal to this: the reset, the
// copy into the results and the host comparison all run to this size. rmodes and rmore fill the
// buffer completely, four modes of 32 bytes each.
constexpr uint32_t kBufferSize = 128;
// The upper twelve bits are the mark and the lower twenty an offset, so 0xB0F00040 becomes zbuf +
// 64 on both sides. The eight words of a row are all tested, float bits included, so a plain input
// beginning with 0xB0F would be turned into an address.
constexpr uint32_t kBufMarker = 0xB0F00000; // input words of this form are buffer addresses
// The stack grows down from here, above the image linked at 0x00410000 and below the first place
// of a relocated section, 0x01200000. The sign bit is clear, so the sign-extended 64-bit register
// equals the constant and can be compared with it whole.
constexpr uint32_t kStackTop = 0x00F00000;

// Copies the bits without arithmetic, so the sign of a zero and the payload of a NaN reach the row
// unchanged; 1.5f gives 0x3FC00000.
uint32_t fbits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// The low word comes first because a double in a 32-bit register pair has its low word in the even
// register: f12 low, f13 high. 1.5 gives {0, 0x3FF80000}, and a row takes the two in that order as
// words 4 and 5, or 6 and 7.
std::pair<uint32_t, uint32_t> dbits(double d) { // (low word, high word)
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return {uint32_t(u), uint32_t(u >> 32)};
}

// One call with its raw register inputs. The same words feed the qemu driver and the host run, so
// a row has no expected value of its own; the reference is what qemu wrote at the row's index.
struct Row {
    std::string fn;
    uint32_t in[8]; // a0..a3, f12..f15
};

// Builds the table in a fixed order. The position of a row ties its qemu result to its host result
// and is the number shown in a failure. Memory other than the buffer also persists from one row to
// the next, so both runs must take the rows in this order.
std::vector<Row> rows() {
    std::vector<Row> r;
    // Takes up to four words for a0 to a3 and leaves the rest of the row zero, floating-point
    // words included, so {3} means a0 = 3 with the other registers clear.
    auto ints = [&r](const char* fn, const std::vector<std::vector<uint32_t>>& sets) {
        for (const auto& s : sets) {
            Row row{fn, {}};
            for (size_t i = 0; i < s.size() && i < 4; ++i) row.in[i] = s[i];
            r.push_back(row);
        }
    };
    const uint32_t B = kBufMarker;
    // The third row overflows a + b, and the last has shift counts past 31 (c = 33 shifts by 1).
    // What the compiler makes of a signed overflow does not matter here, because both sides run
    // the same machine code.
    ints("arith", {{1, 2, 3, 4},
                   {0xFFFFFFF0, 7, 0x12345, 0x80000000},
                   {0x7FFFFFFF, 0x7FFFFFFF, 31, 0xFFFFFFFF},
                   {1000, 0xFFFFFC18, 33, 65}});
    // In the last row b and d are zero, so b | 1 and d | 1 make both divisors 1, and a = 999 is
    // the largest value for which a < 1000 still adds its 1.
    ints("uarith", {{1, 2, 3, 4}, {0xFFFFFFFF, 0x80000000, 0xDEADBEEF, 17}, {999, 0, 12345, 0}});
    // The target is big-endian, so a 64-bit argument has its upper word in the lower-numbered
    // register: {0, 5, 0, 7} is x = 5, y = 7. The second row has y = -63, whose shift count y & 63
    // is 1; the last has x = -2 and y = 40, a count that crosses the 32-bit halves.
    ints("wide", {{0, 5, 0, 7},
                  {0x12345678, 0x9ABCDEF0, 0xFFFFFFFF, 0xFFFFFFC1},
                  {0x80000000, 0, 0x7FFFFFFF, 0xFFFFFFFF},
                  {0xFFFFFFFF, 0xFFFFFFFE, 0, 40}});
    // The first product is 0xFFFFFFFE00000001, which comes back as v0 = 0xFFFFFFFE and v1 = 1,
    // upper word first.
    ints("umul", {{0xFFFFFFFF, 0xFFFFFFFF}, {123456, 654321}, {0x80000000, 2}});
    // In the second row the product is 2 to the 62nd and the shifted a is minus 2 to the 63rd. The
    // sum is 0xC000000000000000, so v0 is 0xC0000000 and v1 is 0.
    ints("smul", {{0xFFFFFFFF, 0x7FFFFFFF}, {0x80000000, 0x80000000}, {-3000u, 7000}});
    // The second row makes d | 1 equal to -1, which is why its c is 0x7FFFFFFF and not 0x80000000.
    // The last row has b = d = 0: 5 / 1 * 7 + 5 % 1 + (-5 / 1) + (-5 % 2) = 35 + 0 - 5 - 1 = 29.
    ints("divmod", {{100, 7, 0xFFFFFF9C, 7}, {0xFFFFFFFF, 0x10, 0x7FFFFFFF, 0xFFFFFFFE}, {5, 0, 0xFFFFFFFB, 0}});
    // The loads stay in the first 32 bytes and the stores fall in bytes 32 to 59, so a misplaced
    // store shows in the buffer. With n = 5 the signed half is read at bytes 12 and 13 and the
    // unsigned one at 18 and 19; n = -1 takes the last index of each small range except the
    // unsigned byte, which wraps to p[0].
    ints("mem", {{B, 0}, {B, 5}, {B, 0xFFFFFFFF}, {B, 0x12345}});
    // The value k packs two offsets, its low three bits for the read and the next two for the
    // write. 6 + 8 reads at byte 7 and writes at byte 34; 7 + 24 reads at byte 8 and writes at
    // byte 36. The struct is 12 bytes long, so the reads and writes do not overlap.
    ints("unaligned", {{B, 0, 0x11223344}, {B, 3, 0xCAFEBABE}, {B, 6 + 8, 0x7FFFFFFF}, {B, 7 + 24, 1}});
    // The first row fills the upper half of the buffer from the lower half in reverse order,
    // ending exactly at byte 127. The last has n = 0 and must leave the buffer as the pattern.
    ints("copy_words", {{B + 64, B, 16}, {B + 64, B + 4, 5}, {B, B, 0}});
    // With n = 0 the first loop is skipped and m = 0x7FFFFFFF goes through the second alone:
    // fifteen pairs of set bits give 45 and the top bit 1 more, so the result is 46.
    ints("loop", {{10, 3}, {100, 5}, {0, 0x7FFFFFFF}, {1000, 1}});
    // The value 6 lies between cases but has none of its own, while 8 and 0xFFFFFFFF lie outside
    // the range; these three must reach the default and give -1.
    ints("pick", {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 10}, {0xFFFFFFFF, 1}});
    ints("sparse", {{3}, {100}, {1000}, {uint32_t(-5)}, {4}});
    // The first row gives callee(1, 2) + callee(3, 4) * 2 + tail(1, 4) = 1 + 10 + 11 = 22; tail
    // swaps its arguments, so its part is callee(4, 1).
    ints("caller", {{1, 2, 3, 4}, {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 9}});
    ints("fib", {{10}, {1}, {15}});
    // The first row is fib(9) * 3 + fib(12) - 5 * 9 + 3 = 102 + 144 - 45 + 3 = 204. The mask of 15
    // inside fib_mix bounds the recursion, so the second row can pass 0xFFFFFFFF as a.
    ints("fib_mix", {{9, 3, 12, 5}, {0xFFFFFFFF, 0x7FFFFFFF, 2, 0x80000000}});
    ints("rpoly", {{0, 5}, {6, 7}, {12, 0xFFFFFF85}});
    ints("mcall", {{0, 3}, {20, 7}, {100, 0xFFFFFFFD}});
    // With a0 = 1 the inner call has a0 = 0 and branches out ahead of its multu, so the second
    // mflo and mfhi must read the outer product. The square of 0x12345 passes 32 bits and leaves 1
    // in HI, so neither half is trivially zero.
    ints("hilo_keep", {{0, 9}, {1, 0xDEADBEEF}, {1, 0x12345}});
    // Adding the double to itself raises only its exponent, so the first row returns v0 =
    // 0x40190000 and v1 = 0x12345679. The last row has just the lowest bit of the fraction set,
    // which would be lost if the value went through a single.
    ints("dpair", {{0x40090000, 0x12345679}, {0xC1234567, 0x89ABCDEF}, {0x3FF00000, 1}});
    ints("i2d", {{7, 3}, {0xFFFFFFFF, 0x80000000}});
    // A likely branch runs its delay slot only when taken. For {1, 1, 1, 1} the steps add 1, 32,
    // 64, 8, 512, 1024 and 4096, so v0 is 5737. The leaf is entered once, through bgezall, and
    // leaves v1 = 7; bltzal is not taken but still writes ra, hence the move that restores it.
    ints("likely", {{1, 1, 1, 1}, {0, 2, 0, 0xFFFFFFFF}, {0xFFFFFFFF, 0, 5, 0}, {3, 0xFFFFFFFF, 0xFFFFFFFF, 4}});
    // The byte at offset 5 is never stored, so the buffer's pattern reaches the result. For the
    // first row it is byte 21, 0x14, and the word read back at offset 4 is 0x44143344; v0 ends as
    // 0x44052200. The second row has a set sign bit in the half that lh loads.
    ints("widths", {{B + 16, 0x11223344}, {B + 40, 0x80FF7F01}});
    // For {0, 5} a0 becomes 7, the start value is 16 + 7 = 23 and the loop adds callee(i, 5) for i
    // = 4 down to 1, that is 7 + 4 + 1 - 2, giving 33. {3, 4} leaves early with 10. In the last
    // row the delay slot's addition wraps to 0x80000003, which the sign-extension check then sees.
    ints("early_out", {{0, 5}, {2, 9}, {0xFFFFFFFF, 1}, {3, 4}, {100, 1}, {0x7FFFFFFC, 2}});
    // For 5 the three drops make 48, or 0x300000 once shifted. The words left behind are 5, 6 and
    // 0x70 (7 shifted by sp_pass), so v0 is (0x300005 ^ 6) + 0x70 = 0x300073, and v1 is the saved
    // 5.
    ints("sp_walk", {{5}, {0x80000001}});
    // The first row gives fx_add(10, 7) * 1000 + fx_sub(10, 5) = 17000 - 5 = 16995. With i = 2 the
    // entry is empty and counts as -1, so the result is -1000 + 25 = -975; this needs .bss to read
    // as zero. With i = 3 the second index wraps to 0.
    ints("fx_run", {{0, 10}, {1, 10}, {2, 10}, {3, 0xFFFFFFF0}});
    // For 5 the result is 105 + 1000 = 1105 with v1 = 0. A jump that used the value written in the
    // delay slot would land in slot_two instead, giving 1205 and v1 = 0x7777.
    ints("jalr_slot", {{5}, {0xFFFFFFFF}});
    ints("jr_slot", {{9}});
    // Singles travel in f12 and f14 with the odd halves f13 and f15 zero. The integer a0 is there
    // for rounding, which takes its mode from it; the other functions called through this helper
    // get 0.
    auto floats = [&r](const char* fn, uint32_t a0, const std::vector<std::pair<float, float>>& sets) {
        for (auto [x, y] : sets) r.push_back({fn, {a0, 0, 0, 0, fbits(x), 0, fbits(y), 0}});
    };
    floats("fops", 0, {{1.5f, 2.25f}, {-3.0f, 0.0f}, {100.0f, -0.125f}, {2.0f, 2.0f}, {1e30f, 1e-30f}});
    floats("fcaller", 0, {{1.5f, 2.25f}, {-7.0f, 0.5f}});
    floats("floop", 0, {{1.5f, 2.25f}, {-3.0f, 0.125f}, {0.0f, 0.0f}});
    // The modes are those of the control register: 0 nearest, 1 toward zero, 2 upward, 3 downward.
    // For 2.5f cvt.w.s gives 2, 2, 3 and 2, while round.w.s gives 2 in each; in mode 1, v1 is
    // therefore 0x201, the mode read back under the rounded value.
    for (uint32_t mode : {0u, 1u, 2u, 3u})
        floats("rounding", mode, {{2.5f, 2.5f}, {-2.5f, -2.5f}, {2.7f, 2.7f}, {-0.4f, -0.4f}, {3.5f, 3.5f}});
    // Halves go to even in every mode; the largest double below a half must not reach 1 (nor its
    // neighbour above it fall to 0).
    for (uint32_t mode : {0u, 1u, 2u, 3u})
        for (double x : {0.49999999999999994, 0.5000000000000001, 0.5, -0.5, 1.5, 2.5, -2.5, 3.5, -0.49999999999999994,
                         2147483646.5, -1000000000.5, 1e9 + 0.4999999})
            r.push_back({"round_double", {mode, 0, 0, 0, dbits(x).first, dbits(x).second, 0, 0}});
    // Halfway and inexact cases in every mode, where the modes give different results (quotients kept
    // inside the 32-bit range, where qemu converts as the console does).
    for (auto [x, y] : std::vector<std::pair<double, double>>{
             {7.0, 2.0}, {-5.0, 2.0}, {1.0, 3.0}, {-1.0, 3.0}, {1e-17, 1.0}, {0.1, 0.7}, {1e9 + 0.5, -1.0}}) {
        auto [xl, xh] = dbits(x);
        auto [yl, yh] = dbits(y);
        r.push_back({"rmodes", {B, 0, 0, 0, xl, xh, yl, yh}});
        // The word for cvt.s.w stays between 0x7FFFFF82 and 0x7FFFFFC1, strictly between the
        // neighbouring singles 0x7FFFFF80 and 0x80000000, so the conversion is inexact for any xl.
        // With xl = 0 it lies one above the midpoint: nearest and upward give 0x80000000, the
        // other two modes 0x7FFFFF80.
        r.push_back({"rmore", {0x7FFFFFC1u - xl % 64, B, 0, 0, xl, xh, yl, yh}});
        // The second mode is always another than the first, so a quotient computed once and reused
        // across the ctc1 would show wherever the two modes round differently. Each pair of
        // operands makes eight rows.
        for (uint32_t a : {0u, 1u, 2u, 3u})
            for (uint32_t b : {(a + 1) % 4, (a + 2) % 4}) r.push_back({"rtwice", {a, b, B, 0, xl, xh, yl, yh}});
    }
    // In nearest mode 1.0f / 3.0f is 0x3EAAAAAB and downward it is 0x3EAAAAAA; 2.5f converts to 3
    // upward and to 2 in the other modes. A division folded ahead of time in the nearest mode
    // would therefore fail in some of these rows.
    for (uint32_t mode : {0u, 1u, 2u, 3u}) r.push_back({"rconst", {mode, 0, 0, 0, 0, 0, 0, 0}});
    auto doubles = [&r](const char* fn, const std::vector<std::pair<double, double>>& sets) {
        for (auto [x, y] : sets) {
            auto [xl, xh] = dbits(x);
            auto [yl, yh] = dbits(y);
            r.push_back({fn, {0, 0, 0, 0, xl, xh, yl, yh}});
        }
    };
    doubles("dops", {{1.5, 2.25}, {-3.0, 0.0}, {1e300, -1e-300}, {7.0, 7.0}});
    // The rows give 19 (bits 1, 2 and 16), 24 (8 and 16) and 6 (2 and 4). Zeros of opposite sign
    // compare equal, so the last is 6 as well.
    doubles("fcmp", {{1.0, 2.0}, {2.0, 1.0}, {3.0, 3.0}, {-0.0, 0.0}});
    // The second loop comes to 10 for these values of y, since the factors i - 2 sum to zero. The
    // last row skips the Newton steps because g is 0, where r / g would be a NaN, and returns
    // exactly 10.
    doubles("dloop", {{2.0, 1.5}, {-1e6, 3.25}, {0.0, -7.0}});
    doubles("d2f", {{1.0 / 3.0, 0}, {-1e10, 0}, {123.456, 0}});
    // The casts in f2i truncate toward zero: the first row is 2 * 3 + (-7) = -1. A single followed
    // by a double still puts the double in the f14 and f15 pair, so word 5 stays zero.
    for (auto [x, y] : std::vector<std::pair<float, double>>{{2.9f, -7.9}, {-100.5f, 1e6}}) {
        auto [yl, yh] = dbits(y);
        r.push_back({"f2i", {0, 0, 0, 0, fbits(x), 0, yl, yh}});
    }
    for (float f : {1.0f, -2.5f, 1e20f}) r.push_back({"f2d", {0, 0, 0, 0, fbits(f), 0, 0, 0}});
    // Ordered pairs (less, greater, equal, zeros of two signs, infinities) and NaNs in either place
    // and both, quiet and signalling for the console (whose quiet bit is the host's signalling one).
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // The two differ in bit 22, the top bit of the fraction: clear in the first and set in the
    // second. They are made with bit_cast, since arithmetic on a NaN could change its bits; the
    // negated one in the list differs by its sign. With {quiet, 1.0f} nan_s returns 0x2BD: the NaN
    // test, the four negated compares, unordered and not equal.
    const float quiet = std::bit_cast<float>(0x7FBFFFFFu), other = std::bit_cast<float>(0x7FC00000u);
    for (const char* fn : {"fcond_s", "nan_s"})
        floats(fn, 0,
               {{1.0f, 2.0f},
                {2.0f, 1.0f},
                {3.0f, 3.0f},
                {-0.0f, 0.0f},
                {kInf, kInf},
                {-kInf, 1.0f},
                {quiet, 1.0f},
                {-1.0f, other},
                {-quiet, std::bit_cast<float>(0x7F800001u)},
                {kInf, other}});
    constexpr double kInfD = std::numeric_limits<double>::infinity();
    // The same split for doubles, where bit 51 is the one that tells the kinds apart.
    const double quiet_d = std::bit_cast<double>(0x7FF7FFFFFFFFFFFFull);
    const double other_d = std::bit_cast<double>(0xFFF8000000000000ull);
    for (const char* fn : {"fcond_d", "nan_d"})
        doubles(fn, {{1.0, 2.0},
                     {2.0, 1.0},
                     {3.0, 3.0},
                     {-0.0, 0.0},
                     {kInfD, kInfD},
                     {-kInfD, 1.0},
                     {quiet_d, 1.0},
                     {-1.0, other_d},
                     {quiet_d, other_d},
                     {kInfD, quiet_d}});
    return r;
}

// The driver text repeats this formula for the qemu side, so the two must change together. The
// factor is odd, so the 128 bytes have distinct values and a load from the wrong offset shows;
// byte 7, for example, is 270 modulo 256 = 14.
uint8_t pattern(uint32_t i) { return uint8_t(i * 37 + 11); }

std::string run(const std::string& command) { return run_command(command); }

// A file that cannot be opened reads as an empty string, without an error. After a failed build it
// is the size check on qemu.out that stops the run.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The results are written by big-endian code, so the first byte is the highest whatever the host's
// order: 00 00 16 69 is 5737.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The runtime's entry points as the loader hands them to an offline library, standing in here.
[[noreturn]] void stand_in_switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    // The entry point must not return to the translated code, so the process ends here and the
    // message on stderr is what remains. A wrong jump-table target thus stops the whole test
    // program instead of failing one row.
    std::fprintf(stderr, "switch %s %08X %08X\n", func, vram, jtbl);
    std::abort();
}
[[noreturn]] void stand_in_break(uint32_t vram) {
    std::fprintf(stderr, "break %08X\n", vram);
    std::abort();
}
// The translated functions by the address they run at, for calls through a register.
std::map<uint32_t, TranslatedFunc> g_functions_by_vram;
// Calls through a register, such as the one in fx_dispatch, arrive here with an address read from
// guest memory or built in registers. The map is filled for the current run before the first row;
// an address that is not the start of a function ends the process.
TranslatedFunc stand_in_lookup(uint32_t vram) {
    auto it = g_functions_by_vram.find(vram);
    if (it != g_functions_by_vram.end()) return it->second;
    std::fprintf(stderr, "no function at %08X\n", vram);
    std::abort();
}
void stand_in_status_write(RegisterContext* ctx, uint32_t value) { ctx->status = value; }
uint32_t stand_in_status_read(const RegisterContext* ctx) { return ctx->status; }

// Writes an entry point into the library's variable of that name; false when it has none.
template <typename F>
bool bind(void* so, const char* name, F entry) {
    // The cast from void* checks nothing, so F must be the exact type of the library's variable. A
    // missing name stops the chain of calls in run_differential before any translated function
    // runs.
    void* variable = dlsym(so, name);
    if (variable == nullptr) return false;
    *static_cast<F*>(variable) = entry;
    return true;
}

// A 4 GiB image indexed by the 32-bit offset from 0x80000000, as translated code addresses RDRAM.
struct HostMemory {
    uint8_t* base = nullptr;
    // The full range of a 32-bit offset is mapped, so a wrong guest address lands in the image and
    // shows as a wrong result instead of a host fault. The shift needs a 64-bit size_t.
    static constexpr size_t kSize = size_t(1) << 32;
    HostMemory() {
        // MAP_NORESERVE and an anonymous mapping mean that pages cost memory only once touched.
        // They start as zeros, which gives the linked image its empty .bss (fx_table) without a
        // separate step.
        void* p = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // mmap reports failure with MAP_FAILED, which is not null; it is turned into a null base
        // here so that the caller and the destructor can test for it.
        base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    // The object owns the mapping, so it is used in place and not copied: a second copy would
    // unmap the same range again.
    ~HostMemory() {
        if (base) munmap(base, kSize);
    }
    // Guest words are kept in the host's little-endian order, so a guest byte address has its two
    // low bits flipped. Guest 0x00410000 has offset 0x80410000 and its byte lies at 0x80410003,
    // the top byte of the host word there.
    uint8_t& byte(uint32_t vram) { return base[(vram - 0x80000000u) ^ 3u]; }
};

// Where a relocated mod is linked, and where its sections are placed: each apart from the others,
// moved by a distance of its own.
constexpr uint32_t kLinkVram = 0x80E00000;
// Section 0 goes to 0x01200000, section 1 to 0x01301230 and section 2 to 0x01402460. The step
// changes the low half of an address as well as the high one, so both parts of a split address
// must be relocated. A section with its zero-filled part has to fit within one step.
uint32_t placed_at(size_t section) { return 0x01200000u + uint32_t(section) * 0x00101230u; }

// The mod object as a relocated mod (its sections linked at kLinkVram), whose code is translated
// with every section moving at load. False with a message when it cannot be built.
bool relocated_context(const std::string& object, ModSymbolContext& ctx, std::string& error) {
    zarn_test::BuiltMod built;
    try {
        built = zarn_test::build_mips_mod_from_object({}, object, kLinkVram, {});
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (parse_mod_symbols(built.syms.data(), built.syms.size(), built.binary.data(), built.binary.size(), {}, ctx) !=
        SymbolFileResult::ok) {
        error = "the symbol file does not parse";
        return false;
    }
    // Names are matched by position, so this relies on the parse keeping the builder's order of
    // functions. run_differential finds functions by these names, both in the shared object and
    // for the rows.
    for (size_t i = 0; i < ctx.functions.size() && i < built.functions.size(); ++i)
        ctx.functions[i].name = built.functions[i].first;
    ctx.binary = built.binary; // the loader's part: the parse reads the code out of it
    return true;
}

// A relocated mod's sections into memory at their places, with their zero-filled parts, and every
// word that holds an address of the mod (a jump table's entries) moved as the loader moves it.
void place_sections(const ModSymbolContext& ctx, const std::function<uint8_t&(uint32_t)>& byte) {
    for (size_t k = 0; k < ctx.sections.size(); ++k) {
        const Section& s = ctx.sections[k];
        for (uint32_t i = 0; i < s.size; ++i) byte(placed_at(k) + i) = ctx.binary[s.rom_addr + i];
        // The zero-filled part follows the section's bytes directly. It has no bytes in
        // ctx.binary, so it is cleared here instead of copied.
        for (uint32_t i = 0; i < s.bss_size; ++i) byte(placed_at(k) + s.size + i) = 0;
        for (const RelocRecord& r : s.relocs) {
            // Only type 2 against a section of this mod is applied, a whole 32-bit word holding an
            // address. The other kinds are left as they are in the image: the host runs translated
            // code, which takes the section places from the address table and not from these
            // instruction bytes.
            if (r.type != 2 || r.reference_symbol || r.target_section >= ctx.sections.size()) continue;
            // The record's address is a link address, so the offset within its own section is
            // moved to that section's place, while the value uses the place of the target section.
            // A word 0x10 into section 1 is written at 0x01301240. The four bytes go in big-endian
            // order.
            const uint32_t at = placed_at(k) + (r.address - s.vram);
            const uint32_t value = placed_at(r.target_section) + r.target_section_offset;
            for (uint32_t b = 0; b < 4; ++b) byte(at + b) = uint8_t(value >> (24 - 8 * b));
        }
    }
}

// `level`: the optimisation the translated source is built with, each the project builds mods at.
// `relocated`: the functions as a mod whose sections the loader places apart, else as linked.
void run_differential(bool live, const char* level = "-O1", bool relocated = false) {
    char dir_template[] = "/tmp/n64zarn_diff_XXXXXX";
    // mkdtemp rewrites the X characters in place, so the array must be writable and d is copied
    // from it afterwards. The ASSERT macros return from this function on failure, which is why the
    // cleanup below is done by a destructor.
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string d = dir_template;
    // The folder goes when the run ends, after a failure too (N64ZARN_KEEP_DIFF keeps it to look into).
    struct Cleanup {
        std::string dir;
        void* so = nullptr;
        ~Cleanup() {
            // The library is closed before its folder is removed. The removal takes an error_code
            // so that a failure there cannot throw out of the destructor.
            if (so) dlclose(so);
            std::error_code ignored;
            if (!std::getenv("N64ZARN_KEEP_DIFF")) std::filesystem::remove_all(dir, ignored);
        }
    } cleanup{d};
    const std::vector<Row> table = rows();

    // The qemu driver: every row, in order, with the buffer reset to its pattern first.
    std::string driver = kDriverStart;
    // The map is sorted by name, and that order gives each function its index: the ids are
    // numbered by one walk over it and the fns array is written by another. A name added between
    // the two would shift the entries.
    std::map<std::string, int> fn_ids;
    for (const auto& row : table) fn_ids.emplace(row.fn, 0);
    // The driver needs just the addresses, so each function is declared as a char array; that way
    // no signature has to be repeated and call_record can take any of them.
    for (const auto& [name, id] : fn_ids) driver += fmt::format("extern char {}[];\n", name);
    driver += "static const unsigned in[][9] = {\n";
    int index = 0;
    for (auto& [name, id] : fn_ids) id = index++;
    for (const auto& row : table) {
        driver += fmt::format("  {{{}", fn_ids[row.fn]);
        for (uint32_t w : row.in) driver += fmt::format(", 0x{:08X}u", w);
        driver += "},\n";
    }
    driver += "};\nstatic void* const fns[] = {";
    for (const auto& [name, id] : fn_ids) driver += name + std::string(", ");
    // One output row is 4 + 128 / 4 = 36 words: v0, v1, f0, f1 and then the buffer as the function
    // left it. The results are written in one piece after the last row, so a crash under qemu
    // leaves the file empty, not cut at the bad row.
    driver += fmt::format("}};\nstatic unsigned out[{0}][4 + {1} / 4];\n"
                          "void drive(void) {{\n"
                          "  for (unsigned r = 0; r < {0}; ++r) {{\n"
                          "    unsigned args[8];\n"
                          "    for (unsigned i = 0; i < 8; ++i) {{\n"
                          "      unsigned w = in[r][1 + i];\n"
                          "      args[i] = (w & 0xFFF00000u) == 0x{2:08X}u ? (unsigned)zbuf + (w & 0xFFFFFu) : w;\n"
                          "    }}\n"
                          "    for (unsigned i = 0; i < {1}; ++i) zbuf[i] = (unsigned char)(i * 37 + 11);\n"
                          "    call_record(fns[in[r][0]], args, out[r]);\n"
                          "    for (unsigned i = 0; i < {1}; ++i) ((unsigned char*)&out[r][4])[i] = zbuf[i];\n"
                          "  }}\n"
                          "  sys_write(out, sizeof out);\n"
                          "}}\n",
                          table.size(), kBufferSize, kBufMarker);
    // The streams are temporaries, so both files are flushed and closed at the end of their
    // statements, before the compiler reads them.
    std::ofstream(d + "/mod.c") << mod_source();
    std::ofstream(d + "/driver.c") << driver;

    // The program is linked without libraries, and some flags keep calls to them out:
    // -fno-math-errno lets the square roots be plain instructions, and the loop option stops
    // copy_words and the like from becoming memcpy. -G0 and the non-PIC flags avoid the gp
    // register, which _start does not set up, and -mfp32 keeps doubles in pairs of registers as
    // the rows lay them out.
    const std::string flags =
        "-O2 -march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -G0 -mdivide-breaks -fno-math-errno "
        "-fno-tree-loop-distribute-patterns";
    // The steps are chained with &&, so the first failure ends the chain and its messages land in
    // the log. The text address must equal sec.vram below: with .text first, byte k of image.bin
    // is taken to be at 0x00410000 + k. The image has no .bss, so zbuf and fx_table are not part
    // of it.
    std::string log =
        run("cd " + d + " && mips-linux-gnu-gcc " + flags + " -c mod.c -o mod.o 2>&1 && mips-linux-gnu-gcc " + flags +
            " -ffreestanding -c driver.c -o driver.o 2>&1 && mips-linux-gnu-gcc -nostdlib -static "
            "-Wl,--no-warn-mismatch -Wl,-Ttext=0x00410000 -e _start driver.o mod.o -o prog 2>&1 && "
            "mips-linux-gnu-objcopy -O binary -j .text -j .rodata prog image.bin 2>&1 && "
            "qemu-mips ./prog > qemu.out");
    const std::string image_str = read_file(d + "/image.bin");
    const std::string reference = read_file(d + "/qemu.out");
    const size_t row_bytes = 16 + kBufferSize;
    // This one check covers a failed compile or link as well as a qemu run that stopped early;
    // each row takes 144 bytes.
    ASSERT_EQ(reference.size(), table.size() * row_bytes) << log;

    // Function addresses and sizes: the mod object's functions, placed where the link put them.
    std::map<std::string, std::pair<uint32_t, uint32_t>> symbols;
    // Zero stands for not found and is asserted against below. The buffer belongs to the driver,
    // so it keeps this linked address in a relocated run too, apart from the placed sections.
    uint32_t zbuf = 0;
    {
        std::istringstream nm(run("mips-linux-gnu-nm -S " + d + "/prog"));
        std::string addr, size, kind, name;
        for (std::string line; std::getline(nm, line);) {
            std::istringstream f(line);
            // nm -S prints four fields for a symbol with a size. A line with fewer fails to parse
            // here and is passed over before stoul would see it; a function of the mod skipped
            // this way makes symbols.at throw further down.
            if (!(f >> addr >> size >> kind >> name)) continue;
            const uint32_t a = uint32_t(std::stoul(addr, nullptr, 16)), s = uint32_t(std::stoul(size, nullptr, 16));
            if (name == "zbuf") zbuf = a;
            if (kind == "T" || kind == "t") symbols[name] = {a, s};
        }
    }
    std::vector<std::string> mod_functions;
    {
        // The names come from mod.o and not from prog, which keeps the driver's own functions out
        // of the translation. An undefined symbol has no address field, so its line does not yield
        // three fields and is dropped.
        std::istringstream nm(run("mips-linux-gnu-nm " + d + "/mod.o"));
        std::string addr, kind, name;
        for (std::string line; std::getline(nm, line);) {
            std::istringstream f(line);
            if (f >> addr >> kind >> name && (kind == "T" || kind == "t")) mod_functions.push_back(name);
        }
    }
    ASSERT_NE(zbuf, 0u);
    ASSERT_GE(mod_functions.size(), fn_ids.size());

    ModSymbolContext ctx;
    Section sec;
    sec.vram = 0x00410000; // the -Ttext address
    sec.size = uint32_t(image_str.size());
    std::string error;
    if (relocated)
        ASSERT_TRUE(relocated_context(read_file(d + "/mod.o"), ctx, error)) << error;
    else
        ctx.sections.push_back(sec);
    if (!relocated) ctx.binary.assign(image_str.begin(), image_str.end());
    // A relocated context already has its functions from the symbol file, so the loop then runs
    // over an empty list.
    for (const auto& name : relocated ? std::vector<std::string>() : mod_functions) {
        auto [vram, size] = symbols.at(name);
        ASSERT_LE(uint64_t(vram - sec.vram) + size, ctx.binary.size()) << name;
        FunctionRecord f;
        f.vram = vram;
        f.rom = vram - sec.vram;
        f.name = name;
        f.words.resize(size / 4);
        // The code is copied as it stands in the image, so the words keep big-endian byte order in
        // memory. Masking the size matches the division above: 50 bytes would make 12 words and
        // copy 48 bytes, never past the vector's end.
        std::memcpy(f.words.data(), ctx.binary.data() + f.rom, size & ~3u);
        // The index is taken before the push_back that follows, so it is the position the record
        // is about to get; swapping the two would make it one too large.
        ctx.functions_by_vram[vram].push_back(ctx.functions.size());
        ctx.functions.push_back(std::move(f));
    }

    // Indexed like ctx.sections. Both generators' code takes the run-time place of a section from
    // this table, so it has to be complete before either one receives it, and its storage must
    // stay put while the live code may read it.
    std::vector<uint32_t> section_addresses;
    for (size_t k = 0; k < ctx.sections.size(); ++k) section_addresses.push_back(relocated ? placed_at(k) : sec.vram);
    mips::configure_decoder(mips::mod_decoder_config());
    std::vector<std::vector<uint32_t>> statics(1);
    std::ostringstream text;
    std::string refused;
    void* so = nullptr;
    LiveGeneratorResult result;
    std::map<std::string, TranslatedFunc> functions;
    // Googletest allows one capture of stdout at a time. Each branch below ends the capture before
    // its first ASSERT can return, since a capture left open would break the next test that starts
    // one.
    testing::internal::CaptureStdout();
    if (!live) {
        CxxGenerator gen(ctx);
        for (size_t i = 0; i < ctx.functions.size(); ++i)
            if (!translate_function(gen, ctx, i, text, StaticFunctionLists(statics), true))
                refused += ctx.functions[i].name + " ";
        testing::internal::GetCapturedStdout();
        // The names of the refused functions are collected first, so a failure lists them together
        // instead of stopping at the first.
        ASSERT_EQ(refused, "");
        ASSERT_FALSE(gen.failed());
        std::ofstream(d + "/translated.cpp") << gen.source();
        // The source is a whole library: it links with nothing left undefined.
        log = run(fmt::format("{} -std=c++20 {} -fPIC -shared -Wall -Wextra -Werror -ffp-contract=off -Wl,-z,defs -I{} "
                              "{}/translated.cpp -o {}/translated.so 2>&1",
                              N64ZARN_HOST_CXX, level, N64ZARN_ABI_INCLUDE, d, d));
        // The compile must be silent: with -Werror a warning is an error, and its text is what the
        // log shows. -ffp-contract=off matters for the results, as a product and a sum fused into
        // one operation would round once where the MIPS code rounds twice.
        ASSERT_EQ(log, "") << "translated source in " << d << " (kept with N64ZARN_KEEP_DIFF=1)";
        so = dlopen((d + "/translated.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // Handed over at once, so that a failed ASSERT below still closes the library.
        cleanup.so = so;
        ASSERT_NE(so, nullptr) << dlerror();
        ASSERT_TRUE(bind(so, "switch_error", &stand_in_switch_error) && bind(so, "do_break", &stand_in_break) &&
                    bind(so, "get_function", &stand_in_lookup) &&
                    bind(so, "cop0_status_write", &stand_in_status_write) &&
                    bind(so, "cop0_status_read", &stand_in_status_read));
        // The library has its own array of section places, filled here before the first call; code
        // that ran earlier would compute addresses from whatever the array held.
        auto* addresses = static_cast<uint32_t*>(dlsym(so, "section_addresses"));
        ASSERT_NE(addresses, nullptr);
        std::copy(section_addresses.begin(), section_addresses.end(), addresses);
        for (const auto& f : ctx.functions)
            functions[f.name] = reinterpret_cast<TranslatedFunc>(dlsym(so, f.name.c_str()));
    } else {
        LiveGeneratorParams params;
        params.switch_error = stand_in_switch_error;
        params.do_break = stand_in_break;
        params.get_function = stand_in_lookup;
        params.local_section_addresses = section_addresses.data();
        LiveGenerator gen(ctx.functions.size(), params);
        for (size_t i = 0; i < ctx.functions.size(); ++i)
            if (!translate_function(gen, ctx, i, text, StaticFunctionLists(statics), true))
                refused += ctx.functions[i].name + " ";
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(refused, "");
        // The function pointers are valid only after this step. They are read from result, which
        // is declared outside the branch because the generator is gone by the time the rows run.
        // Entry i belongs to ctx.functions[i].
        gen.finish(result);
        ASSERT_TRUE(result.good);
        for (size_t i = 0; i < ctx.functions.size(); ++i)
            functions[ctx.functions[i].name] = reinterpret_cast<TranslatedFunc>(result.functions[i]);
    }
    // The functions where they run: as linked, or moved with their section.
    g_functions_by_vram.clear();
    // A function keeps its offset within its section and takes the section's run-time place: one
    // that is 0x40 into section 1 is entered at 0x01301270. In a linked run the place equals the
    // section's own address, so the key is simply f.vram.
    for (const auto& f : ctx.functions)
        g_functions_by_vram[section_addresses.at(f.section_index) + (f.vram - ctx.sections[f.section_index].vram)] =
            functions[f.name];
    HostMemory mem;
    ASSERT_NE(mem.base, nullptr);
    if (relocated)
        place_sections(ctx, [&mem](uint32_t vram) -> uint8_t& { return mem.byte(vram); });
    else
        for (size_t i = 0; i < image_str.size(); ++i) mem.byte(sec.vram + uint32_t(i)) = uint8_t(image_str[i]);

    for (size_t r = 0; r < table.size(); ++r) {
        const Row& row = table[r];
        SCOPED_TRACE(fmt::format("row {} {}", r, row.fn));
        // The subscript makes a null entry for an unknown name, which the assertion then reports;
        // dlsym also gives null for a function the library does not export.
        TranslatedFunc fn = functions[row.fn];
        ASSERT_NE(fn, nullptr);
        for (uint32_t i = 0; i < kBufferSize; ++i) mem.byte(zbuf + i) = pattern(i);
        // Zeroed registers match call_record, which clears v0, v1, f0 and f1 before the call, so a
        // function that never writes one of them still compares equal.
        RegisterContext c{};
        // Points at the upper half of f[0] on a little-endian host, which is where the
        // odd-numbered singles live as the high words of the even registers. It points into c
        // itself, so it has to be set again for each row's context.
        c.odd_fpr_base = reinterpret_cast<uint8_t*>(&c.f[0]) + 4;
        uint32_t args[8];
        for (int i = 0; i < 8; ++i)
            args[i] = (row.in[i] & 0xFFF00000u) == kBufMarker ? zbuf + (row.in[i] & 0xFFFFFu) : row.in[i];
        // The VR4300 holds a 32-bit value sign-extended in a 64-bit register, so 0x80000000 goes
        // in as 0xFFFFFFFF80000000.
        for (int i = 0; i < 4; ++i) c.r[4 + i] = uint64_t(int64_t(int32_t(args[i])));
        c.f[12] = uint64_t(args[4]) | uint64_t(args[5]) << 32;
        c.f[14] = uint64_t(args[6]) | uint64_t(args[7]) << 32;
        c.r[29] = kStackTop;
        // The registers s0 to s7 get known values, 0x5EED0010 to 0x5EED0017, and are checked after
        // the call: a function that uses them has to save and restore them.
        for (int s = 16; s < 24; ++s) c.r[s] = uint64_t(int64_t(int32_t(0x5EED0000u + s)));
        uint8_t* rdram = mem.base;
        fn(rdram, &c);
        // Puts the host back to nearest whatever mode the call left, so that the next row starts
        // as it would on a fresh machine and the test's own code is not affected.
        std::fesetround(FE_TONEAREST);

        const uint8_t* ref = reinterpret_cast<const uint8_t*>(reference.data()) + r * row_bytes;
        // A function with a float result leaves in v0 and v1 whatever its code put there: in a relocated
        // mod, the high half of a constant's address, which moves with its section.
        static const std::set<std::string> kFloatResults = {"fops", "dops",  "i2d",   "d2f",
                                                            "f2d",  "dloop", "floop", "fcaller"};
        if (!relocated || !kFloatResults.contains(row.fn)) {
            EXPECT_EQ(uint32_t(c.r[2]), be32(ref)) << "v0";
            EXPECT_EQ(uint32_t(c.r[3]), be32(ref + 4)) << "v1";
        }
        // A double returned in the pair has its low word in f0 and its high word in f1, matching
        // the order in which call_record stores them.
        EXPECT_EQ(uint32_t(c.f[0]), be32(ref + 8)) << "f0";
        EXPECT_EQ(uint32_t(c.f[0] >> 32), be32(ref + 12)) << "f1";
        // The comparison with qemu sees just the low 32 bits. This one requires the upper half to
        // repeat bit 31, so 0x80000003 must be held as 0xFFFFFFFF80000003.
        EXPECT_EQ(c.r[2], uint64_t(int64_t(int32_t(c.r[2])))) << "v0 sign-extended";
        EXPECT_EQ(c.r[29], kStackTop) << "sp";
        for (int s = 16; s < 24; ++s) EXPECT_EQ(c.r[s], uint64_t(int64_t(int32_t(0x5EED0000u + s)))) << "s" << s - 16;
        // The differing bytes are gathered into one message, so a failure shows the extent of the
        // damage, as in " [12] 05/0A" for byte 12, host value first.
        std::string mismatch;
        for (uint32_t i = 0; i < kBufferSize; ++i)
            if (mem.byte(zbuf + i) != ref[16 + i])
                mismatch += fmt::format(" [{}] {:02X}/{:02X}", i, mem.byte(zbuf + i), ref[16 + i]);
        EXPECT_EQ(mismatch, "") << "buffer (host/qemu)";
    }
}

} // namespace

TEST(TranslatorDifferential, CxxSourceMatchesQemu) { run_differential(false, "-O1"); }

// Optimising harder lets the host compiler reorder and fold more, which would expose translated
// source that holds together only at the lower level, above all around changes of the rounding
// mode.
TEST(TranslatorDifferential, CxxSourceAtO2MatchesQemu) { run_differential(false, "-O2"); }

TEST(TranslatorDifferential, LiveGeneratorMatchesQemu) { run_differential(true); }

// The same functions as a mod whose sections the loader places apart.
TEST(TranslatorDifferential, RelocatedCxxSourceMatchesQemu) { run_differential(false, "-O1", true); }

// The live path compiles no source, so the level is not used there; it is passed only to reach the
// last parameter.
TEST(TranslatorDifferential, RelocatedLiveGeneratorMatchesQemu) { run_differential(true, "-O1", true); }
