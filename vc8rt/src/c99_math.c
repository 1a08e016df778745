/* C99 functions that the VC8 run-time lacks or has in an older form, for the names MinGW's
 * headers give them. */
#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* The header's redirection of strtod to __strtod would make msvcr80's strtod unreachable here. */
#undef strtod

/* msvcr80 has hypot only under its old name. */
double __cdecl hypot(double x, double y) { return _hypot(x, y); }

static int starts_with_word(const char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (tolower((unsigned char)*text) != *word) return 0;
    return 1;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = (char)tolower((unsigned char)c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/* "0x1.8p3" and the like: exact up to 15 significant hex digits, the rest kept as a sticky bit
 * so that rounding still goes the right way. */
static double read_hex(const char* p, const char** end) {
    uint64_t mantissa = 0;
    int digits = 0, exponent = 0, any = 0, sticky = 0;
    for (;; ++p) {
        int v = hex_value(*p);
        if (v < 0) break;
        any = 1;
        if (digits < 15) {
            mantissa = mantissa * 16 + (uint64_t)v;
            if (mantissa) ++digits;
        } else {
            exponent += 4;
            sticky |= v != 0;
        }
    }
    if (*p == '.') {
        for (++p;; ++p) {
            int v = hex_value(*p);
            if (v < 0) break;
            any = 1;
            if (digits < 15) {
                mantissa = mantissa * 16 + (uint64_t)v;
                if (mantissa) ++digits;
                exponent -= 4;
            } else {
                sticky |= v != 0;
            }
        }
    }
    if (!any) return *end = 0, 0.0;
    if ((*p == 'p' || *p == 'P') && (isdigit((unsigned char)p[1]) ||
                                     ((p[1] == '+' || p[1] == '-') && isdigit((unsigned char)p[2])))) {
        char* after;
        long e = strtol(p + 1, &after, 10);
        if (e > 100000) e = 100000;
        if (e < -100000) e = -100000;
        exponent += (int)e;
        p = after;
    }
    *end = p;
    mantissa = mantissa << 1 | (uint64_t)sticky;
    double value = ldexp((double)mantissa, exponent - 1);
    if (value == HUGE_VAL || (value == 0 && mantissa)) errno = ERANGE;
    return value;
}

/* MinGW's <stdlib.h> names strtod this (its own run-time has a C99 one): msvcr80's reads
 * decimal numbers only, so infinities, NaNs and hex floats are read here first. */
double __cdecl __strtod(const char* __restrict__ text, char** __restrict__ end) {
    const char* p = text;
    while (isspace((unsigned char)*p)) ++p;
    int negative = *p == '-';
    const char* body = (*p == '-' || *p == '+') ? p + 1 : p;
    const char* after = 0;
    double value = 0;
    if (starts_with_word(body, "inf")) {
        after = body + (starts_with_word(body, "infinity") ? 8 : 3);
        value = HUGE_VAL;
    } else if (starts_with_word(body, "nan")) {
        after = body + 3;
        if (*after == '(') {
            const char* q = after + 1;
            while (isalnum((unsigned char)*q) || *q == '_') ++q;
            if (*q == ')') after = q + 1;
        }
        value = NAN;
    } else if (body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        value = read_hex(body + 2, &after);
        if (!after) {
            /* "0x" without digits: the "0" alone is the number. */
            after = body + 1;
            value = 0;
        }
    } else {
        return strtod(text, end);
    }
    if (end) *end = (char*)after;
    return negative ? -value : value;
}

float __cdecl strtof(const char* __restrict__ text, char** __restrict__ end) {
    return (float)__strtod(text, end);
}
