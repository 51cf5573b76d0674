// Sparse symmetric decomposition: multifrontal factorisation with 1x1 and
// 2x2 pivots, and the forward and backward substitution over its blocks.
//
// The factorisation works inside the two arrays it is given. Real array:
// the factors grow from entry 1, the front being eliminated follows them,
// the stack of generated elements grows down from below the entries of A,
// which wait, sorted into pivot rows, at the end of the array. Integer
// array: entry 1 counts the blocks, their descriptions follow, then the
// front's variable list; the stack of generated elements' variable lists
// and the pivot rows' variable numbers lie at the end in the same way.

#include "matrixkit/TDecompSparse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// A front held as a row-packed upper triangle, indices from 1.
struct PackedFront {
  double *base;
  int l;
  // Either order of the indices reaches the same word, so callers can walk a whole symmetric row
  // without knowing which half is stored.
  double &At(int i, int j) const {
    if (i > j)
      std::swap(i, j);
    return base[TDecompSparse::IDiag(l, i) + (j - i)];
  }
  // Exchanges two variables in rows and columns at once. The loop also runs over rows already
  // eliminated, so their stored multipliers keep matching the column order in vars. At(i, j)
  // couples the two variables with each other and stays put.
  void Swap(int i, int j, int *vars) const {
    if (i == j)
      return;
    std::swap(vars[i - 1], vars[j - 1]);
    for (int k = 1; k <= l; ++k)
      if (k != i && k != j)
        std::swap(At(i, k), At(j, k));
    std::swap(At(i, i), At(j, j));
  }
  // Reciprocal on the diagonal, negated multipliers in the rest of the
  // pivot row, Schur update of the rows after it.
  void Eliminate1x1(int t, int *info) const {
    // For the front [4 2; 2 3] and t = 1: inv = 0.25, m = -0.5, the second diagonal becomes 3 -
    // 0.5 * 2 = 2, and the pivot row is left as 0.25, -0.5.
    const double inv = 1.0 / At(t, t);
    // info[15] counts the negative eigenvalues of the pivots.
    if (inv < 0)
      ++info[15];
    for (int k = t + 1; k <= l; ++k) {
      const double m = -At(t, k) * inv;
      for (int j = k; j <= l; ++j)
        At(k, j) += m * At(t, j);
      // Stored only after row k is updated: the inner loop still needs the old values of the pivot
      // row from column k onwards.
      At(t, k) = m;
    }
    At(t, t) = inv;
  }
  // Same scheme for the pivot pair t, t + 1: the 2x2 inverse replaces the pivot entries and both
  // rows keep negated multipliers. With a = c = 0 and b = 1, det = -1 and the inverse is again 0,
  // 1, 0, a pivot that no 1x1 step could take.
  void Eliminate2x2(int t, int *info) const {
    const int t1 = t + 1;
    const double a = At(t, t), b = At(t, t1), c = At(t1, t1);
    const double det = a * c - b * b;
    const double ipp = c / det, ipq = -b / det, iqq = a / det;
    for (int k = t1 + 1; k <= l; ++k) {
      // Both multipliers are formed before either row is overwritten, since each one depends on
      // the old entries of both rows.
      const double mp = -(ipp * At(t, k) + ipq * At(t1, k));
      const double mq = -(ipq * At(t, k) + iqq * At(t1, k));
      for (int j = k; j <= l; ++j)
        At(k, j) += mp * At(t, j) + mq * At(t1, j);
      At(t, k) = mp;
      At(t1, k) = mq;
    }
    At(t, t) = ipp;
    At(t, t1) = ipq;
    At(t1, t1) = iqq;
    ++info[14];
    // A negative determinant means one eigenvalue of each sign. Otherwise both share the sign of
    // c, so a negative c counts twice.
    if (det < 0)
      info[15] += 1;
    else if (c < 0)
      info[15] += 2;
  }
};

// One block of the factors: its description at iw[ip], its pivot rows at a[ap].
struct BlockView {
  int ncols = 0, npiv = 0;
  const int *vars = nullptr;
  int next = 0; // integer index of the following block
  // Each pivot row is one entry shorter than the row before it. With 2 pivots and 5 columns that
  // gives 10 - 1 = 9 values, 5 and then 4.
  long long reals() const {
    return static_cast<long long>(npiv) * ncols - static_cast<long long>(npiv) * (npiv - 1) / 2;
  }
};

// A negative first word is the short form for a single pivot: the words -3, 7, 2, 5 describe one
// pivot over three columns, and the next block starts 4 words on. Otherwise a second word holds
// the pivot count, so a block with 4 columns takes 6 words.
BlockView ReadBlock(const int *iw, int ip) {
  BlockView b;
  b.ncols = iw[ip];
  if (b.ncols < 0) {
    b.ncols = -b.ncols;
    b.npiv = 1;
    b.vars = iw + ip + 1;
  } else {
    b.npiv = iw[ip + 1];
    b.vars = iw + ip + 2;
  }
  b.next = static_cast<int>(b.vars - iw) + b.ncols;
  return b;
}

