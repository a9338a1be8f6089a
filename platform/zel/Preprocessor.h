/*
 * Pastes tokens, counts arguments and expands a macro per element; the count picks the numbered
 * expander.
 */
#pragma once
// Preprocessor helpers of the declaration macros.

#define ZEL_PP_CAT_(a, b) a##b
// The extra level lets arguments such as __LINE__ expand before ## pastes them.
#define ZEL_PP_CAT(a, b) ZEL_PP_CAT_(a, b)
// The arguments push the countdown right: with (x, y), a3 to a8 take 8 to 3 and n is 2.
#define ZEL_PP_NARG(...) ZEL_PP_NARG_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define ZEL_PP_NARG_(a1, a2, a3, a4, a5, a6, a7, a8, n, ...) n
// M(index, element) for each element (at most 8).
#define ZEL_PP_EACH_I(M, ...) ZEL_PP_CAT(ZEL_PP_EACH_I_, ZEL_PP_NARG(__VA_ARGS__))(M, __VA_ARGS__)
#define ZEL_PP_EACH_I_1(M, a) M(0, a)
#define ZEL_PP_EACH_I_2(M, a, b) ZEL_PP_EACH_I_1(M, a) M(1, b)
#define ZEL_PP_EACH_I_3(M, a, b, c) ZEL_PP_EACH_I_2(M, a, b) M(2, c)
#define ZEL_PP_EACH_I_4(M, a, b, c, d) ZEL_PP_EACH_I_3(M, a, b, c) M(3, d)
#define ZEL_PP_EACH_I_5(M, a, b, c, d, e) ZEL_PP_EACH_I_4(M, a, b, c, d) M(4, e)
#define ZEL_PP_EACH_I_6(M, a, b, c, d, e, f) ZEL_PP_EACH_I_5(M, a, b, c, d, e) M(5, f)
#define ZEL_PP_EACH_I_7(M, a, b, c, d, e, f, g) ZEL_PP_EACH_I_6(M, a, b, c, d, e, f) M(6, g)
#define ZEL_PP_EACH_I_8(M, a, b, c, d, e, f, g, h) ZEL_PP_EACH_I_7(M, a, b, c, d, e, f, g) M(7, h)
