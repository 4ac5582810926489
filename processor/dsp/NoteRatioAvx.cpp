#include "processor/dsp/NoteRatioAvx.h"

#if defined(__AVX__)
#include <immintrin.h>

namespace dsp
{
int noteHoldAvx (const float* x, float* dst, int n, float last, float held) noexcept
{
    // a positive sample equal to last (so of the same bits) gives the same held value again
    const __m256 zero = _mm256_setzero_ps(), vlast = _mm256_set1_ps (last), vheld = _mm256_set1_ps (held);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 v = _mm256_loadu_ps (x + i);
        const __m256 keeps = _mm256_or_ps (_mm256_cmp_ps (v, zero, _CMP_NGT_UQ), _mm256_cmp_ps (v, vlast, _CMP_EQ_OQ));
        if (_mm256_movemask_ps (keeps) != 0xff)
            break;
        _mm256_storeu_ps (dst + i, vheld);
    }
    return i;
}
} // namespace dsp
#endif