// How many leading blocks lie wholly inside the arrays with sane sizes:
// the solve must not read past the factors.
int CheckedBlocks(const int *iw, int liw, int la, int nblk, int n, int &maxcols) {
  // Entry 1 holds the block count, so descriptions start at 2, while the real values start at 1.
  // Every walk over the blocks begins with this pair.
  int ip = 2;
  long long ap = 1;
  maxcols = 0;
  for (int k = 0; k < nblk; ++k) {
    if (ip > liw)
      return k;
    // The long form has a second header word, which must lie inside the array before ReadBlock
    // reads it.
    if (iw[ip] >= 0 && ip + 1 > liw)
      return k;
    const BlockView b = ReadBlock(iw, ip);
    if (b.ncols < 1 || b.ncols > n || b.npiv < 1 || b.npiv > b.ncols || b.next - 1 > liw)
      return k;
    for (int r = 0; r < b.ncols; ++r) {
      // The first variable of a 2x2 pivot is stored negated, so the range test applies to the
      // absolute value.
      const int v = std::abs(b.vars[r]);
      if (v < 1 || v > n)
        return k;
    }
    ap += b.reals();
    if (ap - 1 > la)
      return k;
    // Updated only for accepted blocks, so Solve can size its work array from it.
    maxcols = std::max(maxcols, b.ncols);
    ip = b.next;
  }
  return nblk;
}

void PrintBlock(const double *a, long long ap, const BlockView &b, const char *realTitle,
                const char *realFmt) {
  for (int k = 0; k < b.ncols; ++k)
    std::printf("%d ", b.vars[k]);
  std::printf("\n%s", realTitle);
  for (int r = 0; r < b.npiv; ++r) {
    for (int j = r; j < b.ncols; ++j)
      std::printf(realFmt, a[ap++]);
    std::printf("\n");
  }
}

// Forward elimination over one block, on y(k) for the block's column k.
template <class Y> void ForwardBlock(const double *a, int ap, const BlockView &b, Y y) {
  const int *var = b.vars;
  const int ncols = b.ncols;
  for (int r = 0; r < b.npiv;) {
    // A negative variable marks the first row of a 2x2 pivot. Its next stored value, a[ap + 1],
    // belongs to the inverse pivot and is not a multiplier, so both rows are taken together and
    // the update starts at r + 2.
    if (var[r] < 0 && r + 1 < b.npiv) {
      const int ap2 = ap + (ncols - r);
      const double yp = y(r), yq = y(r + 1);
      for (int k = r + 2; k < ncols; ++k)
        y(k) += a[ap + k - r] * yp + a[ap2 + k - r - 1] * yq;
      ap = ap2 + (ncols - r - 1);
      r += 2;
    } else {
      const double yp = y(r);
      for (int k = r + 1; k < ncols; ++k)
        y(k) += a[ap + k - r] * yp;
      ap += ncols - r;
      ++r;
    }
  }
}

// Back substitution over one block whose pivot rows start at a[ap0].
template <class X> void BackwardBlock(const double *a, int ap0, const BlockView &b, X x) {
  const int *var = b.vars;
  const int ncols = b.ncols;
  // Start of a row in the packed trapezoid: with 5 columns, row 2 begins 2 * 5 - 1 = 9 values
  // after the first, past rows of 5 and 4.
  auto rowStart = [&](int r) { return ap0 + r * ncols - r * (r - 1) / 2; };
  for (int r = b.npiv - 1; r >= 0;) {
    // Walking backwards, row r is met first as the second half of a pair, so the mark has to be
    // looked for on the row before it.
    if (r >= 1 && var[r - 1] < 0) {
      const int p = r - 1;
      const int ap = rowStart(p), ap2 = rowStart(r);
      double sp = a[ap] * x(p) + a[ap + 1] * x(r);
      double sq = a[ap + 1] * x(p) + a[ap2] * x(r);
      for (int k = p + 2; k < ncols; ++k) {
        sp += a[ap + k - p] * x(k);
        sq += a[ap2 + k - p - 1] * x(k);
      }
      // Written only after both sums are complete, because sq also needs the old x(p).
      x(p) = sp;
      x(r) = sq;
      r -= 2;
    } else {
      const int ap = rowStart(r);
      double sum = a[ap] * x(r);
      for (int k = r + 1; k < ncols; ++k)
        sum += a[ap + k - r] * x(k);
      x(r) = sum;
      --r;
    }
  }
}

// Moves the stack [top, end) up against liveEnd, where the entries of A
// still waiting begin, dropping the gap their consumed rows left.
template <class T> void SlideUp(T *arr, int &top, int &end, int liveEnd) {
  // With top = 10, end = 14 and liveEnd = 20 the four words move to 16..19. Old and new place may
  // overlap, which is why memmove is used.
  const int len = end - top;
  const int to = liveEnd - len;
  if (to != top && len > 0)
    std::memmove(arr + to, arr + top, static_cast<size_t>(len) * sizeof(T));
  top = to;
  end = liveEnd;
}

// The meaning of info[2] depends on the code: the size required for -3 and -4, the number of the
// pivot for -5.
void ReportFactorError(int code, int n, int nz, int la, int liw, const int *info) {
  const char *loc = "TDecompSparse::Factor";
  switch (code) {
  case -7:
    TError::Error(loc, "info[1]= %d; nsteps is out of range", -7);
    break;
  case -6:
    TError::Error(
        loc, "info[1]= %d; change in sign of pivot encountered when factoring allegedly definite matrix", -6);
    break;
  case -5:
    TError::Error(loc, "info[1]= %d; zero pivot at stage %d zero pivot at stage", -5, info[2]);
    break;
  case -4:
    TError::Error(loc, "info[1]= %d; la too small, must be increased from %d to at least %d", -4, la,
                  info[2]);
    break;
  case -3:
    TError::Error(loc, "info[1]= %d; liw too small, must be increased from %d to at least %d", -3, liw,
                  info[2]);
    break;
  case -2:
    TError::Error(loc, "info[1]= %d; value of nz out of range ... =%d", -2, nz);
    break;
  case -1:
    TError::Error(loc, "info[1]= %d; value of n out of range ... =%d", -1, n);
    break;
  default:
    break;
  }
}

} // namespace

