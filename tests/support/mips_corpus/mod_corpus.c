/* A test mod of ordinary C: switch statements with dense and nested jump tables, string
 * routines, 64-bit arithmetic, floating point, recursion and a table of function pointers in
 * data. Built for the VR4300 as a mod and natively as the reference; every function takes
 * integers and returns a 32-bit value that depends only on its arguments. Signed overflow is
 * avoided (the two builds may fold it differently), and nothing calls a helper library. */

typedef unsigned int u32;
typedef long long s64;
typedef unsigned long long u64;

/* noclone keeps gcc from specialising a callee for one caller; clang has no such pass. */
#if defined(__clang__)
#define CM_NOINLINE __attribute__((noinline))
#else
#define CM_NOINLINE __attribute__((noinline, noclone))
#endif

/* A dense switch: one jump table in read-only data. */
int cm_dense(int op, int a, int b) {
    const u32 x = (u32)a, y = (u32)b;
    switch (op) {
    case 0: return (int)(x + y);
    case 1: return (int)(x - y);
    case 2: return (int)(x * y);
    case 3: return a & b;
    case 4: return a | b;
    case 5: return a ^ b;
    case 6: return (int)(x << (y & 31));
    case 7: return (int)(x >> (y & 31));
    case 8: return a > b ? a : b;
    case 9: return a < b ? a : b;
    case 11: return (int)(~x + 3);
    default: return -1;
    }
}

/* Switches inside the cases of a switch: three tables in one function. */
int cm_nested(int kind, int sub, int v) {
    const u32 u = (u32)v;
    switch (kind) {
    case 0:
        switch (sub) {
        case 0: return (int)(u + 1);
        case 1: return (int)(u * 2);
        case 2: return (int)(u - 7);
        case 3: return (int)(u ^ 0x55);
        case 4: return (int)(u << 3);
        case 5: return (int)(u | 0x100);
        default: return 0;
        }
    case 1:
        switch (sub) {
        case 0: return (int)(u * 3);
        case 1: return (int)(u >> 1);
        case 2: return (int)(u & 0xFF);
        case 3: return (int)(u + 1000);
        case 4: return (int)(u * u);
        case 5: return (int)(0 - u);
        case 6: return 77;
        default: return 1;
        }
    case 2: return (int)(u + 2);
    case 3: return (int)(u * 5);
    case 4: return (int)(u - 4);
    case 5: return (int)(u ^ 0xF0F0);
    default: return -3;
    }
}

/* A sparse switch: compares, no table. */
int cm_sparse(int x) {
    switch (x) {
    case 3: return 1;
    case 100: return 2;
    case 1000: return 3;
    case -5: return 4;
    case 77777: return 5;
    default: return 6;
    }
}

static const char* const cm_texts[4] = {"12+34*2", "7*6-2", "100-99+5*5", "9"};
static char cm_buffer[64] = "buffer";

/* A tiny expression reader: a switch on characters inside a loop. */
int cm_parse(int which) {
    const char* s = cm_texts[(u32)which & 3];
    u32 total = 0, term = 0, number = 0;
    int op = '+', mul = 0;
    for (;; ++s) {
        const char c = *s;
        switch (c) {
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': number = number * 10 + (u32)(c - '0'); continue;
        case '*':
            term = mul ? term * number : number;
            mul = 1;
            number = 0;
            continue;
        case '+':
        case '-':
        case '\0':
            term = mul ? term * number : number;
            total = op == '+' ? total + term : total - term;
            op = c;
            mul = 0;
            number = 0;
            term = 0;
            if (c == '\0') return (int)total;
            continue;
        default: return -1;
        }
    }
}

CM_NOINLINE static u32 cm_strlen(const char* s) {
    u32 n = 0;
    while (s[n]) ++n;
    return n;
}

CM_NOINLINE static void cm_strcpy(char* d, const char* s) {
    while ((*d++ = *s++) != 0) {}
}

CM_NOINLINE static int cm_strcmp(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return (unsigned char)*a - (unsigned char)*b;
}

