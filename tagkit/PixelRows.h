#pragma once
// The per-sample conversion of the pixel reads: a stored value rescaled as
// the image keeps it, and whole rows of them at a time.

namespace tagkit::detail {

// A rescaled sample as the image keeps it: the value in double, narrowed to
// single precision, clamped to the 16-bit range and rounded half up. In that
// range the floor is the truncation less one below a negative fraction, so
// no library call is made per sample. A value that is not a number (a
// rescale of "NaN") gives 0, as its conversion did on this processor.
inline short Rescaled(double v) {
  float cv = float(v);
  cv = cv < -32768.0f ? -32768.0f : cv;
  cv = cv > 32767.0f ? 32767.0f : cv;
  const double x = cv == cv ? double(cv) + 0.5 : 0.0;
  const int i = static_cast<int>(x);
  return static_cast<short>(i - (double(i) > x ? 1 : 0));
}

// The rescale of rows of stored 16-bit values (signed or not), each sample
// exactly as Rescaled gives it, set up once for a slope and an intercept.
// A slope and an intercept that are multiples of one power of two no finer
// than 1/512 (1, 1.5, -1024, 0.25 ...) take integer arithmetic: there every
// value is exact in single precision, and rounding half up is a shift. Other
// finite ones take the vector unit where the processor has AVX2. Where
// neither serves, the caller keeps to Rescaled.
class RowRescale {
public:
  RowRescale() = default; // serves nothing
  RowRescale(double slope, double intercept, bool signedValues);
  bool Serves() const { return fKind != Kind::None; }
  // Whether it serves with integer arithmetic (on any processor).
  bool ByIntegers() const { return fKind == Kind::Integer; }
  // n samples from in to out; lo and hi take in the row's extremes.
  void operator()(const unsigned short *in, short *out, int n, short &lo, short &hi) const;

private:
  enum class Kind { None, Integer, Wide };
  Kind fKind = Kind::None;
  double fSlope = 1, fIntercept = 0;
  bool fSigned = false;
  int fScaledSlope = 0, fScaledIntercept = 0, fShift = 0; // value = (v x slope + intercept) >> shift
};

} // namespace tagkit::detail