void TDecompSparse::Factor(int n, int nz, TArrayI &Airn, TArrayI &Aicn, TArrayD &Aa, TArrayI &Aiw,
                           TArrayI &Aikeep, int nsteps, int &maxfrt, TArrayI &Aiw1, int *icntl, double *cntl,
                           int *info) {
  // info[1] is the status: negative for errors, positive for warnings, with the detail in info[2].
  // Entries 9 to 15 are statistics that later steps increment or set, so they have to start from
  // zero.
  info[1] = 0;
  info[2] = 0;
  for (int i = 9; i <= 15; ++i)
    info[i] = 0;
  // The arrays are indexed from 1, so the usable length is one less than the size.
  const int la = Aa.GetSize() - 1;
  const int liw = Aiw.GetSize() - 1;
  // Entries without both a row and a column index cannot be used, so the count is limited to what
  // the two index arrays hold.
  const int nzIn = std::max(0, std::min(nz, std::min(Airn.GetSize(), Aicn.GetSize()) - 1));
  const bool diagnostics = icntl[3] > 0 && icntl[2] > 0;
  if (diagnostics) {
    std::printf("entering Factor with n=%d nz=%d la=%d liw=%d nsteps=%d u=%10.2e\n", n, nz, la, liw, nsteps,
                cntl[1]);
    std::printf("matrix non-zeros:\n");
    const int shown = std::min(la, icntl[3] < 2 ? std::min(nzIn, 6) : nzIn);
    for (int k = 1; k <= shown; ++k)
      std::printf("%16.3e %d %d ", Aa[k], Airn[k], Aicn[k]);
    std::printf("\n");
    // Aikeep holds three sections of n + 1 words: the pivot position of each variable, the pivots
    // due at each step, and the number of generated elements each step takes in.
    if (n >= 1 && Aikeep.GetSize() >= 3 * (n + 1)) {
      const int *ik = Aikeep.GetArray();
      const int cnt = icntl[3] < 2 ? std::min(n, 9) : n;
      const int steps = std::max(0, std::min(nsteps, cnt));
      const char *titles[] = {"ikeep(0,.)=\n", "ikeep(1,.)=\n", "ikeep(2,.)=\n"};
      for (int c = 0; c < 3; ++c) {
        std::printf("%s", titles[c]);
        for (int k = 1; k <= (c == 0 ? cnt : steps); ++k)
          std::printf("%d ", ik[c * (n + 1) + k]);
        std::printf("\n");
      }
    }
  }
  if (n < 1 || n > icntl[4]) {
    info[1] = -1;
  } else if (nz < 0) {
    info[1] = -2;
  } else if (liw < nz) {
    info[1] = -3;
    info[2] = nz;
  } else if (la < nz + n) {
    info[1] = -4;
    // For n = 3 and nz = 4 at least 7 reals are required here; Factor_sub1 repeats the test with
    // the exact number of off-diagonal entries.
    info[2] = nz + n;
  } else if (nsteps < 1 || nsteps > n || Aikeep.GetSize() < 3 * (n + 1)) {
    info[1] = -7;
  } else {
    // The pivot order must be a permutation of 1..n: anything else is as
    // unusable as a tree with a wrong number of steps.
    if (Aiw1.GetSize() < n + 1)
      Aiw1.Set(n + 1);
    int *seen = Aiw1.GetArray();
    std::fill(seen, seen + n + 1, 0);
    const int *pos = Aikeep.GetArray();
    for (int v = 1; v <= n && info[1] == 0; ++v) {
      // The positions serve as array indices in Factor_sub1, so one out of range would write
      // outside iw1. With n values in 1..n and no repeats, every position is filled.
      const int p = pos[v];
      if (p < 1 || p > n || seen[p])
        info[1] = -7;
      else
        seen[p] = 1;
    }
  }
  if (info[1] < 0) {
    if (icntl[1] > 0)
      ReportFactorError(info[1], n, nz, la, liw, info);
    return;
  }

  int noff = 0;
  Factor_sub1(n, nzIn, Airn.GetArray(), Aicn.GetArray(), Aa.GetArray(), la, Aiw.GetArray(), liw,
              Aikeep.GetArray(), Aiw1.GetArray(), noff, icntl, info);
  // Only the two storage errors stop here. A status of 1 merely says that entries with indices out
  // of range were ignored, and factoring goes on.
  if (info[1] != -3 && info[1] != -4)
    Factor_sub2(n, Aa.GetArray(), la, Aiw.GetArray(), liw, Aikeep.GetArray(), nsteps, maxfrt, Aiw1.GetArray(),
                noff, icntl, cntl, info);
  if (info[1] == 3 && icntl[2] > 0)
    TError::Warning("TDecompSparse::Factor", "info[1]= %d; matrix is singular. rank=%d", 3, info[2]);
  if (info[1] < 0) {
    if (liw >= 1)
      Aiw[1] = 0; // nothing of a stopped factorisation may be solved with
    if (icntl[1] > 0)
      ReportFactorError(info[1], n, nz, la, liw, info);
    return;
  }
  if (diagnostics) {
    TError::Info(
        "TDecompSparse::Factor",
        "leaving Factor with maxfrt=%d info[1]=%d nrlbdu=%d nirbdu=%d ncmpbr=%d ncmpbi=%d ntwo=%d ierror=%d",
        maxfrt, info[1], info[9], info[10], info[12], info[13], info[14], info[2]);
    const int *iw = Aiw.GetArray();
    // The count is stored negated when any 2x2 pivot was used, so its absolute value is taken.
    const int nblk = std::abs(iw[1]);
    const int shown = icntl[3] < 2 ? std::min(nblk, 1) : nblk;
    int ip = 2;
    long long ap = 1;
    for (int k = 1; k <= shown; ++k) {
      const BlockView b = ReadBlock(iw, ip);
      TError::Info("TDecompSparse::Factor", "block pivot =%d nrows =%d ncols =%d", k, b.npiv, b.ncols);
      std::printf(" column indices =\n");
      PrintBlock(Aa.GetArray(), ap, b, " real entries .. each row starts on a new line\n", "%13.4e ");
      ap += b.reals();
      ip = b.next;
    }
    std::fflush(stdout);
  }
}

