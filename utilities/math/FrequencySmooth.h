#pragma once
// The frequency-domain smoothing behind MathUtils::FFTSmooth: the image's
// real two-dimensional spectrum, each frequency weighted by the smoothing
// window, transformed back. The transforms run on many sequences at once, one
// per vector lane, and keep their tables and work space per thread from one
// call to the next.

namespace utilities::detail {

// Smooths a width x height image in place (powers of two, width at least 2;
// unsigned bytes or signed 16-bit values), the result truncated toward zero
// and clamped to at most maxValue, then to at least minValue. The transforms
// use 32-byte vectors where the processor has them; plainVectors keeps them
// to 16 bytes (the same arithmetic, so the same result) for the tests.
void FrequencySmooth(void *image, int width, int height, int percentX, int percentY, int maxValue,
                     int minValue, bool isByte, bool plainVectors = false);

} // namespace utilities::detail