/* String routines on a text of the mod and its own data buffer. */
int cm_strings(int which, int shift) {
    const char* s = cm_texts[(u32)which & 3];
    cm_strcpy(cm_buffer, s);
    const u32 n = cm_strlen(cm_buffer);
    for (u32 i = 0; i < n / 2; ++i) {
        const char t = cm_buffer[i];
        cm_buffer[i] = cm_buffer[n - 1 - i];
        cm_buffer[n - 1 - i] = t;
    }
    u32 hash = 2166136261u;
    for (u32 i = 0; i < n; ++i) hash = (hash ^ (unsigned char)(cm_buffer[i] + shift)) * 16777619u;
    const int order = cm_strcmp(cm_buffer, s);
    return (int)(hash ^ (n << 24) ^ (u32)(order < 0 ? 1 : order > 0 ? 2 : 3));
}

CM_NOINLINE static int cm_add(int a, int b) { return (int)((u32)a + (u32)b); }
CM_NOINLINE static int cm_sub(int a, int b) { return (int)((u32)a - (u32)b); }
CM_NOINLINE static int cm_mul(int a, int b) { return (int)((u32)a * (u32)b); }
CM_NOINLINE static int cm_mix(int a, int b) { return (int)(((u32)a << 5) ^ ((u32)b >> 3) ^ 0x9E37u); }
CM_NOINLINE static int cm_gcd(int a, int b) {
    u32 x = (u32)a, y = (u32)b;
    while (y != 0) {
        const u32 t = x % y;
        x = y;
        y = t;
    }
    return (int)x;
}

/* A table of function pointers in data: its words are relocated by the loader. */
int (*cm_ops[5])(int, int) = {cm_add, cm_sub, cm_mul, cm_mix, cm_gcd};

int cm_apply(int k, int a, int b) { return cm_ops[(u32)k % 5](a, b); }

int cm_fold(int n, int seed) {
    int acc = seed;
    for (int i = 0; i < n; ++i) acc = cm_ops[(u32)i % 5](acc, i + 1);
    return acc;
}

CM_NOINLINE int cm_fib(int n) { return n < 2 ? n : cm_fib(n - 1) + cm_fib(n - 2); }

CM_NOINLINE static u32 cm_ack(u32 m, u32 n) {
    if (m == 0) return n + 1;
    if (n == 0) return cm_ack(m - 1, 1);
    return cm_ack(m - 1, cm_ack(m, n - 1));
}

int cm_ackermann(int m, int n) { return (int)cm_ack((u32)m & 3, (u32)n & 7); }

/* 64-bit arithmetic without division (that would need a helper library). */
u32 cm_wide(u32 a, u32 b, int n) {
    const u64 x = ((u64)a << 32) | b;
    u64 y = x * 0x9E3779B97F4A7C15ull;
    y ^= y >> ((u32)n & 63);
    y += x << ((u32)(n + 7) & 63);
    const s64 z = (s64)(y >> 1) >> 7;
    const s64 w = (s64)(int)a * (s64)(int)b;
    const u64 r = (u64)z ^ (u64)w ^ (x < y ? 1u : 0u);
    return (u32)(r ^ (r >> 32));
}

static const int cm_weights[8] = {3, -1, 4, -1, 5, -9, 2, 6};

/* Floating point: single and double arithmetic, constants from read-only data, conversions. */
int cm_float(int a, int b) {
    const float x = (float)a / 7.0f, y = (float)b * 0.25f;
    const float m = x < y ? x : y;
    const float r = x * y - x / (y == 0.0f ? 1.0f : y) + m * 1.5f;
    return (int)(r * 16.0f);
}

int cm_double(int a, int b) {
    double x = (double)a * 0.5 + (double)b / 3.0;
    double root = x < 0 ? -x : x;
    if (root > 0) {
        double g = root;
        for (int i = 0; i < 12; ++i) g = 0.5 * (g + root / g);
        root = g;
    }
    double dot = 0;
    for (int i = 0; i < 8; ++i) dot += cm_weights[i] * (x + i);
    return (int)(root * 1000.0) ^ (int)dot;
}

/* The call-heavy case: many small calls through a table and directly. */
int cm_calls(int n) {
    u32 acc = 0;
    for (int i = 0; i < n; ++i) acc += (u32)cm_apply(i, (int)acc, i) + (u32)cm_dense(i % 12, i, (int)acc);
    return (int)acc;
}