// Sorts the entries into pivot rows and moves them to the ends of the two
// arrays: per pivot position p, the real array holds the diagonal value and
// then the off-diagonal values, the integer array minus the row's variable
// and then the other variable of each off-diagonal entry.
void TDecompSparse::Factor_sub1(int n, int nz, const int *irn, const int *icn, double *a, int la, int *iw,
                                int liw, const int *pos, int *iw1, int &noff, const int *icntl, int *info) {
  noff = 0;
  for (int k = 1; k <= nz; ++k) {
    const int i = irn[k], j = icn[k];
    if (i < 1 || i > n || j < 1 || j > n) {
      info[1] = 1;
      ++info[2];
      if (info[2] == 1 && icntl[2] > 0)
        TError::Warning("TDecompSparse::Factor_sub1",
                        "info[1]= %d; %d 'th non-zero (in row %d and column %d) ignored", 1, k, i, j);
      continue;
    }
    if (i != j)
      ++noff;
  }
  // One header word per variable plus one word per off-diagonal entry; diagonal entries take no
  // integer word of their own. For n = 3 and 2 off-diagonal entries this is 5 words.
  const int nint = n + noff;
  if (liw < nint) {
    info[1] = -3;
    info[2] = nint;
    return;
  }
  if (la < n + nint) {
    info[1] = -4;
    info[2] = n + nint;
    return;
  }
  // The valid entries move to the front, each with its original number.
  int t = 0;
  for (int k = 1; k <= nz; ++k) {
    const int i = irn[k], j = icn[k];
    if (i < 1 || i > n || j < 1 || j > n)
      continue;
    // t never runs ahead of k, so no entry is overwritten before it is read. The number kept in iw
    // leads back to the unchanged irn and icn.
    ++t;
    a[t] = a[k];
    iw[t] = k;
  }
  // An entry belongs to the row of whichever of its two variables is eliminated first, so (i, j)
  // and (j, i) end up in the same row.
  auto owner = [&](int k) { return std::min(pos[irn[k]], pos[icn[k]]); };
  // In-place bucket sort by pivot row, following cycles; a placed entry
  // carries its number negated.
  for (int p = 0; p <= n; ++p)
    iw1[p] = 0;
  for (int r = 1; r <= t; ++r)
    ++iw1[owner(iw[r])];
  // Turns counts into starting places: counts 2, 0, 3 become 1, 3, 3. Placing the entries then
  // advances these to 3, 3, 6, one past the end of each row.
  for (int p = 1, start = 1; p <= n; ++p) {
    const int c = iw1[p];
    iw1[p] = start;
    start += c;
  }
  for (int i = 1; i <= t; ++i) {
    if (iw[i] < 0)
      continue;
    double cv = a[i];
    int ck = iw[i];
    for (;;) {
      // Takes the next free place in the row of the entry in hand. Whatever lay there is picked up
      // in turn, until the cycle comes back to place i, whose content was lifted out first.
      const int j = iw1[owner(ck)]++;
      if (j == i) {
        a[i] = cv;
        iw[i] = -ck;
        break;
      }
      const double tv = a[j];
      const int tk = iw[j];
      a[j] = cv;
      iw[j] = -ck;
      cv = tv;
      ck = tk;
    }
  }
  for (int r = 1; r <= t; ++r)
    iw[r] = -iw[r];
  // Each row keeps one diagonal slot (the sum of its diagonal entries,
  // marked 0) followed by the partners of its off-diagonal entries.
  int w = 0, prevEnd = 0;
  for (int p = 1; p <= n; ++p) {
    // iw1[p] is overwritten with the compacted end below, so the sorted end has to be carried
    // along in prevEnd to find the start of the next row.
    const int s = prevEnd + 1, e = iw1[p] - 1;
    prevEnd = e;
    int fd = 0;
    double dsum = 0.0;
    for (int r = s; r <= e; ++r)
      if (irn[iw[r]] == icn[iw[r]]) {
        if (fd == 0)
          fd = r;
        dsum += a[r];
      }
    int from = s;
    if (fd > 0) {
      // Bringing one diagonal entry to the front frees the first slot for the sum. Any further
      // diagonal entries are skipped below, as dsum already includes them.
      std::swap(a[s], a[fd]);
      std::swap(iw[s], iw[fd]);
      ++w;
      a[w] = dsum;
      iw[w] = 0;
      from = s + 1;
    }
    for (int r = from; r <= e; ++r) {
      const int k = iw[r];
      if (irn[k] == icn[k])
        continue;
      ++w;
      a[w] = a[r];
      // Only the other variable is kept, as the row implies the first. Repeated off-diagonal
      // entries stay separate and are added up when the front is assembled.
      iw[w] = pos[irn[k]] == p ? icn[k] : irn[k];
    }
    iw1[p] = w;
  }
  iw1[0] = 0;
  // Rows move up to the ends, the last first, each beginning with its
  // diagonal value and its variable's header word.
  const int bi = liw - nint, ba = la - nint;
  int done = noff;
  for (int p = n; p >= 1; --p) {
    const int s = iw1[p - 1] + 1, e = iw1[p];
    const bool hasDiag = s <= e && iw[s] == 0;
    const int o = e - s + 1 - (hasDiag ? 1 : 0);
    // Saved before the move, which may write over a[s]. A row without a diagonal entry gets an
    // explicit zero, so every variable has a row.
    const double d = hasDiag ? a[s] : 0.0;
    // Last word of row p in its final place; done counts the off-diagonal entries of rows 1..p.
    // With liw = 10, n = 3 and noff = 2, bi is 5 and row 3 ends at 5 + 3 + 2 = 10. No word moves
    // down, so going from the end backwards overwrites nothing still needed.
    const int di = bi + p + done, da = ba + p + done;
    for (int j = 0; j < o; ++j) {
      iw[di - j] = iw[e - j];
      a[da - j] = a[e - j];
    }
    a[da - o] = d;
    iw[di - o] = 0;
    iw1[p] = di - o;
    done -= o;
  }
  // The negative header is what separates the rows: Factor_sub2 reads positive words until it
  // meets the next one.
  for (int v = 1; v <= n; ++v)
    iw[iw1[pos[v]]] = -v;
  // Factor_sub2 uses this array as its table of places in the front, where 0 means absent.
  for (int p = 0; p <= n; ++p)
    iw1[p] = 0;
}

// Reclaims room in the real array and counts the compressions in info[12]. The overload below does
// the same for the integer array with info[13].
void TDecompSparse::Factor_sub3(double *a, int &top, int &end, int liveEnd, int *info) {
  ++info[12];
  SlideUp(a, top, end, liveEnd);
}

void TDecompSparse::Factor_sub3(int *iw, int &top, int &end, int liveEnd, int *info) {
  ++info[13];
  SlideUp(iw, top, end, liveEnd);
}

void TDecompSparse::Factor_sub2(int n, double *a, int la, int *iw, int liw, const int *ikeep, int nsteps,
                                int &maxfrt, int *iw1, int noff, const int *icntl, const double *cntl,
                                int *info) {
  const int *pos = ikeep;
  const int *NE = ikeep + n + 1;
  const int *NA = ikeep + 2 * (n + 1);
  // A positive u turns on the threshold search with interchanges and 2x2 pivots; otherwise pivots
  // are taken in the given order.
  const double u = std::max(std::min(cntl[1], 0.5), -0.5);
  const double zero = cntl[3];
  int *loc = iw1; // place of a variable in the current front, 0 when absent

  // Each word of a pivot row has its value at the same offset in the real array, so the two
  // indices advance together. Both stacks start empty, right below the waiting rows.
  int iA = liw - (n + noff) + 1, aA = la - (n + noff) + 1; // next pivot row of A
  int itop = iA, iend = iA;                                // integer stack [itop, iend)
  int atop = aA, aend = aA;                                // real stack [atop, aend)
  int ipos = 2, apos = 1;                                  // next free word of the factors
  int nblk = 0, totalPiv = 0, firstPos = 1;
  bool anyPair = false;
  int expectedSign = 0, signWarnings = 0;
  maxfrt = 0;

  for (int s = 1; s <= nsteps; ++s) {
    const int ne = NE[s];
    // Last pivot position due by this step. If the steps bring 2, 1 and 3 pivots, the third starts
    // at position 4 and has lastDue = 6.
    const int lastDue = firstPos + ne - 1;

    // The front's variables: those of the children's generated elements
    // (the top of the stack) and of the step's pivot rows of A.
    int l = 0;
    // First pass: only counts the distinct variables, because room for the list must be secured
    // before writing it, and making room may move the stack. The second pass, put, uses -2 so that
    // each variable is listed once.
    auto mark = [&](int v) {
      if (loc[v] == 0) {
        loc[v] = -1;
        ++l;
      }
    };
    int nchild = 0;
    // An element on the integer stack is its count followed by its variables. The newest lies on
    // top, so the children of this step are the first NA[s] found.
    for (int e = itop; nchild < NA[s] && e < iend; ++nchild) {
      for (int r = 1; r <= iw[e]; ++r)
        mark(iw[e + r]);
      e += iw[e] + 1;
    }
    int rowsEnd = iA;
    for (int r = 0; r < ne && rowsEnd <= liw; ++r) {
      mark(-iw[rowsEnd++]);
      while (rowsEnd <= liw && iw[rowsEnd] > 0)
        mark(iw[rowsEnd++]);
    }
    maxfrt = std::max(maxfrt, l);

    // Two header words and l variables must fit below the stack. If sliding does not help, info[2]
    // reports the shortfall added to liw: with liw = 100, ipos = 60, l = 20 and itop = 75 that is
    // 107.
    if (ipos + l + 2 > itop) {
      Factor_sub3(iw, itop, iend, iA, info);
      if (ipos + l + 2 > itop) {
        info[1] = -3;
        info[2] = liw + (ipos + l + 2 - itop);
        return;
      }
    }
    int *fv = iw + ipos + 2; // the front's variables, fv[0..l-1]
    int cnt = 0;
    auto put = [&](int v) {
      if (loc[v] == -1) {
        loc[v] = -2;
        fv[cnt++] = v;
      }
    };
    for (int c = 0, e = itop; c < nchild; ++c) {
      for (int r = 1; r <= iw[e]; ++r)
        put(iw[e + r]);
      e += iw[e] + 1;
    }
    for (int k = iA; k < rowsEnd; ++k)
      put(std::abs(iw[k]));
    // In pivot order the variables that may be eliminated now form a prefix of length nfs. It
    // includes those an earlier step could not eliminate, since their positions also lie at or
    // below lastDue.
    std::sort(fv, fv + l, [&](int x, int y) { return pos[x] < pos[y]; });
    int nfs = 0;
    for (int r = 0; r < l; ++r) {
      loc[fv[r]] = r + 1;
      if (pos[fv[r]] <= lastDue)
        nfs = r + 1;
    }

    // Computed in 64 bits, as l * (l + 1) can exceed an int. The front ends below atop, so the
    // children's values survive until they are added in.
    const long long fsize = static_cast<long long>(l) * (l + 1) / 2;
    if (apos + fsize > atop) {
      Factor_sub3(a, atop, aend, aA, info);
      if (apos + fsize > atop) {
        info[1] = -4;
        info[2] = static_cast<int>(std::min<long long>(la + (apos + fsize - atop), 2147483647LL));
        return;
      }
    }
    const PackedFront F{a + apos, l};
    std::fill(a + apos, a + apos + fsize, 0.0);
    for (int c = 0; c < nchild; ++c) {
      const int m = iw[itop];
      const int *cv = iw + itop + 1;
      int q = atop;
      for (int i = 0; i < m; ++i) {
        // A child's order need not agree with the front's after interchanges, so each variable is
        // looked up through loc; At accepts the indices in either order.
        const int li = loc[cv[i]];
        for (int j = i; j < m; ++j)
          F.At(li, loc[cv[j]]) += a[q++];
      }
      itop += m + 1;
      atop = q;
    }
    for (int r = 0; r < ne && iA <= liw; ++r) {
      const int lv = loc[-iw[iA]];
      // Added rather than assigned, since children may already have contributed to this place.
      // Rows consumed here leave the gap that SlideUp later closes.
      F.At(lv, lv) += a[aA];
      ++iA;
      ++aA;
      while (iA <= liw && iw[iA] > 0) {
        F.At(lv, loc[iw[iA]]) += a[aA];
        ++iA;
        ++aA;
      }
    }
    // Must come before pivoting: a 2x2 pivot negates an entry of fv, which could then no longer be
    // used as an index. The next step relies on a table of zeros.
    for (int r = 0; r < l; ++r)
      loc[fv[r]] = 0;

    int npiv = 0;
    bool stopped = false;
    if (u > 0) {
      bool took = true;
      // A variable refused once may pass after other eliminations have changed its row, so passes
      // repeat as long as the last one took a pivot.
      for (int pass = 0; took && npiv < nfs && pass < nfs; ++pass) {
        took = false;
        for (int p = npiv + 1; p <= nfs; ++p) {
          double amax = 0.0;
          int q = 0;
          // The partner for a 2x2 pivot must itself be fully summed, so q is sought only up to
          // nfs. rmax then widens to the rest of the row, including earlier candidates that were
          // refused.
          for (int k = p + 1; k <= nfs; ++k)
            if (std::fabs(F.At(p, k)) > amax) {
              amax = std::fabs(F.At(p, k));
              q = k;
            }
          double rmax = amax;
          for (int k = nfs + 1; k <= l; ++k)
            rmax = std::max(rmax, std::fabs(F.At(p, k)));
          for (int k = npiv + 1; k < p; ++k)
            rmax = std::max(rmax, std::fabs(F.At(k, p)));
          const double app = F.At(p, p);
          // The diagonal must not be too small against its row, which bounds the multipliers by 1
          // / u. With u = 0.1 and rmax = 20 it has to exceed 2.
          if (std::fabs(app) > std::max(zero, u * rmax)) {
            F.Swap(p, npiv + 1, fv);
            F.Eliminate1x1(++npiv, info);
            took = true;
            continue;
          }
          if (q == 0 || !(amax > zero))
            continue;
          const double aqq = F.At(q, q);
          const double det = app * aqq - amax * amax;
          // The larger row sum over |det| is the norm of the 2x2 inverse, so entries below thresh
          // give multipliers below 1 / u. With app = aqq = 0, amax = 4 and u = 0.1, thresh = 16 /
          // 0.4 = 40. A zero determinant gives 0 and is refused, as rmax is at least amax.
          const double thresh = std::fabs(det) / (u * std::max(std::fabs(app) + amax, std::fabs(aqq) + amax));
          bool ok = thresh > rmax;
          // rmax covers row p only; the entries of row q have to pass the same bound.
          for (int k = npiv + 1; k <= l && ok; ++k)
            if (k != p && k != q && !(thresh > std::fabs(F.At(q, k))))
              ok = false;
          if (!ok)
            continue;
          F.Swap(p, npiv + 1, fv);
          if (q == npiv + 1)
            q = p;
          F.Swap(q, npiv + 2, fv);
          F.Eliminate2x2(npiv + 1, info);
          // npiv is not yet advanced, so this is the first variable of the pair. The minus sign is
          // how the solve recognises a 2x2 pivot.
          fv[npiv] = -fv[npiv];
          anyPair = true;
          npiv += 2;
          // When p was the first open place, the pair also fills the next one; the search must
          // resume after both.
          p = std::max(p, npiv);
          took = true;
        }
      }
    } else {
      for (int t = npiv + 1; t <= nfs; ++t) {
        const double piv = F.At(t, t);
        const int number = totalPiv + npiv + 1;
        // Written as a negated comparison so that a NaN pivot is refused too.
        if (!(std::fabs(piv) > zero)) {
          info[1] = -5;
          info[2] = number;
          stopped = true;
          break;
        }
        if (expectedSign == 0 && number == 1) {
          expectedSign = Sign(piv);
        } else if (Sign(piv) != expectedSign) {
          if (info[1] != 2) {
            info[1] = 2;
            info[2] = 1;
          } else {
            ++info[2];
          }
          if (signWarnings < 10 && icntl[2] > 0) {
            ++signWarnings;
            TError::Warning("TDecompSparse::Factor_sub2",
                            "info[1]= %d; pivot %d has different sign from the previous one", 2, number);
          }
          expectedSign = -expectedSign;
        }
        if (Sign(piv) == expectedSign || u == 0) {
          F.Eliminate1x1(t, info);
          ++npiv;
        } else {
          info[1] = -6;
          info[2] = number;
          stopped = true;
          break;
        }
      }
    }
    if (stopped)
      return;

    // The pivot rows stay where they are as the next block; the rest of
    // the front is the generated element, passed on through the stacks.
    const int m = l - npiv;
    // The packed triangle splits cleanly: for l = 5 and npiv = 2 the first 9 values are the pivot
    // rows, and the remaining 6 are already the packed triangle of the 3 variables left over.
    const long long prow = static_cast<long long>(npiv) * l - static_cast<long long>(npiv) * (npiv - 1) / 2;
    // Stays 0 when no pivot was accepted: no block is written and the whole front is passed on to
    // a later step.
    int blockWords = 0;
    const int *rest = fv + npiv;
    if (npiv > 0) {
      ++nblk;
      totalPiv += npiv;
      if (npiv == 1) {
        // The short header saves a word, so the list moves down by one. Copying upwards from the
        // first entry is correct for this overlap.
        iw[ipos] = -l;
        for (int r = 0; r < l; ++r)
          iw[ipos + 1 + r] = fv[r];
        blockWords = l + 1;
      } else {
        iw[ipos] = l;
        iw[ipos + 1] = npiv;
        blockWords = l + 2;
      }
      rest = iw + ipos + blockWords - m;
    }
    // The last step has no parent. Variables left over there are never eliminated and show up as a
    // pivot count below n.
    if (s != nsteps) {
      if (ipos + blockWords + m + 1 > itop) {
        Factor_sub3(iw, itop, iend, iA, info);
        if (ipos + blockWords + m + 1 > itop) {
          info[1] = -3;
          info[2] = liw + (ipos + blockWords + m + 1 - itop);
          return;
        }
      }
      // The list must move before its count is written, because with no pivots the count may land
      // on the old list. An element with m = 0 is still pushed, so that the parent's child count
      // stays right.
      std::memmove(iw + itop - m, rest, static_cast<size_t>(m) * sizeof(int));
      itop -= m + 1;
      iw[itop] = m;
      const long long msize = static_cast<long long>(m) * (m + 1) / 2;
      // Needs no new space test, since these values already lie within the front below atop.
      // Source and target may overlap.
      std::memmove(a + atop - msize, a + apos + prow, static_cast<size_t>(msize) * sizeof(double));
      atop -= static_cast<int>(msize);
    }
    ipos += blockWords;
    apos += static_cast<int>(prow);
    // Advances by the pivots due, not by those taken; postponed ones are recognised by their
    // position in a later front.
    firstPos += ne;
  }

  iw[1] = anyPair ? -nblk : nblk;
  info[9] = apos - 1;
  info[10] = ipos - 1;
  // Pivots that never passed the tests make the matrix count as singular, with the number
  // eliminated as its rank. This replaces any earlier warning in info.
  if (totalPiv != n) {
    info[1] = 3;
    info[2] = totalPiv;
  }
}

void TDecompSparse::Solve_sub1(const double *a, const int *iw, double *w, double *rhs, int *iw1, int nblk,
                               const int *icntl) {
  int ip = 2, ap = 1;
  for (int k = 1; k <= nblk; ++k) {
    // Block descriptions vary in length and can only be walked forwards, so their starts are
    // recorded here for Solve_sub2. It therefore has to run after this method, with the same iw1.
    iw1[k] = ip;
    const BlockView b = ReadBlock(iw, ip);
    // Wide blocks are gathered into w, worked on contiguously and scattered back; narrow ones
    // address rhs directly. The threshold depends on the pivot count, capped at 10: a block with 3
    // pivots uses icntl[8].
    if (b.ncols >= icntl[5 + std::min(b.npiv, 10)]) {
      for (int r = 0; r < b.ncols; ++r)
        w[r + 1] = rhs[std::abs(b.vars[r])];
      ForwardBlock(a, ap, b, [&](int r) -> double & { return w[r + 1]; });
      for (int r = 0; r < b.ncols; ++r)
        rhs[std::abs(b.vars[r])] = w[r + 1];
    } else {
      ForwardBlock(a, ap, b, [&](int r) -> double & { return rhs[std::abs(b.vars[r])]; });
    }
    ap += static_cast<int>(b.reals());
    ip = b.next;
  }
}

void TDecompSparse::Solve_sub2(const double *a, const int *iw, double *w, double *rhs, const int *iw1,
                               int nblk, int nreal, const int *icntl) {
  // The real values have no recorded starts; each block's start follows by subtracting its length
  // from the start of the block after it.
  int apEnd = nreal + 1;
  for (int k = nblk; k >= 1; --k) {
    const BlockView b = ReadBlock(iw, iw1[k]);
    const int ap0 = apEnd - static_cast<int>(b.reals());
    apEnd = ap0;
    // The backward pass has its own ten thresholds, icntl[16] to icntl[25].
    if (b.ncols >= icntl[15 + std::min(b.npiv, 10)]) {
      for (int r = 0; r < b.ncols; ++r)
        w[r + 1] = rhs[std::abs(b.vars[r])];
      BackwardBlock(a, ap0, b, [&](int r) -> double & { return w[r + 1]; });
      for (int r = 0; r < b.ncols; ++r)
        rhs[std::abs(b.vars[r])] = w[r + 1];
    } else {
      BackwardBlock(a, ap0, b, [&](int r) -> double & { return rhs[std::abs(b.vars[r])]; });
    }
  }
}

void TDecompSparse::Solve(int n, TArrayD &Aa, TArrayI &Aiw, TArrayD &Aw, int maxfrt, TVectorD &b,
                          TArrayI &Aiw1, int nsteps, int *icntl, int *info) {
  // Works on a copy indexed from 1. If b has fewer than n elements the others count as zero, and
  // only the elements present are written back.
  std::vector<double> x(n + 1, 0.0);
  double *bp = b.GetMatrixArray();
  const int nb = std::min(n, b.GetNoElements());
  for (int i = 1; i <= nb; ++i)
    x[i] = bp[i - 1];
  info[1] = 0;
  const int la = Aa.GetSize() - 1, liw = Aiw.GetSize() - 1;
  const int *iw = Aiw.GetArray();
  int maxcols = 0;
  // Only the leading blocks that pass the check are used. A stored count of 0 leads to a zero
  // solution.
  const int nblk = liw >= 1 ? CheckedBlocks(iw, liw, la, std::abs(iw[1]), n, maxcols) : 0;
  const bool diagnostics = icntl[3] >= 1 && icntl[2] >= 1;
  if (diagnostics) {
    std::printf("nentering Solve with n=%d la=%d liw=%d maxfrt=%d nsteps=%d", n, la, liw, maxfrt, nsteps);
    std::printf("\n");
    const int shown = icntl[3] < 2 ? std::min(nblk, 1) : nblk;
    int ip = 2;
    long long ap = 1;
    for (int k = 1; k <= shown; ++k) {
      const BlockView blk = ReadBlock(iw, ip);
      std::printf("block pivot=%d nrows=%d ncols=%d\n", k, blk.npiv, blk.ncols);
      std::printf("column indices =\n");
      PrintBlock(Aa.GetArray(), ap, blk, "real entries .. each row starts on a new line\n", "%13.3e ");
      ap += blk.reals();
      ip = blk.next;
    }
    std::printf("rhs =\n");
    for (int i = 1; i <= (icntl[3] < 2 ? std::min(n, 10) : n); ++i)
      std::printf("%13.3e ", x[i]);
    std::printf("\n");
  }
  if (nblk == 0) {
    std::fill(x.begin(), x.end(), 0.0);
  } else {
    // w is indexed from 1 up to the widest block and Aiw1 up to the number of blocks; both grow
    // here when too short.
    if (Aw.GetSize() < maxcols + 1)
      Aw.Set(std::max(n, maxcols) + 1);
    if (Aiw1.GetSize() < nblk + 1)
      Aiw1.Set(std::max(n, nblk) + 1);
    // Total length of the real factors, from which Solve_sub2 starts walking back. CheckedBlocks
    // has kept it within la, so it fits an int.
    int nreal = 0;
    for (int k = 1, ip = 2; k <= nblk; ++k) {
      const BlockView blk = ReadBlock(iw, ip);
      nreal += static_cast<int>(blk.reals());
      ip = blk.next;
    }
    Solve_sub1(Aa.GetArray(), iw, Aw.GetArray(), x.data(), Aiw1.GetArray(), nblk, icntl);
    Solve_sub2(Aa.GetArray(), iw, Aw.GetArray(), x.data(), Aiw1.GetArray(), nblk, nreal, icntl);
  }
  if (diagnostics) {
    std::printf("leaving Solve with:\n");
    std::printf("rhs =\n");
    for (int i = 1; i <= n; ++i)
      std::printf("%13.3e ", x[i]);
    std::printf("\n");
    std::fflush(stdout);
  }
  for (int i = 1; i <= nb; ++i)
    bp[i - 1] = x[i];
}
